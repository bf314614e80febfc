#pragma once

#include "ui/toolkit/QM_Label.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ScreenContext;

// Shows a notice over a component: a DisplayWindow centred inside it (no wider than it) that shrinks and
// fades there over 2.5 seconds, then deletes itself.
void showFadingMessage (juce::Component& component, const juce::String& text);

// The sign-in and sign-up form of the account window, shown while nobody is signed in. Its four fields
// hold their prompts until typed into; their texts are the form's only data. A submit sends the account
// request synchronously on a client made for it, takes only the account's fields into the account cache,
// fetches the user's details and sends a change message. The typed password goes into the request and
// nowhere else. Message thread only.
class LoginLayout : public juce::Component, public juce::ChangeBroadcaster, public juce::Button::Listener, public juce::Label::Listener
{
public:
    LoginLayout();
    ~LoginLayout() override;

    static constexpr const char* emailPrompt = "email";
    static constexpr const char* userNamePrompt = "username or email";
    static constexpr const char* signUpUserName = "username";
    static constexpr const char* passwordPrompt = "password";
    static constexpr const char* confirmPrompt = "password (confirm)";

    bool isSignUpMode() const { return signUpButton.getToggleState(); }

    // Shows the fields of the current mode and resets the user-name field.
    void updateMode();
    // Italic while a field shows its prompt, plain once typed into; the password fields carry the
    // style sheet's prompt flag exactly while they show their own prompt.
    void updateFieldStyles();
    // Runs the submit of the current mode (the submit button's click).
    void submit();

    void resized() override;
    void visibilityChanged() override;
    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;

    QM_Label& getEmailField() noexcept { return emailField; }
    QM_Label& getUserNameField() noexcept { return userNameField; }
    QM_Label& getPasswordField() noexcept { return passwordField; }
    QM_Label& getConfirmField() noexcept { return confirmField; }
    juce::TextButton& getSignUpButton() noexcept { return signUpButton; }
    juce::TextButton& getLoginButton() noexcept { return loginButton; }
    juce::TextButton& getSubmitButton() noexcept { return submitButton; }

private:
    juce::String storedEmail() const;
    juce::String promptOf (const juce::Label& field) const;
    void submitSignUp();
    void submitLogin();
    // The account request's reply; the user-name field's text names a new account.
    void handleReply (const juce::ValueTree& reply);
    void signInFailed();
    void forgetPasswords();

    QM_Label emailField { "email" }, userNameField { "username" }, passwordField { "password" },
        confirmField { "password2" };
    juce::TextButton signUpButton { "Sign Up" }, loginButton { "Login" }, submitButton { "Login" };
    std::shared_ptr<ScreenContext> context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginLayout)
};
