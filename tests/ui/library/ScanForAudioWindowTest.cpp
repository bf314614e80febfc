/*
 * Exercises the audio scan window: its fixed geometry, a scan with no folders to search, and the
 * dimming drawn while a scan runs. Scanning happens away from the message thread, so the tests
 * click the scan button and then pump messages until the library says it has finished. The list of
 * open windows and the scanner's file hook are static and outlive a test, which is why the fixture
 * resets both.
 */
#include "library/AudioScanner.h"
#include "support/LibraryTestSupport.h"
#include "support/RenderTestSupport.h"
#include "ui/library/ScanForAudioUI.h"
#include "ui/library/ScanForAudioWindow.h"
#include "ui/toolkit/StyleSheet.h"

#include <atomic>

using namespace rivetta::test;

class ScanForAudioWindowTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        StyleSheet::getOrCreate();
    }

    void TearDown() override
    {
        // The hook set by the veil test refers to a local of that test, so it must not stay
        // installed for a later scan.
        AudioScanner::setFileHook ({});
        ScanForAudioWindow::getOpenWindows().clear();
        LibraryTest::TearDown();
    }
};

TEST_F (ScanForAudioWindowTest, WindowAndContentLayout)
{
    auto& lib = makeLibrary();
    auto* window = ScanForAudioWindow::getOpenWindows().add (new ScanForAudioWindow (&lib));

    EXPECT_EQ (window->getName(), "Scan for Audio");
    EXPECT_EQ (window->getTitleBarHeight(), 20);
    EXPECT_EQ (window->getDesktopWindowStyleFlags() & juce::ComponentPeer::windowHasMinimiseButton, 0);
    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_EQ (window->getMinimiseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);
    EXPECT_TRUE (window->isAlwaysOnTop());

    auto* ui = dynamic_cast<ScanForAudioUI*> (window->getContentComponent());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getWidth(), 370);
    EXPECT_EQ (ui->getHeight(), 440);
    const int w = ui->getWidth(), h = ui->getHeight();
    // At 370 by 440 the list is (10, 30, 350, 370) and the button (160, 410, 50, 20), which leaves
    // 10 pixels between them.
    EXPECT_EQ (ui->getFolderList().getBounds(), juce::Rectangle<int> (10, 30, w - 20, h - 70));
    EXPECT_EQ (ui->getScanButton().getBounds(), juce::Rectangle<int> (w / 2 - 25, h - 30, 50, 20));

    // closing takes it out of the list, posted
    window->closeButtonPressed();
    // Still listed here, because no message has been pumped since the call.
    EXPECT_EQ (ScanForAudioWindow::getOpenWindows().size(), 1);
    EXPECT_TRUE (pumpUntil ([] { return ScanForAudioWindow::getOpenWindows().isEmpty(); }));
}

TEST_F (ScanForAudioWindowTest, ScanWithAnEmptyListEmptiesTheLists)
{
    auto& lib = makeLibrary();
    lib.getSamples().appendChild (entry ("Sample", "a"), nullptr);
    lib.getTracks().appendChild (entry ("Track", "b"), nullptr);
    lib.scanPaths = juce::FileSearchPath();

    ScanForAudioUI ui (lib);
    ui.getScanButton().triggerClick();
    // The click is posted, so isScanning() may still be false at this point. Waiting for the
    // samples to go first keeps the next wait from passing before the scan has begun.
    EXPECT_TRUE (pumpUntil ([&] { return lib.getSamples().getNumChildren() == 0; }));
    EXPECT_TRUE (pumpUntil ([&] { return ! lib.isScanning(); }));
    EXPECT_EQ (lib.getSamples().getNumChildren(), 0);
    EXPECT_EQ (lib.getTracks().getNumChildren(), 0);
}

TEST_F (ScanForAudioWindowTest, VeilWhileScanningGoneSoonAfter)
{
    auto& lib = makeLibrary();
    const auto dir = userDataRoot().getChildFile ("Scanned");
    dir.createDirectory();
    {
        // The writer has to be destroyed before the scan, since that completes the WAV header and
        // closes the file. It holds 400 silent samples, 50 ms at 8000 Hz.
        juce::WavAudioFormat wav;
        auto stream = dir.getChildFile ("a.wav").createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), 8000, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, 400);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, 400);
    }
    lib.scanPaths = juce::FileSearchPath (dir.getFullPathName());

    ScanForAudioUI ui (lib);
    // By the layout checked in the first test, the button then ends at y 410 and the list starts
    // at x 10, so pixel (2, 418) lies outside both.
    ui.setSize (350, 420);
    const auto idle = render (ui);
    EXPECT_TRUE (hasInk (idle, { 10, 10, ui.getWidth() - 20, 15 }));

    // Atomic because the scanning thread reads it while the test thread clears it. Until then the
    // scan cannot get past a.wav.
    std::atomic<bool> hold { true };
    AudioScanner::setFileHook ([&] (const juce::File&) {
        while (hold.load())
            juce::Thread::sleep (2);
    });
    ui.getScanButton().triggerClick();
    pumpMessages (20);
    ASSERT_TRUE (lib.isScanning());
    EXPECT_TRUE (ui.isTimerRunning());

    const auto veiled = render (ui);
    // a corner the children leave bare: black at 168 over nothing
    EXPECT_TRUE (colourAt (veiled, 2, ui.getHeight() - 2, juce::Colours::black.withAlpha ((juce::uint8) 168)));
    const auto centre = ui.getLocalBounds().withSizeKeepingCentre (80, 20);
    // The box's own corner pixel is the reference, so the even veil does not count as ink and
    // something must be drawn over it.
    EXPECT_TRUE (hasInk (veiled, centre, veiled.getPixelAt (centre.getX(), centre.getY())));

    hold = false;
    ASSERT_TRUE (pumpUntil ([&] { return ! lib.isScanning(); }));
    // Leaves the timer time to notice that the scan has ended and to stop itself.
    pumpMessages (120);
    EXPECT_FALSE (ui.isTimerRunning());
    const auto after = render (ui);
    EXPECT_TRUE (colourAt (after, 2, ui.getHeight() - 2, idle.getPixelAt (2, ui.getHeight() - 2)));
}
