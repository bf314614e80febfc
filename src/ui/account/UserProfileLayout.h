#pragma once

#include "online/API_Adaptor.h"
#include "ui/account/UserImageBox.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class ScreenContext;

// The account window's "MY ACCOUNT" page: the signed-in account's picture (a click sets a new one), its
// name in an editable field and a "Logout" button. It follows the account cache, and asks the service
// for the account's record once, taking only its profile fields. A logout empties and saves the cache
// and sends a change message.
class UserProfileLayout : public ColorShiftingComponent, public juce::TextEditor::Listener, public juce::Button::Listener, public juce::ChangeListener, public juce::ValueTree::Listener, public juce::ChangeBroadcaster, public juce::DeletedAtShutdown
{
public:
    UserProfileLayout();
    ~UserProfileLayout() override;

    // Turns the page to the signed-in or signed-out form.
    void updateLoginState();

    static constexpr int minimumHeight = 200;

    UserImageBox& getImageBox() noexcept { return imageBox; }
    juce::TextButton& getLoginButton() noexcept { return loginButton; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& getHeadlineEditor() noexcept { return headlineEditor; }
    juce::TextEditor& getUrlEditor() noexcept { return urlEditor; }
    API_Adaptor& getAdaptor() noexcept { return adaptor; }
    // The colour of the bar behind "Username".
    juce::Colour getBarColour() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

private:
    bool isSignedIn() const;

    API_Adaptor adaptor;
    std::shared_ptr<ScreenContext> context;
    UserImageBox imageBox;
    juce::TextButton loginButton;
    juce::ValueTree accountTree;
    juce::TextEditor nameEditor { "userName" }, headlineEditor { "userHeadline" }, urlEditor { "userURL" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserProfileLayout)
};
