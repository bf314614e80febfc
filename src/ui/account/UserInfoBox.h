#pragma once

#include "online/API_Adaptor.h"
#include "ui/account/UserImageBox.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class ScreenContext;

// A small panel showing one user of the web service: picture, name, headline and web address. It is
// handed a user record or fetches one by id on its own client. Shown the signed-in account's own record,
// its texts are editable, and an edit goes into the account cache and to the service.
class UserInfoBox : public ColorShiftingComponent, public juce::TextEditor::Listener, public juce::ChangeListener
{
public:
    UserInfoBox();
    ~UserInfoBox() override;

    // Shows the record itself (not a copy); a missing text shows "-".
    void setUserInfo (juce::ValueTree user);
    // Asks the service for a user's record; nothing for an id of 0 or less.
    void loadUserById (int id);
    // Editable exactly for the signed-in account's own record.
    void updateEditability();

    const juce::ValueTree& getShownUser() const noexcept { return shownUser; }
    UserImageBox& getImageBox() noexcept { return imageBox; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& getHeadlineEditor() noexcept { return headlineEditor; }
    juce::TextEditor& getUrlEditor() noexcept { return urlEditor; }
    API_Adaptor& getAdaptor() noexcept { return adaptor; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    API_Adaptor adaptor;
    std::shared_ptr<ScreenContext> context;
    juce::ValueTree shownUser;
    UserImageBox imageBox;
    juce::TextEditor nameEditor { "userName" }, headlineEditor { "userHeadline" }, urlEditor { "userURL" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserInfoBox)
};
