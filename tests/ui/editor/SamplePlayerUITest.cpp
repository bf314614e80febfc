/*
 * Tests the transport controls of a track: where the panel puts them, how a press on the mode
 * switch changes the track, and which icon and fill the launch button shows. The tests bring the
 * track into a state, build the control on it and then call its mouse, colour or paint code
 * directly. The launch button reads the track on demand, so one button can be checked through
 * several track states in a row.
 */
#include "ui/editor/SamplePlayerUI.h"

#include "looper/SamplePlayer.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/SamplePlayerTestSupport.h"
#include "ui/toolkit/StyleSheet.h"

using namespace rivetta::test;

TEST_F (TrackTest, TransportPanelLaysOutItsControls)
{
    // Both start from mode 1, so the 2 read back below must come from building or laying out the
    // panel and not from a default.
    param (SamplePlayer::launchIndex).setLearnButtonMode (1);
    param (SamplePlayer::stopIndex).setLearnButtonMode (1);
    SamplePlayerUI panel (*track);
    panel.resized();
    EXPECT_EQ (panel.getName(), "Transport");
    EXPECT_EQ (panel.getBounds().getWidth(), 300);
    EXPECT_EQ (panel.getBounds().getHeight(), 180);

    const struct
    {
        juce::Component& control;
        juce::Rectangle<int> bounds;
    } layout[] = {
        { panel.getWaveform(), { 0, 0, 300, 100 } },
        { panel.getModeSwitch(), { 225, 134, 75, 36 } },
        { panel.getLaunchButton(), { 0, 120, 60, 60 } },
        { panel.getPlayButton(), { 60, 134, 20, 20 } },
        { panel.getStopButton(), { 80, 134, 20, 20 } },
        { panel.getRecordButton(), { 60, 154, 20, 20 } },
        { panel.getStackButton(), { 80, 154, 20, 20 } },
    };

    for (const auto& c : layout)
    {
        EXPECT_EQ (c.control.getBounds(), c.bounds) << c.control.getName();
        EXPECT_TRUE (c.control.isVisible()) << c.control.getName();
    }

    EXPECT_FALSE (panel.getSaveButton().isVisible());
    EXPECT_EQ (param (SamplePlayer::launchIndex).getLearnButtonMode(), 2);
    EXPECT_EQ (param (SamplePlayer::stopIndex).getLearnButtonMode(), 2);

    // At 99 pixels the waveform is hidden, while the mode switch stays at x = 225, beyond the new
    // right edge: its position does not follow the panel's width.
    panel.setSize (99, 180);
    EXPECT_FALSE (panel.getWaveform().isVisible());
    EXPECT_EQ (panel.getModeSwitch().getBounds(), juce::Rectangle<int> (225, 134, 75, 36));

    const struct
    {
        juce::SettableTooltipClient& control;
        const char* tip;
    } tips[] = {
        { panel.getLaunchButton(), "Launch the current default action on the player" },
        { panel.getPlayButton(), "Play" },
        { panel.getStopButton(), "Stop" },
        { panel.getRecordButton(), "Record" },
        { panel.getStackButton(), "Stack - record new audio layer" },
        { panel.getModeSwitch(), "Play mode\nIndicates the current play mode: Track, Sample, Loop or Drum" },
    };

    for (const auto& t : tips)
        EXPECT_EQ (t.control.getTooltip(), t.tip);

    EXPECT_TRUE (panel.getTooltip().startsWith ("Sampler \nthe basic building block of sets"));
}

TEST_F (TrackTest, ModeSwitchStepsThePlayMode)
{
    // The next mode depends on the clip's length as well as on the current mode. From mode 2,
    // clips of 1 and 0.8 bars go to mode 0 and start looping, but half a bar skips 0 and lands on
    // 1. A clip of 70 * 44100 = 3,087,000 samples stays in mode 3.
    const struct
    {
        int clipLength, from, to;
        bool looping;
    } cases[] = {
        { bar, 0, 1, false },
        { bar, 1, 2, false },
        { bar, 2, 0, true },
        { (int) (0.8 * bar), 2, 0, true },
        { bar / 2, 2, 1, false },
        { 70 * 44100, 3, 3, false },
    };

    for (const auto& c : cases)
    {
        fillClip (c.clipLength);
        track->setPlayMode (c.from);
        // Looping starts on for mode 0 and off for the rest, so the check after the press shows a
        // real change: 0 to 1 must clear it, 2 to 0 must set it.
        track->setLooping (c.from == 0);
        PlayModeToggle modeSwitch (*track);
        modeSwitch.setSize (75, 36);
        ASSERT_EQ (track->getPlayMode(), c.from);

        modeSwitch.mouseDown (mouseEvent (modeSwitch, { 30.0f, 20.0f }));
        EXPECT_EQ (track->getPlayMode(), c.to) << c.from << " with " << c.clipLength;
        EXPECT_EQ (track->isLooping(), c.looping) << c.from << " with " << c.clipLength;
    }
}

TEST_F (TrackTest, LaunchButtonShowsTheStateAndFlashesWhilePending)
{
    LaunchButton button (*track);
    button.setSize (60, 60);

    track->armToRecord = true;
    EXPECT_EQ (button.getIconIndex(), 3);
    track->armToRecord = false;
    EXPECT_EQ (button.getIconIndex(), 11);

    // on the shared transport: lit on odd quarter notes
    track->setState (SamplePlayer::TrackState::changing);
    const auto base = button.findColour (10001);
    const juce::Colour green = juce::Colour (0xff90ee90).withAlpha ((juce::uint8) 0x80);
    const juce::uint32 t0 = 1000000;
    // The time passed to getFillAt stays at t0, so only the transport can change the fill.
    // Position 1.5 lies in quarter note 1, which is odd and lit; 2.2 lies in quarter note 2, which
    // is even and shows the base colour.
    setTransport (120.0, 1.5);
    EXPECT_EQ (button.getFillAt (t0), green);
    EXPECT_TRUE (button.isFlashing());
    setTransport (120.0, 2.2);
    EXPECT_EQ (button.getFillAt (t0), base);

    // a track without a play head flashes every 300 ms from the first paint
    SamplePlayer lonely;
    LaunchButton own (lonely);
    ASSERT_EQ (lonely.getPlayHead(), nullptr);
    lonely.setState (SamplePlayer::TrackState::changing);
    // The first call sets the start of the flash, and the fill is lit when the number of whole 300
    // ms steps since then is odd: 299 ms gives 0, 300 gives 1 and 600 gives 2.
    EXPECT_EQ (own.getFillAt (t0), base);
    EXPECT_EQ (own.getFillAt (t0 + 299), base);
    EXPECT_EQ (own.getFillAt (t0 + 300), green);
    EXPECT_EQ (own.getFillAt (t0 + 600), base);

    lonely.startRecording();
    // The pending state is set again after recording starts. At 900 ms the step count is 3, so the
    // button is lit, now in dark red because the track is recording.
    lonely.setState (SamplePlayer::TrackState::changing);
    ASSERT_TRUE (lonely.isRecording());
    EXPECT_EQ (own.getFillAt (t0 + 900), juce::Colour (0xff8b0000).withAlpha ((juce::uint8) 0xb2));
    lonely.stopRecording();
    pumpMessages (50);
}

TEST_F (TrackTest, StackingLaunchButtonLeavesTheSharedIconAlone)
{
    fillClip (bar);
    track->setPlayMode (1);
    track->setLooping (false);
    track->launchAt (0, 1.0f);
    ASSERT_TRUE (track->isPlaying());
    track->setState (SamplePlayer::TrackState::stacking);

    LaunchButton button (*track);
    button.setSize (60, 60);
    bool darkRed = false;
    EXPECT_EQ (button.getIconIndex (&darkRed), 24);
    EXPECT_TRUE (darkRed);

    const auto* icon = StyleSheet::getOrCreate().getIcon (24);
    ASSERT_NE (icon, nullptr);
    // The colours are copied before painting. The icon object is shared through the style sheet,
    // so a tint applied to it directly would show up wherever else that icon is drawn.
    const auto fill = icon->getFill().colour, stroke = icon->getStrokeFill().colour;

    const auto image = render (button);
    EXPECT_TRUE (hasInk (image, { 12, 12, 36, 36 }));
    EXPECT_EQ (icon->getFill().colour, fill);
    EXPECT_EQ (icon->getStrokeFill().colour, stroke);
}
