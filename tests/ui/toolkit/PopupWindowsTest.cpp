/*
 * These tests follow the life of three kinds of window: a Screen that dims the display around its
 * content, a SettingsWindow that opens inside a Screen and can be torn off to the desktop, and a
 * DisplayWindow notice that fades out by itself. Many of these objects delete themselves, often
 * later from the message loop. The tests therefore hold them through safe pointers, pump messages,
 * and look for the pointer turning null.
 */
#include "ui/toolkit/DisplayWindow.h"
#include "ui/toolkit/Screen.h"
#include "ui/toolkit/SettingsWindow.h"

#include "framework/ShowMessage.h"
#include "platform/DisplayGuard.h"
#include "support/MouseTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/ScreenTestSupport.h"
#include "ui/toolkit/StyleSheet.h"

#include <thread>

using namespace rivetta::test;

namespace
{
// A SafePointer becomes null when its component is deleted, so a test can watch a window that
// deletes itself without touching freed memory.
template <typename T>
using Safe = juce::Component::SafePointer<T>;

std::unique_ptr<juce::Component> panelOfSize (int w, int h)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize (w, h);
    return c;
}

// The style a window was put on the desktop with (JUCE adds its own flag for see-through windows).
int styleOf (juce::Component& c) { return c.getPeer()->getStyleFlags() & ~(int) juce::ComponentPeer::windowIsSemiTransparent; }

// Finds a notice through the desktop's list of top-level components, because showMessage hands
// back no pointer. Returns null while no notice with that text is on the desktop.
DisplayWindow* findNotice (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* notice = dynamic_cast<DisplayWindow*> (desktop.getComponent (i)))
            if (notice->getText() == text)
                return notice;
    return nullptr;
}
} // namespace

class PopupWindowsTest : public DataRootTest
{
protected:
    PopupWindowsTest() { StyleSheet::getOrCreate(); }
    void TearDown() override { deleteOpenScreens(); }
};

TEST_F (PopupWindowsTest, ScreenDimsTheDisplayAndGoesWithItsContent)
{
    const auto area = DisplayGuard::mainUserArea();

    // The content has no size yet, so the Screen gives it 300 x 450 and centres it, which puts its
    // corner (150, 225) up and left of the centre.
    auto* content = new juce::Component();
    Safe<Screen> screen (new Screen (content));
    Safe<juce::Component> shown (content);
    EXPECT_EQ (content->getWidth(), 300);
    EXPECT_EQ (content->getHeight(), 450);
    EXPECT_EQ (content->getScreenPosition(), area.getCentre() - juce::Point<int> (150, 225));
    EXPECT_EQ (screen->getBounds(), area);
    ASSERT_TRUE (screen->isOnDesktop());
    EXPECT_EQ (styleOf (*screen), (int) juce::ComponentPeer::windowIsTemporary);
    EXPECT_TRUE (colourAt (render (*screen, { 0, 0, 20, 20 }), 5, 5, juce::Colour (0xb2000000), 0));

    // Hiding the content is the signal to close: the Screen then deletes both itself and the
    // content.
    content->setVisible (false);
    EXPECT_TRUE (pumpUntil ([&] { return screen == nullptr && shown == nullptr; }));

    // The opposite order: the content is deleted from outside, and the Screen has to notice this
    // and go without deleting it a second time.
    auto* deleted = new juce::Component();
    deleted->setSize (200, 100);
    Safe<Screen> second (new Screen (deleted));
    delete deleted;
    EXPECT_TRUE (pumpUntil ([&] { return second == nullptr; }));

    Safe<Screen> empty (new Screen (nullptr));
    EXPECT_FALSE (empty->isVisible());
    EXPECT_FALSE (empty->isOnDesktop());
    // A Screen without content stays hidden and has nothing whose hiding could close it, so the
    // test deletes it.
    delete empty.getComponent();
}

TEST_F (PopupWindowsTest, SettingsWindowFitsItsContent)
{
    // Even empty content leaves the frame: 10 pixels on the left, right and bottom, and 30 for the
    // title strip, which makes 20 x 40.
    SettingsWindow around ("Empty", panelOfSize (0, 0));
    EXPECT_EQ (around.getWidth(), 20);
    EXPECT_EQ (around.getHeight(), 40);

    juce::Component parent;
    parent.setSize (800, 600);
    parent.addAndMakeVisible (around);
    // Resizing the content resizes the window and centres it in its parent: 300 + 20 by 200 + 40
    // gives 320 x 240, placed at ((800 - 320) / 2, (600 - 240) / 2) = (240, 180).
    around.getContent()->setSize (300, 200);
    EXPECT_EQ (around.getBounds(), juce::Rectangle<int> (240, 180, 320, 240));

    EXPECT_EQ (around.getContent()->getBounds(), juce::Rectangle<int> (10, 30, 300, 200));
    EXPECT_EQ (around.getCloseButton().getBounds(), juce::Rectangle<int> (295, 5, 20, 20));
    EXPECT_EQ (around.getDesktopButton().getBounds(), juce::Rectangle<int> (273, 5, 20, 20));
    EXPECT_EQ (around.getCloseButton().getButtonText(), "X");
    EXPECT_EQ (around.getDesktopButton().getName(), "Desktop");

    // The title is ink in the strip, nothing below it.
    const auto titled = renderWith (320, 240, [&] (juce::Graphics& g) { around.paintTitledFrame (g, "Automation"); });
    const auto untitled = renderWith (320, 240, [&] (juce::Graphics& g) { around.paintTitledFrame (g, ""); });
    EXPECT_TRUE (rendersDiffer (titled, untitled, { 0, 0, 320, 30 }, 24));
    EXPECT_TRUE (rendersEqual (titled, untitled, { 0, 30, 320, 210 }, 0));
}

TEST_F (PopupWindowsTest, TitleStripPressTearsTheWindowOff)
{
    auto& window = SettingsWindow::open ("Automation", panelOfSize (300, 200));
    Safe<SettingsWindow> safe (&window);
    // A newly opened window is a child of its Screen. Both are watched, since tearing off must
    // delete the Screen and keep the window.
    Safe<Screen> screen (dynamic_cast<Screen*> (window.getParentComponent()));
    ASSERT_NE (screen, nullptr);
    EXPECT_EQ (findSettingsWindow ("Automation"), &window);

    PeerMouse mouse (window);
    const auto w = (float) window.getWidth();

    // Below the strip, on the content, or on a button (released off it): nothing happens.
    mouse.clickAt ({ 5.0f, 30.0f });
    mouse.clickAt ({ w / 2.0f, 100.0f });
    // This press lands on the close button, but a button clicks only if the mouse is released over
    // it, so dragging away cancels the click.
    mouse.press ({ w - 15.0f, 15.0f });
    mouse.drag ({ w / 2.0f, 100.0f });
    mouse.release ({ w / 2.0f, 100.0f });
    pumpMessages (50);
    ASSERT_NE (safe, nullptr);
    EXPECT_FALSE (window.isOnDesktop());
    EXPECT_NE (screen, nullptr);

    // The last row of the strip tears it off.
    mouse.press ({ 5.0f, 29.0f });
    mouse.release ({ 5.0f, 29.0f });
    EXPECT_TRUE (pumpUntil ([&] { return screen == nullptr; }));
    ASSERT_NE (safe, nullptr);
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (SettingsWindow::getDesktopWindows().contains (&window));
    EXPECT_FALSE (window.getDesktopButton().isVisible());
}

TEST_F (PopupWindowsTest, ClosingAndHidingDeleteWindowAndScreen)
{
    auto& closed = SettingsWindow::open ("Closed", panelOfSize (200, 100));
    Safe<SettingsWindow> closedWindow (&closed);
    Safe<juce::Component> closedScreen (closed.getParentComponent());
    // triggerClick posts the click instead of running it at once, so the window is still there
    // until messages are pumped.
    closed.getCloseButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return closedWindow == nullptr && closedScreen == nullptr; }));

    auto& hidden = SettingsWindow::open ("Hidden", panelOfSize (200, 100));
    Safe<SettingsWindow> hiddenWindow (&hidden);
    Safe<juce::Component> hiddenScreen (hidden.getParentComponent());
    hidden.getContent()->setVisible (false);
    EXPECT_TRUE (pumpUntil ([&] { return hiddenWindow == nullptr && hiddenScreen == nullptr; }));
}

TEST_F (PopupWindowsTest, TornOffWindowsGoWithTheirOwner)
{
    // Nothing torn off: taking the torn-off windows off the desktop leaves a Screen's window alone.
    auto& inScreen = SettingsWindow::open ("Kept", panelOfSize (100, 100));
    SettingsWindow::removeAllFromDesktop();
    EXPECT_TRUE (inScreen.getParentComponent()->isOnDesktop());
    EXPECT_TRUE (SettingsWindow::getDesktopWindows().isEmpty());

    // Each window is tied to the processor passed as its owner, so deleting one processor must
    // take only its own window.
    auto p = std::make_unique<TestProcessor>(), q = std::make_unique<TestProcessor>();
    auto& a = SettingsWindow::open ("A", panelOfSize (100, 100), p.get());
    auto& b = SettingsWindow::open ("B", panelOfSize (100, 100), q.get());
    a.moveToDesktop();
    b.moveToDesktop();
    Safe<SettingsWindow> safeA (&a), safeB (&b), kept (&inScreen);

    p.reset();
    // No messages are pumped before this check: the window has to be gone by the time its owner's
    // destructor returns.
    EXPECT_EQ (safeA, nullptr);
    ASSERT_NE (safeB, nullptr);
    EXPECT_TRUE (b.isOnDesktop());
    EXPECT_EQ (SettingsWindow::getDesktopWindows(), juce::Array<SettingsWindow*> { &b });
    EXPECT_NE (kept, nullptr);

    // The shutdown path deletes what is left.
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (safeB, nullptr);
    EXPECT_EQ (kept, nullptr);
}

TEST_F (PopupWindowsTest, NoticesShrinkFadeAndDeleteThemselves)
{
    const auto centre = DisplayGuard::mainUserArea().getCentre();

    Safe<DisplayWindow> notice (new DisplayWindow ("0123456789"));
    // The animation moves the notice to half its size about the same centre: 230 x 60 becomes 115
    // x 30, offset by 57 (57.5 cut to a whole pixel) and 15.
    EXPECT_EQ (notice->getBounds(), juce::Rectangle<int> (230, 60).withCentre (centre));
    const auto start = notice->getBounds();
    EXPECT_TRUE (pumpUntil ([&] { return notice->isOnDesktop(); }));
    EXPECT_EQ (styleOf (*notice), 0x402);
    EXPECT_EQ (notice->getAnimator().getComponentDestination (notice),
               juce::Rectangle<int> (start.getX() + 57, start.getY() + 15, 115, 30));
    // Cancelling with true jumps straight to the end of the animation, so the alpha is 0 without
    // waiting. The notice then has half a second to delete itself.
    notice->getAnimator().cancelAnimation (notice, true);
    EXPECT_EQ (notice->getAlpha(), 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return notice == nullptr; }, 500));

    // From a worker, with no sink: the call returns at once, the window fades on the message thread.
    setMessageSink ({});
    std::thread worker ([] { showMessage ("From a worker"); });
    worker.join();
    // The test runs on the message thread and has not pumped since the call, so the notice can't
    // have been created yet.
    EXPECT_EQ (findNotice ("From a worker"), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return findNotice ("From a worker") != nullptr; }));

    Safe<DisplayWindow> posted (findNotice ("From a worker"));
    const auto shown = juce::Time::getMillisecondCounter();
    pumpMessages (1000);
    ASSERT_NE (posted, nullptr);
    EXPECT_LT (posted->getAlpha(), 1.0f);
    // The deadline counts from when the notice was found, so the time already pumped is taken off:
    // after 1000 ms, about 1300 of the 2300 remain.
    EXPECT_TRUE (pumpUntil ([&] { return posted == nullptr; }, (int) (shown + 2300 - juce::Time::getMillisecondCounter())));
}
