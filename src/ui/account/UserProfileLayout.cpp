/*
 * Keeps the account page in step with the account cache and writes edits and logouts back to it.
 * accountTree refers to the cache's shared data, so a changed property reaches
 * valueTreePropertyChanged, and updateLoginState then sets the page for a signed-in or signed-out
 * account. Replies from the service take the same route: changeListenerCallback merges the record
 * into the cache and fills the editors from there. An edited text goes to the cache, is saved, and
 * is then sent to the service.
 */
#include "ui/account/UserProfileLayout.h"

#include "online/Account.h"
#include "ui/ScreenContext.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
const juce::Identifier nameKey ("name"), headlineKey ("headline"), urlKey ("url"), userNameKey ("user_name"),
    userHeadlineKey ("userHeadline");
} // namespace

// The listener is registered on the accountTree member, not on a temporary tree, because a
// juce::ValueTree drops its listeners when that object is destroyed.
UserProfileLayout::UserProfileLayout() : context (ScreenContext::get()), accountTree (context->getUserData())
{
    accountTree.addListener (this);

    const auto name = accountTree.getProperty (nameKey).toString();
    const auto headline = accountTree.getProperty (headlineKey).toString();
    const auto url = accountTree.getProperty (urlKey).toString();

    addAndMakeVisible (loginButton);
    loginButton.addListener (this);
    loginButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    addAndMakeVisible (imageBox);
    imageBox.loadSavedImage();
    imageBox.setUserId (context->getUserId());

    const std::pair<juce::TextEditor*, std::pair<const char*, juce::String>> editors[] = {
        { &nameEditor, { "Your Name", name } },
        { &headlineEditor, { "Your headline!", headline } },
        { &urlEditor, { "Your Website!", url } },
    };
    for (const auto& [editor, prompt] : editors)
    {
        addAndMakeVisible (editor);
        editor->setTextToShowWhenEmpty (prompt.first, findColour (StyleSheet::textColourId).withAlpha (0.5f));
        editor->setText (prompt.second, false);
        editor->addListener (this);
    }

    setRepaintsOnMouseActivity (true);

    adaptor.addChangeListener (this);
    adaptor.requestUserInfo (context->getUserId());

    // Runs last, as it needs the editors and the button in place. It replaces the name set above
    // with the context's user name, or empties and disables the field when nobody is signed in.
    updateLoginState();
}

UserProfileLayout::~UserProfileLayout()
{
    // These registrations hold plain pointers to the page and its members, so they are undone
    // while both sides still exist.
    accountTree.removeListener (this);
    adaptor.removeChangeListener (this);
    loginButton.removeListener (this);
    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
        editor->removeListener (this);
}

bool UserProfileLayout::isSignedIn() const { return context->getUserId() != -1; }

juce::Colour UserProfileLayout::getBarColour() const
{
    // A tenth of a turn round the colour wheel from the panel colour, at 80 percent of its
    // brightness.
    return findColour (StyleSheet::panelColourId).withRotatedHue (0.1f).withMultipliedBrightness (0.8f);
}

void UserProfileLayout::updateLoginState()
{
    if (! isSignedIn())
    {
        nameEditor.setText ({}, false);
        nameEditor.setEnabled (false);
        loginButton.setButtonText ("Login");
        imageBox.setUserId (-1);
    }
    else
    {
        nameEditor.setEnabled (true);
        nameEditor.setText (context->getUserName(), false);
        imageBox.setUserId (context->getUserId());
        loginButton.setButtonText ("Logout");
    }

    // Called directly because a change of login state leaves the size as it was, and JUCE calls
    // resized by itself only when the size changes.
    resized();
    repaint();
}

// The property's name is ignored and the whole state is worked out again. juce::ValueTree notifies
// only when a value really differs, so writing an equal text does not come through here.
void UserProfileLayout::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) { updateLoginState(); }

void UserProfileLayout::buttonClicked (juce::Button* button)
{
    if (button != &loginButton || ! isSignedIn())
        return;

    context->clearUserData();
    // Written at once, so the next start does not sign the account in again.
    context->saveUserData();
    // Sent after the cache has been cleared and saved. The message is delivered later on the
    // message thread, so its receivers meet the signed-out state.
    sendChangeMessage();
}

void UserProfileLayout::textEditorFocusLost (juce::TextEditor& editor)
{
    if (! isSignedIn())
        return;

    const char* cacheKey = nullptr;
    const char* field = nullptr;
    if (&editor == &nameEditor)
        cacheKey = "user_name", field = "name";
    else if (&editor == &headlineEditor)
        cacheKey = "userHeadline", field = "headline";
    else if (&editor == &urlEditor)
        cacheKey = "userURL", field = "url";
    else
        return;

    juce::ValueTree info ("userInfo");
    // Read before the cache is written: setProperty calls valueTreePropertyChanged before it
    // returns, and updateLoginState then refills the name field.
    const auto text = editor.getText();
    accountTree.setProperty (cacheKey, text, nullptr);
    context->saveUserData();
    info.setProperty (field, text, nullptr);
    adaptor.setUserInfo (info);
}

void UserProfileLayout::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &adaptor)
        return;

    // Purging comes before the copy is taken, so the search below walks a list that is its own and
    // cannot change under it.
    if (adaptor.getNumReplies() > 9)
        adaptor.purgeOldReplies();

    const auto address = API_Adaptor::makeRequestUrl ("registration/get_user_info/").toString (false);
    const auto replies = adaptor.getRepliesCopy();

    for (int i = replies.size(); --i >= 0;)
    {
        const auto& reply = replies.getReference (i);
        if (address.isEmpty() || reply.getAddress() != address)
            continue;

        // Only the profile's fields: a user record never changes which account is signed in.
        context->mergeUserData (Account::fieldsFromReply (reply.response, false));
        // Read from the cache, so the merge has to come first.
        nameEditor.setText (accountTree.getProperty (userNameKey).toString(), false);
        headlineEditor.setText (accountTree.getProperty (userHeadlineKey).toString(), false);
        // The newest record is the one that holds; older ones would only undo it.
        break;
    }

    resized();
    repaint();
}

void UserProfileLayout::resized()
{
    const auto w = getWidth(), h = getHeight();
    if (h < minimumHeight)
    {
        // setBounds calls resized again with the new height, and that inner call does the layout;
        // hence the return.
        setBounds (getX(), getY(), w, minimumHeight);
        return;
    }

    if (! isSignedIn())
        return;

    imageBox.setVisible (true);
    nameEditor.setVisible (true);

    // At a width of 400 the picture is 100 square and ends at 110, so o is 120. The name starts at
    // 220 and is 400 - 120 - 120 = 160 wide, ending 10 pixels before the bar does at 390.
    const auto side = (int) (w * 0.25);
    imageBox.setBounds (10, 20, side, side);
    loginButton.setBounds (2 * w / 3, imageBox.getBottom() - 20, w / 3 - 10, 20);

    // The name sits on the bar that paint draws beside the picture.
    const auto o = imageBox.getRight() + 10;
    nameEditor.setBounds (o + 100, imageBox.getY() + 2, w - o - 120, 16);
}

void UserProfileLayout::paint (juce::Graphics& g)
{
    // The same offset as in resized; change both together, or the name field leaves its bar.
    const auto o = imageBox.getRight() + 10, top = imageBox.getY();

    g.setColour (getBarColour());
    g.fillRect (o, top, getWidth() - o - 10, 20);

    g.setColour (findColour (StyleSheet::textColourId));
    g.drawText ("Username", o + 10, top, 100, 20, juce::Justification::centredLeft, true);
}
