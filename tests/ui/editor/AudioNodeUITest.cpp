/*
 * Checks a mixing panel built on a track's audio node: where its controls sit, which of them show,
 * and how it acts on the node. Moving the panel's pan knob reaches the node's pan parameter, while
 * editing its label stays within the panel. The colour fade is driven by calling the timer
 * callback by hand, so no test waits for a real timer.
 */
#include "ui/editor/AudioNodeUI.h"

#include "framework/MidiParam.h"
#include "support/MouseTestSupport.h"
#include "support/SamplePlayerTestSupport.h"
#include "ui/toolkit/AudioLevelIndicator.h"

using namespace rivetta::test;

TEST_F (TrackTest, MixingPanelLaysOutAtAFixedWidth)
{
    AudioNodeUI panel (track->node, "node label");
    panel.resized();
    EXPECT_EQ (panel.getName(), "node label");
    EXPECT_EQ (panel.getLabel(), "node label");

    const struct
    {
        juce::Component& control;
        juce::Rectangle<int> bounds;
    } layout[] = {
        { panel.getNameLabel(), { 4, 4, 92, 17 } },
        { panel.getMeter(), { 5, 25, 40, 71 } },
        { panel.getPanSlider(), { 46, 25, 52, 52 } },
        { panel.getMuteButton(), { 58, 77, 27, 27 } },
        { panel.getSoloButton(), { 58, 104, 27, 27 } },
    };

    for (const auto& c : layout)
        EXPECT_EQ (c.control.getBounds(), c.bounds) << c.control.getName();

    EXPECT_FALSE (panel.getSoloButton().isVisible()) << "the node offers no soloing";
    EXPECT_EQ (panel.getTooltip(), "Mixing Control\nThe typical mixing controls for an audio node, see the mixer for more");

    for (const auto width : { 140, 100, 81 })
    {
        panel.setSize (width, 100);
        EXPECT_EQ (panel.getWidth(), 100) << width;
        EXPECT_TRUE (panel.getNameLabel().isVisible()) << width;
    }

    // The requested width picks the layout, though the panel ends 100 wide either way: 81 still
    // keeps the name label, 60 drops it and lets the meter span 2 + 96 + 2 pixels.
    panel.setSize (60, 150);
    EXPECT_EQ (panel.getWidth(), 100);
    EXPECT_EQ (panel.getMeter().getBounds(), juce::Rectangle<int> (2, 30, 96, 100));
    EXPECT_FALSE (panel.getNameLabel().isVisible());

    track->node.soloEnabled = true;
    AudioNodeUI soloing (track->node, "s");
    EXPECT_TRUE (soloing.getSoloButton().isVisible());
}

TEST_F (TrackTest, MixingPanelPanResetsAndLabelEditsOnlyTheText)
{
    AudioNodeUI panel (track->node, "Sampler 1");
    auto& pan = *track->node.pan;
    // Pan starts at the end of its range, so a reset to 0 can be told from a knob that did
    // nothing.
    pan.setValueInUnits (pan.getNormalisableRange().end);
    ASSERT_NE (pan.getValueInUnits(), 0.0f);

    auto& knob = panel.getPanSlider();
    knob.mouseDoubleClick (mouseEvent (knob, { 10.0f, 10.0f }, {}, 2));
    EXPECT_FLOAT_EQ (pan.getValueInUnits(), 0.0f);

    const auto hostName = track->getSampleHost().getName();
    const auto trackName = track->getName();
    panel.getNameLabel().setText ("Drums", juce::sendNotificationSync);
    EXPECT_EQ (panel.getLabel(), "Drums");
    EXPECT_EQ (track->getSampleHost().getName(), hostName);
    EXPECT_EQ (track->getName(), trackName);
}

TEST_F (TrackTest, MixingPanelFadesItsColourTowardTheLook)
{
    AudioNodeUI panel (track->node, "n");
    const auto target = juce::LookAndFeel::getDefaultLookAndFeel().findColour (10006).darker (0.4f);
    // Half a turn of the hue wheel is the farthest start from the target, which gives the fade
    // several steps to run.
    const auto start = juce::Colour::fromHSV (target.getHue() + 0.5f, 0.8f, 0.8f, 1.0f);
    panel.setColour (10006, start);

    int steps = 0;
    auto colour = start;
    // The cap of 200 turns an endless fade into a failed check below instead of a hang.
    while (panel.isFading() && steps < 200)
    {
        panel.timerCallback();
        const auto expected = colour.interpolatedWith (target, 0.1f);
        ASSERT_EQ (panel.findColour (10006), expected) << steps;
        // Colour channels are whole numbers, so a tenth of a small remaining distance can round to
        // no change. The fade must go on only while the hue is at least 0.1 away and the step
        // still alters the colour.
        if (std::abs (colour.getHue() - target.getHue()) >= 0.1f && expected != colour)
            ASSERT_TRUE (panel.isFading()) << steps;
        colour = expected;
        ++steps;
    }

    EXPECT_GT (steps, 1);
    EXPECT_FALSE (panel.isFading()) << "a fade that can come no closer ends too";

    // the look's own colour: one step, and done
    AudioNodeUI plain (track->node, "p");
    plain.timerCallback();
    EXPECT_FALSE (plain.isFading());
}
