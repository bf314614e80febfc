/*
 * Checks the looper's control panel on a real processor: where its buttons, sliders and meters
 * sit, which parameters they drive, and how it shows tempo and playing state. A click sets a
 * parameter, and the command behind it takes effect once the driver has drained its messages or
 * run audio blocks. The panel then picks up the result on its timer, which the tests call by hand.
 * The panel points into the driver's processor, so it is always taken down first.
 */
#include "ui/editor/RivettaControlPanel.h"

#include "framework/AudioNode.h"
#include "support/LooperDriver.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/RepaintCounter.h"
#include "ui/toolkit/AudioLevelIndicator.h"
#include "ui/toolkit/QM_Slider.h"

#include <atomic>
#include <thread>

using namespace rivetta::test;

namespace
{
// JUCE takes a program for standalone when its createInstance pointer is set, so having this
// function's address there is all that counts.
juce::JUCEApplicationBase* noApplication() { return nullptr; }
} // namespace

class RivettaControlPanelTest : public DataRootTest
{
protected:
    void SetUp() override
    {
        driver = std::make_unique<LooperDriver>();
        panel = std::make_unique<RivettaControlPanel> (driver->processor.get());
        // The size the main editor gives the panel beside a carousel 366 pixels high.
        panel->setSize (250, 366);
    }

    void TearDown() override
    {
        panel.reset();
        // Cleared here and not in the test that sets it, so that a failed assert there cannot
        // leave later tests running as a standalone program.
        juce::JUCEApplicationBase::createInstance = nullptr;
        driver.reset();
    }

    MidiParam* param (int index) { return driver->processor->getParam (index); }

    std::unique_ptr<LooperDriver> driver;
    std::unique_ptr<RivettaControlPanel> panel;
};

TEST_F (RivettaControlPanelTest, ButtonsSitInTheirRowsOnTheirCommands)
{
    auto& p = *panel;
    // Holds references to the panel's own buttons, so the loop below reads the live ones. The
    // index is that of the processor parameter the button must be bound to; where the tooltip is
    // an empty string, the button must have none.
    const struct
    {
        QM_Button& button;
        int index;
        juce::Rectangle<int> bounds;
        int style;
        const char* tooltip;
    } buttons[] = {
        { p.recordNewButton, 0, { 8, 80, 30, 30 }, 6, "Record\nRecord to a new loop" },
        { p.stackNewButton, 1, { 38, 80, 30, 30 }, 3, "Stack New\nStack to a new loop" },
        { p.addNewButton, 2, { 68, 80, 30, 30 }, 5, "Add New\nAdd a new loop" },
        { p.recordSelectedButton, 3, { 8, 130, 30, 30 }, 6, "Record\nRecord to the selected loop" },
        { p.playButton, 4, { 38, 130, 30, 30 }, 3, "Play\nPlay or loop the current sample" },
        { p.stopButton, 5, { 68, 130, 30, 30 }, 3, "Stop\nStop the current sample" },
        { p.stackButton, 6, { 98, 130, 30, 30 }, 3, "Stack\nLayer new audio overtop the current loop" },
        { p.clearButton, 7, { 128, 130, 30, 30 }, 5, "" },
        { p.resyncButton, 11, { 8, 329, 60, 21 }, 3, "" },
        { p.syncLoopButton, 12, { 68, 329, 30, 21 }, 3, "" },
        { p.masterLockButton, 13, { 125, 20, 90, 25 }, 5, "Master Lock\nLock to DAW tempo" },
    };

    for (const auto& b : buttons)
    {
        SCOPED_TRACE (b.index);
        EXPECT_EQ (b.button.getMidiParam(), param (b.index));
        EXPECT_EQ (b.button.getBounds(), b.bounds);
        EXPECT_EQ (b.button.getStyle(), b.style);
        EXPECT_EQ (b.button.getTooltip(), b.tooltip);
    }
    EXPECT_TRUE (p.masterLockButton.isAlwaysOnTop());
}

TEST_F (RivettaControlPanelTest, SlidersAndMetersFillTheLowerPart)
{
    auto& p = *panel;
    // The places do not follow the parameter order: pitch, index 10, stands between speed, 8, and
    // tempo, 9. These three end at y 329, where the resync and loop-sync buttons begin. Stack
    // decay has nothing below it and runs on to 350, the bottom of that button row.
    const struct
    {
        QM_Slider& slider;
        int index;
        juce::Rectangle<int> bounds;
    } sliders[] = { { p.getSpeedSlider(), 8, { 8, 190, 30, 139 } },
                    { p.getPitchSlider(), 10, { 38, 190, 30, 139 } },
                    { p.getTempoSlider(), 9, { 68, 190, 30, 139 } },
                    { p.getStackDecaySlider(), 14, { 129, 190, 30, 160 } } };

    for (const auto& s : sliders)
    {
        EXPECT_EQ (s.slider.getMidiParam(), param (s.index)) << s.index;
        EXPECT_EQ (s.slider.getBounds(), s.bounds) << s.index;
    }
    EXPECT_EQ (p.getStackDecaySlider().getTooltip(), "Stack Decay\nAmount to decay when stacking");
    EXPECT_EQ (p.getSpeedSlider().getTooltip(), "");

    EXPECT_EQ (p.getThruMeter().getBounds(), juce::Rectangle<int> (181, 210, 30, 151));
    EXPECT_EQ (p.getLoopsMeter().getBounds(), juce::Rectangle<int> (215, 210, 30, 151));
    EXPECT_EQ (p.getThruMeter().getNode(), &driver->processor->thruNode);
    EXPECT_EQ (p.getLoopsMeter().getNode(), &driver->processor->loopsNode);
    EXPECT_EQ (p.getThruMeter().getName(), "nameTest");
    // The next line reads through this pointer, so the test has to stop if the meter has no
    // slider.
    ASSERT_NE (p.getLoopsMeter().getGainSlider(), nullptr);
    EXPECT_EQ (p.getLoopsMeter().getGainSlider()->getMidiParam(), driver->processor->loopsNode.volume.get());
}

TEST_F (RivettaControlPanelTest, MasterLockShowsOnlyInThePlugIns)
{
    ASSERT_FALSE (juce::JUCEApplicationBase::isStandaloneApp());
    // Visibility is decided during layout, so resized is called after each change of mode to have
    // it decided again.
    panel->resized();
    EXPECT_TRUE (panel->masterLockButton.isVisible());

    juce::JUCEApplicationBase::createInstance = &noApplication;
    ASSERT_TRUE (juce::JUCEApplicationBase::isStandaloneApp());
    panel->resized();
    EXPECT_FALSE (panel->masterLockButton.isVisible());
}

TEST_F (RivettaControlPanelTest, ButtonsActThroughTheLooperCommands)
{
    auto& record = panel->recordNewButton;
    record.mouseDown (mouseEvent (record, { 15.0f, 15.0f }));
    // The press alone sets the value to 1, before any release.
    EXPECT_EQ (param (0)->getValue(), 1.0f);
    record.mouseUp (mouseEvent (record, { 15.0f, 15.0f }));
    driver->hostSets (0, 0.0f);

    const auto before = driver->processor->getNumTracks();
    // a press as long as a hand's: the command hears it before the release
    auto& add = panel->addNewButton;
    add.mouseDown (mouseEvent (add, { 15.0f, 15.0f }));
    driver->drain();
    add.mouseUp (mouseEvent (add, { 15.0f, 15.0f }));
    driver->drain();
    EXPECT_EQ (driver->processor->getNumTracks(), before + 1);
}

// A quick click on "+": mouse down and up within one turn of the message loop, with no audio running
// and with an audio thread running blocks. Each click adds one track.
TEST_F (RivettaControlPanelTest, EveryQuickClickOnAddNewAddsOneTrack)
{
    auto& processor = *driver->processor;
    auto& add = panel->addNewButton;

    // Run once without and once with an audio thread, since a command may be picked up on either
    // side and a press and release this close together could be missed or taken twice.
    for (const bool blocksRun : { false, true })
    {
        SCOPED_TRACE (blocksRun ? "blocks running" : "no blocks");
        std::atomic<bool> quit { false };
        std::thread audio;

        if (blocksRun)
            audio = std::thread ([&] {
                juce::AudioBuffer<float> buffer (2, LooperDriver::block);
                juce::MidiBuffer midi;

                while (! quit)
                {
                    // Cleared before each block, so the output of the last one is not fed back in
                    // as input.
                    buffer.clear();
                    // The lock is held for one block at a time, so code on the message thread that
                    // needs it gets its turn between blocks.
                    const juce::ScopedLock sl (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }
            });

        const auto start = processor.getNumTracks();
        // Counted apart from the total, because one click that adds nothing and one that adds two
        // would cancel out and still give 100.
        int lost = 0, doubled = 0;

        for (int i = 0; i < 100; ++i)
        {
            const auto before = processor.getNumTracks();
            add.mouseDown (mouseEvent (add, { 15.0f, 15.0f }));
            add.mouseUp (mouseEvent (add, { 15.0f, 15.0f }));
            driver->drain();
            lost += processor.getNumTracks() == before ? 1 : 0;
            doubled += processor.getNumTracks() > before + 1 ? 1 : 0;
        }

        quit = true;

        // The thread uses this pass's buffer flag and the processor by reference, and destroying a
        // thread that can still be joined ends the program. It must therefore have finished before
        // the pass ends.
        if (audio.joinable())
            audio.join();

        EXPECT_EQ (processor.getNumTracks(), start + 100);
        EXPECT_EQ (lost, 0);
        EXPECT_EQ (doubled, 0);
        EXPECT_EQ (param (RivettaProcessor::addNewLoopIndex)->getValue(), 0.0f) << "released";
    }
}

TEST_F (RivettaControlPanelTest, TempoTextFollowsThePlayHeadAndRepaintsOnlyOnChange)
{
    // The tempo is cut to a whole number, not rounded, so 99.9 reads as 99. The value -1 is what
    // the panel holds until its timer has first read the play head.
    EXPECT_EQ (RivettaControlPanel::tempoText (120.0f), "bpm 120");
    EXPECT_EQ (RivettaControlPanel::tempoText (99.9f), "bpm 99");
    EXPECT_EQ (RivettaControlPanel::tempoText (-1.0f), "bpm -1");
    EXPECT_EQ (panel->getShownTempo(), -1.0f);

    auto& repaints = RepaintCounter::install (*panel);
    driver->resetSharedHead (99.9);
    // The first of the ten ticks sees the tempo go from -1 to 99.9 and repaints once; the other
    // nine find it unchanged. The later change to 128 adds one more, which makes two.
    for (int i = 0; i < 10; ++i)
        panel->timerCallback();
    EXPECT_EQ (repaints.wholeCount, 1);
    EXPECT_FLOAT_EQ (panel->getShownTempo(), 99.9f);

    driver->resetSharedHead (128.0);
    for (int i = 0; i < 10; ++i)
        panel->timerCallback();
    EXPECT_EQ (repaints.wholeCount, 2);

    // the text is drawn where the tempo belongs
    const auto image = render (*panel);
    // The pixel at (100, 30) serves as the background colour. It lies between the text area, which
    // ends at x 68, and the master lock button, which starts at 125.
    EXPECT_TRUE (hasInk (image, { 8, 22, 60, 20 }, image.getPixelAt (100, 30)));
}

// Play and stop show whether the selected loop plays, and every click on them acts, however often:
// after stop then play only play is lit, after play then stop only stop, and no click leaves a value held.
TEST_F (RivettaControlPanelTest, OnlyPlayIsLitWhileTheSelectedLoopPlaysAndOnlyStopWhileItDoesNot)
{
    using P = RivettaProcessor;
    auto& track = driver->track (0);
    LooperDriver::fillClip (track, LooperDriver::bar, [] (int, int i) { return 0.25f * std::sin (0.05f * (float) i); });
    // The clip is one bar long; looping keeps it playing past its end, so that only a click on
    // stop ends it.
    track.setLooping (true);
    auto& p = *panel;

    const auto clickUntil = [&] (QM_Button& button, bool playing) {
        click (button, button.getLocalBounds().getCentre().toFloat());
        driver->drain();
        // A click may take effect some blocks later, so audio runs until the track reaches the
        // wanted state. The limit of four bars turns a click that does nothing into a failure, not
        // an endless loop.
        for (int i = 0; i < 4 * LooperDriver::bar / LooperDriver::block && track.isPlaying() != playing; ++i)
            driver->runBlock();
        driver->drain();
        // The buttons take over the playing state on the panel's timer, so without this tick the
        // lit checks would see the old state.
        panel->timerCallback();
        return track.isPlaying() == playing;
    };

    // Stop comes first and play last, so a round ends with the loop playing and the next stop has
    // something to stop.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (clickUntil (p.stopButton, false));
        EXPECT_TRUE (p.stopButton.isLit());
        EXPECT_FALSE (p.playButton.isLit());

        ASSERT_TRUE (clickUntil (p.playButton, true));
        EXPECT_TRUE (p.playButton.isLit());
        EXPECT_FALSE (p.stopButton.isLit());

        for (auto index : { P::playCurrentLoopIndex, P::stopCurrentLoopIndex, P::clearCurrentLoopIndex })
            EXPECT_EQ (param (index)->getValue(), 0.0f) << param (index)->getName (100);
    }

    // Another selected loop that does not play: stop is lit.
    driver->processor->insertTrack (1, driver->processor->createTrack())->focus();
    driver->drain();
    // The first track is still playing from the last round. Stop being lit therefore shows that
    // the buttons go by the selected loop and not by whether some loop plays.
    panel->timerCallback();
    EXPECT_TRUE (p.stopButton.isLit());
    EXPECT_FALSE (p.playButton.isLit());
}
