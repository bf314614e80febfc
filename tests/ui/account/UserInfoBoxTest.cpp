// The user info box: any user's record shown, the own one edited.
#include "ui/account/UserInfoBox.h"

#include "AccountScreenFixture.h"

using namespace rivetta::test;

class UserInfoBoxTest : public AccountScreenTest
{
};

TEST_F (UserInfoBoxTest, LaysOutOneRowBelowNinetyPixelsAndThreeFromThere)
{
    UserInfoBox box;
    // In the low layout the image is a square of the full height, 89. The name editor starts 4
    // pixels after it at 93 and keeps 4 pixels at the other edges: 300 - 93 - 4 = 203 wide and 89
    // - 8 = 81 high.
    box.setSize (300, 89);
    EXPECT_EQ (box.getImageBox().getBounds(), juce::Rectangle<int> (0, 0, 89, 89));
    EXPECT_EQ (box.getNameEditor().getBounds(), juce::Rectangle<int> (93, 4, 203, 81));

    // From 90 on the image is inset by 4, giving 90 - 8 = 82, and the editors start at 4 + 82 + 4
    // = 90. The rows are 20 high and 25 apart: 4, 29 and 54. The third has its bounds even while
    // it is hidden.
    box.setSize (300, 90);
    EXPECT_EQ (box.getImageBox().getBounds(), juce::Rectangle<int> (4, 4, 82, 82));
    EXPECT_EQ (box.getNameEditor().getBounds(), juce::Rectangle<int> (90, 4, 205, 20));
    EXPECT_EQ (box.getHeadlineEditor().getBounds(), juce::Rectangle<int> (90, 29, 205, 20));
    EXPECT_EQ (box.getUrlEditor().getBounds(), juce::Rectangle<int> (90, 54, 205, 20));
    EXPECT_FALSE (box.getUrlEditor().isVisible());
}

TEST_F (UserInfoBoxTest, ShowsAnotherUsersRecordReadOnly)
{
    UserInfoBox box;
    box.setSize (300, 90);
    const auto empty = render (box);
    const auto fill = box.findColour (StyleSheet::blendColourId);
    EXPECT_TRUE (colourAt (empty, 150, 80, fill));

    // Both names are set to show which one wins: label_name is displayed, and name only counts
    // when it is absent, as in the fetched record further down. The missing headline becomes a
    // dash.
    auto record = juce::ValueTree ("user").setProperty ("label_name", "Shown", nullptr).setProperty ("name", "Hidden", nullptr);
    record.setProperty ("url", "https://x.example", nullptr);
    box.setUserInfo (record);

    // Two juce::ValueTree objects are equal only when they refer to the same data, so this shows
    // that the box keeps the record itself and not a copy.
    EXPECT_EQ (box.getShownUser(), record);
    EXPECT_EQ (box.getNameEditor().getText(), "Shown");
    EXPECT_EQ (box.getHeadlineEditor().getText(), "-");
    EXPECT_TRUE (box.getHeadlineEditor().isVisible());
    EXPECT_FALSE (box.getNameEditor().isEnabled());
    EXPECT_FALSE (box.getHeadlineEditor().isEnabled());
    EXPECT_EQ (box.getImageBox().getUserId(), -1);

    const auto shown = render (box);
    EXPECT_TRUE (hasInk (shown, { 90, 4, 205, 20 }, fill));
    EXPECT_TRUE (rendersDiffer (shown, empty, { 90, 4, 205, 20 }));

    // a user id of 0 or less is never asked for
    box.loadUserById (-5);
    box.loadUserById (0);
    pumpMessages (200);
    EXPECT_EQ (service.getNumRequests(), 0);

    // logged out, a record without a user is nobody's own
    box.setUserInfo (juce::ValueTree ("user").setProperty ("userId", -1, nullptr));
    EXPECT_FALSE (box.getNameEditor().isEnabled());
}

TEST_F (UserInfoBoxTest, TheOwnRecordIsEditedIntoTheCacheAndTheService)
{
    Clock::ScopedInjectedTime clock (10000);
    signInAs (12, "u@x.y");

    UserInfoBox box;
    box.setSize (300, 90);
    box.setUserInfo (juce::ValueTree ("user").setProperty ("userId", 12, nullptr).setProperty ("name", "U", nullptr));
    for (auto* editor : { &box.getNameEditor(), &box.getHeadlineEditor(), &box.getUrlEditor() })
        EXPECT_TRUE (editor->isEnabled()) << editor->getName();
    EXPECT_TRUE (box.getHeadlineEditor().isVisible());

    // The false suppresses the editor's change message, so the focus callback alone has to store
    // and send the text.
    box.getHeadlineEditor().setText ("Hi there", false);
    box.textEditorFocusLost (box.getHeadlineEditor());
    EXPECT_EQ (shared->userData["userHeadline"].toString(), "Hi there");
    EXPECT_EQ (savedCache()["userHeadline"].toString(), "Hi there");

    auto sent = service.getRequestsTo ("registration/set_user_info/");
    ASSERT_EQ (sent.size(), 1);
    // The exact field list matters: only the edited field travels with the email, not the name or
    // the url.
    EXPECT_EQ (sent[0].fieldNames.joinIntoString (","), "user_email,headline");
    EXPECT_EQ (sent[0].field ("user_email"), "u@x.y");
    EXPECT_EQ (sent[0].field ("headline"), "Hi there");

    // an emptied headline is stored, but not sent
    box.getHeadlineEditor().setText ({}, false);
    box.textEditorFocusLost (box.getHeadlineEditor());
    // A missing property also reads as an empty string, so the text check alone could not tell an
    // emptied headline from a removed one.
    EXPECT_TRUE (shared->userData.hasProperty ("userHeadline"));
    EXPECT_EQ (shared->userData["userHeadline"].toString(), "");
    sent = service.getRequestsTo ("registration/set_user_info/");
    ASSERT_EQ (sent.size(), 2);
    EXPECT_EQ (sent[1].fieldNames.joinIntoString (","), "user_email");
}

TEST_F (UserInfoBoxTest, AFetchedRecordIsShown)
{
    service.setReply ("registration/get_user_info/", 200, R"({"name": "Fetched", "headline": "Hello", "userId": 5})");
    UserInfoBox box;
    box.setSize (300, 90);
    box.loadUserById (5);

    // The reply arrives through the message loop, so the name is waited for; the headline can then
    // be checked directly.
    ASSERT_TRUE (pumpUntil ([&] { return box.getNameEditor().getText() == "Fetched"; }));
    EXPECT_EQ (box.getHeadlineEditor().getText(), "Hello");
    const auto asked = service.getRequestsTo ("registration/get_user_info/");
    ASSERT_EQ (asked.size(), 1);
    EXPECT_EQ (asked[0].field ("user_id"), "5");
}
