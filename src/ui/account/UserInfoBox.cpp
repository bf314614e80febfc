/*
 * Shows one user's record and sends edits of the account's own record back. A record enters
 * through setUserInfo, either from a caller or from changeListenerCallback, which finds it among
 * the replies on the box's own client. setUserInfo fills the editors and the picture, then
 * updateEditability compares the record with the signed-in account to decide what can be edited.
 * An edit leaves through textEditorFocusLost, one field at a time, first into the account cache
 * and then to the service.
 */
#include "ui/account/UserInfoBox.h"

#include "ui/ScreenContext.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
const juce::Identifier labelNameKey ("label_name"), nameKey ("name"), headlineKey ("headline"), urlKey ("url"),
    idKey ("id"), userIdKey ("userId");

// Only a missing property becomes "-"; one that is present but empty stays empty.
// updateEditability depends on the difference, because it hides an empty headline or address on
// another user's record.
juce::String textOf (const juce::ValueTree& record, const juce::Identifier& key)
{
    return record.hasProperty (key) ? record.getProperty (key).toString() : juce::String ("-");
}
} // namespace

UserInfoBox::UserInfoBox() : context (ScreenContext::get())
{
    imageBox.setUserId (-1);
    addAndMakeVisible (imageBox);

    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
    {
        addAndMakeVisible (editor);
        editor->setTextToShowWhenEmpty ({}, findColour (StyleSheet::textColourId).withAlpha (0.5f));
        editor->setText ({}, false);
        editor->addListener (this);
        editor->setColour (juce::TextEditor::outlineColourId, juce::Colour());
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour());
    }

    setAlwaysOnTop (true);
    setRepaintsOnMouseActivity (true);
    adaptor.addChangeListener (this);

    setVisible (true);
    updateEditability();
}

UserInfoBox::~UserInfoBox()
{
    adaptor.removeChangeListener (this);
    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
        editor->removeListener (this);
}

void UserInfoBox::setUserInfo (juce::ValueTree user)
{
    shownUser = user;
    const auto& nameKeyUsed = user.hasProperty (labelNameKey) ? labelNameKey : nameKey;

    // The false argument keeps setText from notifying the text listeners, so filling in a record
    // is not taken for typing.
    nameEditor.setText (textOf (user, nameKeyUsed), false);
    headlineEditor.setText (textOf (user, headlineKey), false);
    urlEditor.setText (textOf (user, urlKey), false);

    imageBox.setUserId (user.hasProperty (idKey) ? (int) user.getProperty (idKey) : -1);
    updateEditability();
}

void UserInfoBox::loadUserById (int id)
{
    if (id < 0)
        return;
    adaptor.requestUserInfo (id);
}

void UserInfoBox::updateEditability()
{
    const auto account = context->getUserId();
    const auto shown = shownUser.isValid() ? (int) shownUser.getProperty (userIdKey, -1) : -1;
    // Both ids fall back to -1. Without the first test, a signed-out account would match a record
    // that has no "userId" and its fields would become editable.
    const bool own = account != -1 && account == shown;

    for (auto* editor : { &nameEditor, &headlineEditor, &urlEditor })
        editor->setEnabled (own);

    headlineEditor.setVisible (own || headlineEditor.getText().isNotEmpty());
    urlEditor.setVisible (own || urlEditor.getText().isNotEmpty());
}

void UserInfoBox::textEditorFocusLost (juce::TextEditor& editor)
{
    // A field has one name in the cache and another at the service: the headline is "userHeadline"
    // in the first and "headline" in the second.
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

    // Only the own record is editable; a stray focus change on another user's changes nothing.
    if (! editor.isEnabled())
        return;

    juce::ValueTree info ("userInfo");
    const auto text = editor.getText();

    context->getUserData().setProperty (cacheKey, text, nullptr);
    context->saveUserData();

    info.setProperty (field, text, nullptr);
    adaptor.setUserInfo (info);
}

void UserInfoBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &adaptor)
    {
        repaint();
        return;
    }

    if (adaptor.getNumReplies() > 9)
        adaptor.purgeOldReplies();

    // toString (false) leaves out the query parameters, so a reply is matched by its endpoint and
    // not by the user it was asked for. The loop runs from the end, so the last matching reply
    // wins.
    const auto address = API_Adaptor::makeRequestUrl ("registration/get_user_info/").toString (false);
    const auto replies = adaptor.getRepliesCopy();

    for (int i = replies.size(); --i >= 0;)
    {
        if (address.isNotEmpty() && replies.getReference (i).getAddress() == address)
        {
            setUserInfo (replies.getReference (i).response);
            return;
        }
    }

    repaint();
}

void UserInfoBox::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (h >= 90)
    {
        // At 300 x 100 the picture is 92 pixels square and ends at 96. The texts start at 100 and
        // are 300 - 96 - 9 = 195 wide, which leaves 5 pixels at the right.
        const auto side = h - 8;
        imageBox.setBounds (4, 4, side, side);
        const auto right = imageBox.getRight();
        const auto x = right + 4, width = w - right - 9, top = imageBox.getY();

        nameEditor.setBounds (x, top, width, 20);
        headlineEditor.setBounds (x, top + 25, width, 20);
        urlEditor.setBounds (x, top + 50, width, 20);
        urlEditor.setVisible (false);
        return;
    }

    imageBox.setBounds (0, 0, h, h);
    nameEditor.setBounds (h + 4, 4, w - (h + 4) - 4, h - 8);
}

void UserInfoBox::paint (juce::Graphics& g) { g.fillAll (findColour (StyleSheet::blendColourId)); }
