/*
 * Runs the account form: two mode buttons that act as a pair, four editable labels, and a submit
 * that registers or logs in. The constructor fills the labels, picks the mode from the stored
 * email and calls updateMode, as a later click on a mode button does. A submit waits for its reply
 * and passes it to handleReply, which merges the account into the shared ScreenContext before
 * asking for the user's details, because that second request takes its email from there. The mode
 * lives in the sign-up button's toggle state, so both toggles have to be set together.
 */
#include "ui/account/LoginLayout.h"

#include "online/API_Adaptor.h"
#include "online/Account.h"
#include "ui/ScreenContext.h"
#include "ui/toolkit/DisplayWindow.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
const juce::Identifier errorMessageKey ("error_message"), idKey ("id"), userIdKey ("userId"), nameKey ("name");

// A rough shape test that needs an "@", a "." and no white space; their order is not looked at.
// The untouched prompt "email" has neither sign, so it is refused here without a test of its own.
bool isValidEmail (const juce::String& text)
{
    return text.isNotEmpty() && text.containsChar ('@') && text.containsChar ('.')
           && ! text.containsAnyOf (" \t\r\n");
}

bool isValidUserName (const juce::String& text)
{
    return text.isNotEmpty() && text != LoginLayout::userNamePrompt
           && text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}
} // namespace

void showFadingMessage (juce::Component& component, const juce::String& text)
{
    // The notice owns itself and fades inside the component at its first tick.
    auto* notice = new DisplayWindow (text, DisplayWindow::Placement::insideParent);
    // Never wider than the component, so a long notice is squeezed rather than cut off.
    if (component.getWidth() > 0)
        notice->setSize (juce::jmin (notice->getWidth(), component.getWidth()), notice->getHeight());
    component.addAndMakeVisible (notice);
    // Centring comes after the resize because it depends on the final width: a notice 420 wide in
    // a component 300 wide is first cut to 300, then centred on x = 150.
    notice->setCentrePosition (component.getLocalBounds().getCentre());
}

LoginLayout::LoginLayout() : context (ScreenContext::get())
{
    for (auto* field : { &emailField, &userNameField, &passwordField, &confirmField })
    {
        field->setColour (juce::Label::outlineColourId, findColour (StyleSheet::textColourId));
        // A single click opens the editor, a double click adds nothing, and losing the focus keeps
        // what was typed instead of discarding it.
        field->setEditable (true, false, false);
        field->addListener (this);
        addAndMakeVisible (field);
    }

    // The texts are set without notification, so labelTextChanged does not run while the form is
    // still being built.
    emailField.setText (storedEmail().isEmpty() ? juce::String (emailPrompt) : storedEmail(), juce::dontSendNotification);
    userNameField.setText (userNamePrompt, juce::dontSendNotification);
    passwordField.setText (passwordPrompt, juce::dontSendNotification);
    confirmField.setText (confirmPrompt, juce::dontSendNotification);

    for (auto* button : { &signUpButton, &loginButton, &submitButton })
    {
        button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff800080));
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // Someone who signed in before starts in login mode.
    const auto email = emailField.getText();
    // The field shows its prompt when no email is stored, so the prompt has to count as "none"
    // here.
    const bool hasStoredEmail = email.isNotEmpty() && email != emailPrompt;
    signUpButton.setToggleState (! hasStoredEmail, juce::dontSendNotification);
    loginButton.setToggleState (hasStoredEmail, juce::dontSendNotification);

    updateMode();
    updateFieldStyles();
}

LoginLayout::~LoginLayout()
{
    for (auto* field : { &emailField, &userNameField, &passwordField, &confirmField })
        field->removeListener (this);
}

// The cache holds a placeholder email while nobody is signed in; it is turned into an empty string
// so that callers need only one test.
juce::String LoginLayout::storedEmail() const
{
    const auto email = context->getEmail();
    return email == Account::signedOutEmail ? juce::String() : email;
}

// The user-name field is the one whose prompt depends on the mode, so the answer can change when a
// mode button is clicked. Any label that is not one of the first three is taken for the confirm
// field.
juce::String LoginLayout::promptOf (const juce::Label& field) const
{
    if (&field == &emailField)
        return emailPrompt;
    if (&field == &userNameField)
        return isSignUpMode() ? signUpUserName : userNamePrompt;
    if (&field == &passwordField)
        return passwordPrompt;
    return confirmPrompt;
}

//==============================================================================
void LoginLayout::resized()
{
    // With an account signed in the form is not laid out, and the children keep the bounds they
    // had.
    if (context->getUserId() != -1)
        return;

    const auto w = getWidth(), half = (int) (w * 0.5);
    signUpButton.setBounds (0, 0, half, 20);
    loginButton.setBounds (half, 0, half, 20);

    int y = 30;
    // The rows start at y = 30, 60, 90 and 120, and the submit button follows at 150. Hidden
    // fields keep their rows, so in login mode the user name stays at 60 and the password at 90
    // instead of moving up.
    for (auto* field : { &emailField, &userNameField, &passwordField, &confirmField })
    {
        field->setBounds (0, y, w, 20);
        y += 30;
    }

    submitButton.setVisible (true);
    submitButton.setBounds (0, 150, w, 20);
}

// The account may have changed while the form was hidden, so mode, styles and layout are worked
// out again from the context.
void LoginLayout::visibilityChanged()
{
    updateMode();
    updateFieldStyles();
    resized();
}

void LoginLayout::updateMode()
{
    // A signed-in account takes this branch whatever the toggles say. Both branches overwrite the
    // user-name field, so a caller that still needs the typed name must read it first.
    if (isSignUpMode() || context->getUserId() != -1)
    {
        emailField.setVisible (true);
        confirmField.setVisible (true);
        userNameField.setText (signUpUserName, juce::dontSendNotification);
        submitButton.setButtonText ("Register");
    }
    else
    {
        emailField.setVisible (false);
        confirmField.setVisible (false);
        const auto email = storedEmail();
        // The email field is hidden in login mode, so the stored email goes into this field, which
        // serves for either kind of name.
        userNameField.setText (email.isEmpty() ? juce::String (userNamePrompt) : email, juce::dontSendNotification);
        submitButton.setButtonText ("Login");
    }

    updateFieldStyles();
    resized();
}

void LoginLayout::updateFieldStyles()
{
    const std::pair<QM_Label*, const char*> words[] = {
        { &emailField, "email" }, { &userNameField, "username" }, { &passwordField, "password" }, { &confirmField, "password" }
    };

    for (const auto& [field, word] : words)
    {
        const auto text = field->getText();
        field->setFont (text.contains (word) ? juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 12.0f)
                                             : juce::Font (12.0f));

        // Only the exact prompt may be drawn as text in a password field.
        const bool showsPrompt = text == promptOf (*field)
                                 || (field == &userNameField && (text == userNamePrompt || text == signUpUserName));
        field->getProperties().set (StyleSheet::promptFlag, showsPrompt);
        field->repaint();
    }
}

//==============================================================================
void LoginLayout::buttonClicked (juce::Button* button)
{
    if (button == &signUpButton || button == &loginButton)
    {
        // The buttons share no radio group, so both toggles are set by hand; this keeps exactly
        // one of them on.
        signUpButton.setToggleState (button == &signUpButton, juce::dontSendNotification);
        loginButton.setToggleState (button == &loginButton, juce::dontSendNotification);
        updateMode();
        return;
    }

    if (button == &submitButton)
        submit();
}

void LoginLayout::labelTextChanged (juce::Label* label)
{
    // A field left empty gets its prompt back. The text is set without notification, which keeps
    // this callback from calling itself.
    if (label != nullptr && label->getText().isEmpty())
    {
        const auto prompt = label == &userNameField ? juce::String (userNamePrompt) : promptOf (*label);
        label->setText (prompt, juce::dontSendNotification);
    }
    updateFieldStyles();
}

void LoginLayout::editorShown (juce::Label* label, juce::TextEditor& editor)
{
    // A label makes a new editor for each edit, so the mask has to be set every time one opens.
    if ((label == &passwordField || label == &confirmField) && editor.getPasswordCharacter() != (juce::juce_wchar) '*')
        editor.setPasswordCharacter ((juce::juce_wchar) '*');
}

//==============================================================================
void LoginLayout::submit()
{
    if (isSignUpMode())
        submitSignUp();
    else
        submitLogin();
}

void LoginLayout::submitSignUp()
{
    if (! isValidEmail (emailField.getText()))
        return showFadingMessage (*this, "Invalid Email");
    if (! isValidUserName (userNameField.getText()))
        return showFadingMessage (*this, "User Name Invalid");
    // This also stops a form whose password fields were left alone, since "password" differs from
    // "password (confirm)".
    if (passwordField.getText() != confirmField.getText())
        return showFadingMessage (*this, "Passwords Don't Match");

    juce::ValueTree reply;
    {
        // The password reaches this one request and is gone with its client.
        API_Adaptor client;
        reply = client.registerCustomer (emailField.getText(), userNameField.getText(), passwordField.getText());
    }
    handleReply (reply);
}

void LoginLayout::submitLogin()
{
    // A failed sign-in leaves nobody signed in.
    context->clearUserData();

    juce::ValueTree reply;
    {
        API_Adaptor client;
        reply = client.login (userNameField.getText(), passwordField.getText());
    }
    handleReply (reply);
}

// Takes the reply of either request through the same steps: a service error first, then a reply
// without an id, and only then success. Each failure shows one message and goes through
// signInFailed.
void LoginLayout::handleReply (const juce::ValueTree& reply)
{
    if (reply.hasProperty (errorMessageKey))
    {
        API_Adaptor::showMessage (reply.getProperty (errorMessageKey).toString());
        signInFailed();
        return;
    }

    // Only a reply naming the account is one; anything else (no answer, an error page) is a network fault.
    if (! reply.hasProperty (idKey))
    {
        API_Adaptor::showMessage ("Network Error");
        signInFailed();
        return;
    }

    API_Adaptor::showMessage ("Success!!");
    // This merge has to come before the details request below, which reads the email from the
    // context.
    context->mergeUserData (Account::fieldsFromReply (reply, true));
    forgetPasswords();
    // Change messages are delivered later by the message loop, so listeners are not called from
    // within this line.
    sendChangeMessage();

    API_Adaptor client;
    auto details = Account::fieldsFromReply (client.getUserInfoByEmail (context->getEmail(), true), false);

    if (! details.hasProperty (userIdKey))
    {
        // The sign-in itself stands when the details fail to arrive: the account merged above
        // stays in the context and signInFailed is not called.
        API_Adaptor::showMessage ("Network Error");
        return;
    }

    context->mergeUserData (details);
    if (details.getProperty (nameKey).toString().isEmpty())
    {
        // An account without a name takes the one in the form. The field is read before updateMode
        // below replaces its text.
        details.setProperty (nameKey, userNameField.getText(), nullptr);
        client.setUserInfo (details);
    }

    updateMode();
    updateFieldStyles();
}

void LoginLayout::signInFailed()
{
    // The emptied cache is written, so a failed sign-in is not undone by the next start.
    if (! isSignUpMode())
        context->saveUserData();
}

void LoginLayout::forgetPasswords()
{
    // The prompts replace the typed passwords, so the fields no longer hold them once the account
    // is accepted.
    passwordField.setText (passwordPrompt, juce::dontSendNotification);
    confirmField.setText (confirmPrompt, juce::dontSendNotification);
    updateFieldStyles();
}
