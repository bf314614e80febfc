// The account window: the sign-in form while signed out, the three sections while signed in.
#include "ui/account/AccountUI.h"

#include "platform/DisplayGuard.h"
#include "ui/account/LoginLayout.h"
#include "ui/account/NewsList.h"
#include "ui/account/UserProfileLayout.h"
#include "ui/editor/AP_Editor.h"
#include "ui/editor/EditorMainMenu.h"
#include "ui/library/SearchLayout.h"

#include "AccountScreenFixture.h"
#include "support/MouseTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/ScreenTestSupport.h"

using namespace rivetta::test;

// Adds signing in and out and choosing a page to the account fixture. The helpers first change the
// shared user data and then send the change message of the form or the profile page; changing the
// data alone would not tell the window.
class AccountUITest : public AccountScreenTest
{
protected:
    void TearDown() override
    {
        // Open screens go first, while the account data and the service of the base fixture are
        // still in place.
        deleteOpenScreens();
        AccountScreenTest::TearDown();
    }

    // Signs in or out as the sign-in form and the profile page would, and tells the window.
    void signIn (AccountUI& ui)
    {
        signInAs (12, "u@x.y");
        // Sent synchronously, so the window has already reacted when signIn returns and a test can
        // check it without pumping messages.
        ui.getLoginForm().sendSynchronousChangeMessage();
    }

    void signOut (AccountUI& ui)
    {
        shared->clearUserData();
        ui.getProfilePage()->sendSynchronousChangeMessage();
    }

    // Null means that the viewport is hidden, even if it still holds a page.
    static juce::Component* shownPage (AccountUI& ui)
    {
        return ui.getViewport().isVisible() ? ui.getViewport().getViewedComponent() : nullptr;
    }

    // Clicks the selector at that height and waits for the window to show the page.
    static bool chooseAt (AccountUI& ui, int y, int expectedSection)
    {
        // Only the height picks the section; x = 100 is simply the middle of the 200 wide
        // selector.
        click (ui.getSelector(), { 100.0f, (float) y });
        return pumpUntil ([&] { return shownPage (ui) == ui.getPage (expectedSection); });
    }

    TestProcessor processor { 2, "Gain" };
};

TEST_F (AccountUITest, SignedOutOnlyTheFormShowsAndTheSizeIsFixed)
{
    AccountUI ui (&processor);
    EXPECT_EQ (ui.getProcessor(), &processor);
    EXPECT_EQ (ui.getBounds(), juce::Rectangle<int> (0, 0, 640, 422));
    // The window has to undo this request for a larger size and return to 640 by 422.
    ui.setSize (800, 600);
    EXPECT_EQ (ui.getBounds(), juce::Rectangle<int> (0, 0, 640, 422));

    EXPECT_TRUE (ui.getLoginForm().isVisible());
    EXPECT_EQ (ui.getLoginForm().getBounds(), juce::Rectangle<int> (20, 140, 200, 322));
    EXPECT_FALSE (ui.getSelector().isVisible());
    EXPECT_FALSE (ui.getViewport().isVisible());

    // the pages are made with the window and only shown later
    ASSERT_NE (ui.getNewsPage(), nullptr);
    ASSERT_NE (ui.getProfilePage(), nullptr);
    ASSERT_NE (ui.getLatestPresetsPage(), nullptr);
    EXPECT_EQ (ui.getPage (AccountUI::newsSection), ui.getNewsPage());
    EXPECT_EQ (ui.getPage (AccountUI::accountSection), ui.getProfilePage());
    EXPECT_EQ (ui.getPage (AccountUI::latestPresetsSection), ui.getLatestPresetsPage());
    EXPECT_EQ (ui.getLatestPresetsPage()->owner, &processor);
}

TEST_F (AccountUITest, ASignInShowsTheNewsAndTheSelectorChoosesByBand)
{
    AccountUI ui (&processor);
    auto* news = ui.getNewsPage();
    signIn (ui);

    EXPECT_FALSE (ui.getLoginForm().isVisible());
    EXPECT_TRUE (ui.getSelector().isVisible());
    EXPECT_EQ (ui.getSelector().getBounds(), juce::Rectangle<int> (20, 50, 200, 352));
    EXPECT_EQ (ui.getViewport().getBounds(), juce::Rectangle<int> (250, 40, 380, 372));
    EXPECT_EQ (shownPage (ui), news);
    // The height is checked only while the list is empty, since news arriving from the service can
    // make the page taller. The width is 380 in both cases.
    if (news->getNumItems() == 0)
        EXPECT_EQ (news->getBounds(), juce::Rectangle<int> (0, 0, 380, 382));
    EXPECT_EQ (news->getWidth(), 380);

    // Each pair is a height in the selector and the section it must choose. The selector is 352
    // high, so 351 is its last row of pixels. Each click asks for a section other than the one
    // shown, so a click without effect would be noticed.
    const std::pair<int, int> clicks[] = { { 150, AccountUI::accountSection },
                                           { 240, AccountUI::latestPresetsSection },
                                           { 10, AccountUI::newsSection },
                                           { 351, AccountUI::latestPresetsSection } }; // the row below the last band
    for (const auto& [y, section] : clicks)
    {
        EXPECT_TRUE (chooseAt (ui, y, section)) << y;
        EXPECT_EQ (ui.getSelector().getSelectedIndex(), section) << y;
        // The page is 10 pixels taller than the viewport's 372.
        EXPECT_EQ (shownPage (ui)->getBounds(), juce::Rectangle<int> (0, 0, 380, 382)) << y;
    }
}

TEST_F (AccountUITest, TheChosenSectionIsHighlightedAndComesBackAfterSigningInAgain)
{
    AccountUI ui (&processor);
    signIn (ui);
    auto& selector = ui.getSelector();
    // Looked up from the selector rather than written out, so the test follows a change of
    // palette.
    const auto highlight = selector.findColour (10020).withAlpha ((juce::uint8) 128);

    EXPECT_TRUE (colourAt (render (selector), 150, 10, highlight, 3));
    ASSERT_TRUE (chooseAt (ui, 150, AccountUI::accountSection));
    const auto afterChoice = render (selector);
    // Row 10 lies in the first band and row 127 in the second: the highlight has to leave the one
    // and appear in the other.
    EXPECT_FALSE (coloursMatch (afterChoice.getPixelAt (150, 10), highlight, 3));
    EXPECT_TRUE (colourAt (afterChoice, 150, 127, highlight, 3));

    signOut (ui);
    EXPECT_TRUE (ui.getLoginForm().isVisible());
    EXPECT_FALSE (ui.getViewport().isVisible());
    EXPECT_FALSE (ui.getSelector().isVisible());

    signIn (ui);
    // The choice made before the sign-out is kept. The news page, which a first sign-in shows,
    // would mean that it was lost.
    EXPECT_EQ (shownPage (ui), ui.getPage (AccountUI::accountSection));
    EXPECT_NE (ui.getNewsPage(), nullptr);
}

TEST_F (AccountUITest, TheNewsArriveOnTheFirstPage)
{
    AccountUI ui (&processor);
    signIn (ui);
    auto* news = ui.getNewsPage();
    // the stand-in's news fixture holds three entries
    ASSERT_TRUE (pumpUntil ([&] { return news->getNumItems() == 3; }));
    EXPECT_EQ (news->getHeight(), 460);
    // Three entries from a single request: the window must not ask twice for one sign-in.
    EXPECT_EQ (service.getRequestsTo (NewsList::newsPath).size(), 1);
}

TEST_F (AccountUITest, TheMenuOpensTheWindowForItsProcessor)
{
    if (! DisplayGuard::hasDisplay())
        GTEST_SKIP() << "no display";

    // The editor takes ownership of this component, which needs a size of its own because no real
    // screen fills the frame.
    auto content = std::make_unique<juce::Component>();
    content->setSize (600, 300);
    AP_Editor editor (std::move (content), processor);
    // The menu result is handed in directly, so no popup has to be opened and clicked.
    EditorMainMenu::handleResult (1, editor.getLayout());

    // The test does not close this window itself; TearDown deletes the open screens.
    auto* window = findSettingsWindow ("My Account");
    ASSERT_NE (window, nullptr);
    auto* ui = dynamic_cast<AccountUI*> (window->getContent());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getProcessor(), &processor);
    EXPECT_EQ (ui->getBounds().getWidth(), 640);
    EXPECT_EQ (ui->getBounds().getHeight(), 422);
}
