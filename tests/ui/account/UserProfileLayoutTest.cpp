// The account's profile page: it follows the cache, edits the name and logs out.
#include "ui/account/UserProfileLayout.h"

#include "AccountScreenFixture.h"

using namespace rivetta::test;

class UserProfileLayoutTest : public AccountScreenTest
{
};

TEST_F (UserProfileLayoutTest, IsAtLeastTwoHundredHighAndLaysOutTheSignedInAccount)
{
    signInAs (12, "u@x.y");
    shared->userData.setProperty ("name", "Ulla", nullptr);

    UserProfileLayout page;
    // A height of 150 is raised to 200, while the position and the width are taken as given; 260
    // is above the minimum and stays.
    page.setBounds (5, 7, 380, 150);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (5, 7, 380, 200));
    page.setBounds (0, 0, 380, 260);
    EXPECT_EQ (page.getHeight(), 260);
    page.setBounds (0, 0, 380, 200);

    EXPECT_EQ (page.getImageBox().getBounds(), juce::Rectangle<int> (10, 20, 95, 95));
    // The button ends level with the image box: 95 + 20 = 115 and 20 + 95 = 115.
    EXPECT_EQ (page.getLoginButton().getBounds(), juce::Rectangle<int> (253, 95, 116, 20));
    EXPECT_EQ (page.getLoginButton().getButtonText(), "Logout");
    EXPECT_EQ (page.getNameEditor().getText(), "Ulla");
    EXPECT_TRUE (page.getNameEditor().isEnabled());
    EXPECT_EQ (page.getImageBox().getUserId(), 12);

    const auto image = render (page);
    const auto bar = page.getBarColour();
    // Column 118 lies to the right of the image box, which ends at 105, and before the name's
    // text, so the plain bar colour shows there. The next check finds the text on the bar.
    EXPECT_TRUE (colourAt (image, 118, 30, bar));
    EXPECT_TRUE (hasInk (image, { 125, 20, 90, 20 }, bar));
}

TEST_F (UserProfileLayoutTest, LogoutEmptiesAndSavesTheCacheAndTellsTheWindowOnce)
{
    Clock::ScopedInjectedTime clock (10000);
    signInAs (12, "u@x.y");
    shared->userData.setProperty ("name", "Ulla", nullptr);

    UserProfileLayout page;
    page.setBounds (0, 0, 380, 200);
    ChangeCount changes (page);

    page.buttonClicked (&page.getLoginButton());
    // only the folder setting the save itself writes is left
    for (const auto* key : { "id", "userId", "email", "name" })
        EXPECT_FALSE (shared->userData.hasProperty (key)) << key;
    // A cache emptied only in memory would pass the loop above; these two lines read what was
    // saved.
    EXPECT_FALSE (savedCache().hasProperty ("email"));
    EXPECT_FALSE (savedCache().hasProperty ("id"));
    EXPECT_EQ (page.getLoginButton().getButtonText(), "Login");
    EXPECT_EQ (page.getNameEditor().getText(), "");
    EXPECT_FALSE (page.getNameEditor().isEnabled());
    EXPECT_EQ (page.getImageBox().getUserId(), -1);

    // The messages are pumped before counting, so that a second notification would have had time
    // to arrive.
    pumpMessages (100);
    EXPECT_EQ (changes.count, 1);

    // signed out, a click does nothing
    page.buttonClicked (&page.getLoginButton());
    pumpMessages (100);
    EXPECT_EQ (changes.count, 1);
}

TEST_F (UserProfileLayoutTest, TheAccountsRecordBringsItsProfileButNeverAnotherAccount)
{
    // Only the profile part of this record may be merged. The id 999 and the other email must not
    // replace the signed-in account, and the token must not enter the cache at all. The reply is
    // set up first because the page asks on its own.
    service.setReply ("registration/get_user_info/", 200, R"({"name": "N", "id": 999, "email": "x@y.z", "token": "t"})");
    signInAs (12, "u@x.y");

    UserProfileLayout page;
    page.setBounds (0, 0, 380, 200);
    ASSERT_TRUE (pumpUntil ([&] { return shared->userData["name"].toString() == "N"; }));

    const auto asked = service.getRequestsTo ("registration/get_user_info/");
    // At least one, not exactly one: the page contains an image box, and such a box asks for its
    // user's record on the same path.
    ASSERT_GE (asked.size(), 1);
    EXPECT_EQ (asked[0].field ("user_id"), "12");
    EXPECT_EQ (shared->getUserId(), 12);
    EXPECT_EQ (shared->getEmail(), "u@x.y");
    EXPECT_FALSE (shared->userData.hasProperty ("token"));
    // the editor shows the locally edited name, which there is none of yet
    EXPECT_EQ (page.getNameEditor().getText(), "");
}

TEST_F (UserProfileLayoutTest, LeavingTheNameEditorSavesAndSendsTheName)
{
    Clock::ScopedInjectedTime clock (10000);
    signInAs (12, "u@x.y");

    UserProfileLayout page;
    page.setBounds (0, 0, 380, 200);
    page.getNameEditor().setText ("Neo", false);
    page.textEditorFocusLost (page.getNameEditor());

    // The same text goes by two keys: user_name in the cache and its saved copy, name in the
    // request.
    EXPECT_EQ (shared->userData["user_name"].toString(), "Neo");
    EXPECT_EQ (savedCache()["user_name"].toString(), "Neo");
    const auto sent = service.getRequestsTo ("registration/set_user_info/");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0].field ("user_email"), "u@x.y");
    EXPECT_EQ (sent[0].field ("name"), "Neo");

    // signed out, an edit is dropped
    shared->clearUserData();
    page.textEditorFocusLost (page.getNameEditor());
    EXPECT_EQ (service.getRequestsTo ("registration/set_user_info/").size(), 1);
}
