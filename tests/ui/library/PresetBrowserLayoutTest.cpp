/*
 * Opens the preset browser in a settings window, from a processor's load menu and directly, and
 * drives it by hand. A record is added to the search table's tree and focused; a tick of the
 * browser's timer then hands it to the properties pane, and a press of the load button passes the
 * focused item to the processor. Ticks and presses are called as plain methods, so their effects
 * can be checked on the next line. Windows go away through the message loop, so their end has to
 * be pumped for.
 */
#include "looper/SamplePlayer.h"
#include "ui/library/LibraryWindows.h"
#include "ui/toolkit/StyleSheet.h"
#include "framework/DataFolders.h"

#include "SearchPageTestSupport.h"

using namespace rivetta::test;

TEST_F (SearchPageTest, TheLoadMenuOpensTheBrowserWindowAroundItsSearchPage)
{
    auto track = std::make_unique<SamplePlayer>();
    EXPECT_TRUE (track->browsesAudio);
    track->handleLoadMenuResult (220);

    const auto windows = settingsWindowsOnScreens();
    ASSERT_EQ (windows.size(), 1);
    EXPECT_EQ (windows[0]->getWindowTitle(), "Sample Player Presets");
    auto* browser = dynamic_cast<PresetBrowserLayout*> (windows[0]->getContent());
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->plugin, track.get());
    EXPECT_EQ (browser->getBounds().getWidth(), 450);
    EXPECT_EQ (browser->getBounds().getHeight(), 700);
    EXPECT_EQ (browser->searchLayout.getBounds(), juce::Rectangle<int> (4, 30, 442, 666));
    EXPECT_TRUE (browser->searchLayout.kindButton.isVisible());
    EXPECT_EQ (browser->searchLayout.kindButton.getButtonText(), "Audio");

    // the band above the page shows the window's background
    const auto image = render (*browser);
    EXPECT_TRUE (colourAt (image, 225, 15, browser->findColour (StyleSheet::baseColourId)));

    for (auto size : { juce::Point<int> (450, 700), juce::Point<int> (600, 300), juce::Point<int> (300, 900) })
    {
        browser->setSize (size.x, size.y);
        EXPECT_FALSE (browser->propertiesBox.isVisible());
        EXPECT_FALSE (browser->loadButton.isVisible());
        // The page keeps 4 pixels at the sides and bottom and 30 at the top, so 600 by 300 leaves
        // 592 by 266.
        EXPECT_EQ (browser->searchLayout.getBounds(), juce::Rectangle<int> (4, 30, size.x - 8, size.y - 34));
    }

    // the first tick hands the table's empty focused tree to the pane; later ticks change nothing
    auto& table = browser->searchLayout.table;
    EXPECT_FALSE (browser->loadButton.isEnabled());
    browser->timerCallback();
    EXPECT_EQ (browser->propertiesBox.tree, table.focusedItem);
    EXPECT_TRUE (browser->loadButton.isEnabled());

    // every pick reaches the pane, the same row twice as two copies
    auto row = record ({ { "name", "Kick" } });
    table.getTree().appendChild (row, nullptr);
    table.setFocusedItem (row, false);
    browser->timerCallback();
    const auto first = browser->propertiesBox.tree;
    EXPECT_EQ (first["name"].toString(), "Kick");
    table.setFocusedItem (row, false);
    browser->timerCallback();
    // Value trees compare by the object they share, not by content, so unequal trees with equal
    // names prove a fresh copy.
    EXPECT_NE (browser->propertiesBox.tree, first);
    EXPECT_EQ (browser->propertiesBox.tree["name"].toString(), "Kick");

    // The window and the browser in it go with the track, so the pointers and the table reference
    // above must not be used past this point.
    track.reset();
    pumpMessages (20);
    EXPECT_TRUE (settingsWindowsOnScreens().isEmpty()) << "the window goes with its processor";
}

TEST_F (SearchPageTest, LoadTakesThePickedPresetAndClosesTheWindow)
{
    BrowsedProcessor gain ("Gain");
    SettingsWindow::open ("Gain Presets", std::make_unique<PresetBrowserLayout> (&gain), &gain);
    auto* window = findSettingsWindow ("Gain Presets");
    ASSERT_NE (window, nullptr);
    auto* browser = dynamic_cast<PresetBrowserLayout*> (window->getContent());
    ASSERT_NE (browser, nullptr);

    auto& table = browser->searchLayout.table;
    // The two names differ so that the check can tell which one is loaded: the preset name wins.
    auto row = record ({ { "name", "Plain" }, { "preset_name", "Shown Name" } });
    table.getTree().appendChild (row, nullptr);
    table.setFocusedItem (row, false);
    browser->timerCallback();
    browser->buttonClicked (&browser->loadButton);
    EXPECT_EQ (gain.loaded, juce::StringArray ({ "Shown Name" }));
    // The press hides the browser at once, but it is deleted later by the message loop, so the
    // pointer is still good here.
    EXPECT_FALSE (browser->isVisible());
    EXPECT_TRUE (pumpUntil ([] { return findSettingsWindow ("Gain Presets") == nullptr; }));
}

TEST_F (SearchPageTest, LoadTakesAClipsLocalFileAndAPressBringsTheWindowForward)
{
    BrowsedProcessor player ("Sample Player");
    juce::Component parent;
    parent.setSize (900, 900);
    PresetBrowserLayout browser (&player);
    juce::Component sibling;
    parent.addAndMakeVisible (browser);
    parent.addAndMakeVisible (sibling);
    // JUCE keeps a child that is not always on top below those that are, so a plain call to the
    // front could not lift the browser to index 1; it has to be always on top too.
    sibling.setAlwaysOnTop (true);
    sibling.toFront (false);
    ASSERT_EQ (parent.getIndexOfChildComponent (&browser), 0);
    browser.mouseDown (mouseEvent (browser, { 200.0f, 10.0f }));
    EXPECT_EQ (parent.getIndexOfChildComponent (&browser), 1);

    const auto link = request ("media/clips/beat.wav").toString (false);
    const juce::File local (API_Adaptor::localPathForUrl (juce::URL (link)));
    // Stops the test before it creates a file outside the downloads folder.
    ASSERT_TRUE (local.isAChildOf (downloadsFolder())) << local.getFullPathName();

    auto& table = browser.searchLayout.table;
    auto clip = record ({ { "title", "Beat" }, { "owned", 1 }, { "download_link", link }, { "preview_link", "" } });
    table.getTree().appendChild (clip, nullptr);
    table.setFocusedItem (clip, false);

    // not on disk yet: fetched (from the store's own hosts only), nothing loaded
    browser.buttonClicked (&browser.loadButton);
    EXPECT_TRUE (player.media.isEmpty());

    // The file is empty: being there is enough for it to be loaded.
    ASSERT_TRUE (local.create().wasOk());
    browser.buttonClicked (&browser.loadButton);
    EXPECT_EQ (player.media, juce::StringArray ({ local.getFullPathName() }));

    // an item with neither link loads nothing
    auto bare = record ({ { "title", "Bare" } });
    table.getTree().appendChild (bare, nullptr);
    table.setFocusedItem (bare, false);
    browser.buttonClicked (&browser.loadButton);
    EXPECT_EQ (player.media.size(), 1);
    EXPECT_TRUE (player.loaded.isEmpty());
}
