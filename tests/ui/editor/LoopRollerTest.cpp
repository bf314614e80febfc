/*
 * Sends mouse events to the loop-roll panel's strip and checks the track parameters they change
 * and the pixels that are drawn. The strips are built on the track's own slice length and trigger
 * parameters, so what a press does can be read back from the track. Between two 10-px margins lie
 * cells whose lengths double from left to right; holding one sets the length and keeps the trigger
 * at 1 until the release. A click in a margin moves the whole range by one doubling and leaves the
 * trigger alone.
 */
#include "ui/editor/LoopRoller.h"
#include "ui/editor/TrackLoopControl.h"

#include "looper/SamplePlayer.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/SamplePlayerTestSupport.h"

#include <cmath>

using namespace rivetta::test;

namespace
{
class RollTest : public TrackTest
{
protected:
    float length() { return track->valueOf (SamplePlayer::sliceLengthIndex); }
    float trigger() { return track->valueOf (SamplePlayer::sliceTriggerIndex); }

    std::unique_ptr<TrackLoopControl> makeStrip (int w, int h)
    {
        auto strip = std::make_unique<TrackLoopControl> (param (SamplePlayer::sliceLengthIndex), param (SamplePlayer::sliceTriggerIndex));
        // The number of cells follows from the width, so the size has to be set before a mouse
        // event or a render makes sense.
        strip->setSize (w, h);
        return strip;
    }

    // The middle of cell k of a 305-wide strip (9 cells of 285/9 px after the 10-px margin).
    static float cellCentre (int k) { return 10.0f + ((float) k + 0.5f) * 285.0f / 9.0f; }
};
} // namespace

TEST_F (RollTest, PanelLaysOutTheStripKnobsAndFader)
{
    // Set before the panel is built, as the component ID takes its number from the player: 3 gives
    // "LoopRoll3".
    track->setPlayerNumber (3);
    // Starts from another mode than the expected 1, so the check below shows that building the
    // panel changed it.
    param (SamplePlayer::firstCueIndex).setLearnButtonMode (2);
    LoopRoller panel (*track);

    EXPECT_EQ (panel.getName(), "Loop Roll");
    EXPECT_EQ (panel.getComponentID(), "LoopRoll3");
    EXPECT_EQ (panel.getTooltip(), "Loop Controls \nControl loops rolls, and play speed");
    EXPECT_EQ (param (SamplePlayer::firstCueIndex).getLearnButtonMode(), 1) << "the first cue becomes a toggle";

    // The strip's null parameter is never compared, since only sliders and buttons are asked for
    // theirs. Fader and knob share the speed parameter, so either one moves the same value.
    const struct
    {
        juce::Component& control;
        juce::Rectangle<int> bounds;
        MidiParam* bound;
    } layout[] = {
        { panel.getStrip(), { 0, 0, 305, 155 }, nullptr },
        { panel.getLengthKnob(), { 0, 173, 87, 25 }, track->getParam (SamplePlayer::sliceLengthIndex) },
        { panel.getTriggerButton(), { 89, 173, 25, 25 }, track->getParam (SamplePlayer::sliceTriggerIndex) },
        { panel.getSpeedFader(), { 310, 0, 40, 200 }, track->getParam (SamplePlayer::speedIndex) },
        { panel.getSpeedKnob(), { 245, 175, 60, 20 }, track->getParam (SamplePlayer::speedIndex) },
    };

    for (const auto& c : layout)
    {
        EXPECT_EQ (c.control.getBounds(), c.bounds) << c.control.getName();
        EXPECT_TRUE (c.control.isVisible()) << c.control.getName();
        if (auto* slider = dynamic_cast<QM_Slider*> (&c.control))
            EXPECT_EQ (slider->getMidiParam(), c.bound) << c.control.getName();
        if (auto* button = dynamic_cast<QM_Button*> (&c.control))
            EXPECT_EQ (button->getMidiParam(), c.bound) << c.control.getName();
    }

    EXPECT_EQ (panel.getSpeedFader().style, 1);
    EXPECT_EQ (panel.getSpeedFader().getName(), "Speed");
    EXPECT_FALSE (panel.getSyncButton().isVisible());
    EXPECT_FALSE (panel.getSlipModeButton().isVisible());
}

TEST_F (RollTest, MarginsShiftTheLengthsWithinTheirLimits)
{
    auto strip = makeStrip (305, 155);
    EXPECT_EQ (TrackLoopControl::cellsFor (305).count, 9);

    // The order counts, because each press starts from the base the last one left. The ninth cell
    // is 256 times the base: 1/32 reaches 8 and 1/16 reaches 16, while 1/8 would reach 32 and is
    // refused. An x below 10 shortens, one above 295 lengthens.
    const struct
    {
        float x;
        float base;
    } presses[] = {
        { 2.0f, 1.0f / 64.0f },   // already the shortest
        { 300.0f, 1.0f / 32.0f }, // 1/32 .. 8
        { 300.0f, 1.0f / 16.0f }, // 1/16 .. 16
        { 300.0f, 1.0f / 16.0f }, // the last cell would pass 16
        { 5.0f, 1.0f / 32.0f },
    };

    for (const auto& p : presses)
    {
        click (*strip, { p.x, 70.0f });
        EXPECT_FLOAT_EQ (strip->getBaseLength(), p.base) << p.x;
    }

    EXPECT_EQ (trigger(), 0.0f) << "margins never trigger";
}

TEST_F (RollTest, HoldingACellRollsItsLengthUntilTheRelease)
{
    auto strip = makeStrip (305, 155);
    const auto background = strip->findColour (10000);

    // one label per cell, 1/64 .. 4
    const auto idle = render (*strip);
    for (int k = 0; k < 9; ++k)
        EXPECT_TRUE (hasInk (idle, { (int) cellCentre (k) - 8, 70, 16, 14 }, background)) << k;

    // Cell k has the base length doubled k times: 1/64 x 8 = 1/8 for cell 3 and 1/64 x 256 = 4 for
    // cell 8.
    const struct
    {
        int cell;
        float length;
    } cases[] = { { 0, 1.0f / 64.0f }, { 3, 1.0f / 8.0f }, { 8, 4.0f } };

    for (const auto& c : cases)
    {
        const juce::Point<float> at (cellCentre (c.cell), 70.0f);
        strip->mouseDown (mouseEvent (*strip, at));
        EXPECT_EQ (trigger(), 1.0f) << c.cell;
        EXPECT_FLOAT_EQ (length(), c.length) << c.cell;

        // Drawn before the release, while the cell is still held. The pixel is taken at y = 10,
        // well above the label, so text cannot disturb the colour.
        const auto held = render (*strip);
        EXPECT_TRUE (colourAt (held, (int) at.x, 10, strip->findColour (10005).withBrightness (0.1f))) << c.cell;

        strip->mouseUp (mouseEvent (*strip, at));
        EXPECT_EQ (trigger(), 0.0f) << c.cell;
    }

    // dragging over another cell changes the length while rolling
    const juce::Point<float> from (cellCentre (2), 70.0f);
    strip->mouseDown (mouseEvent (*strip, from));
    // The drag carries the original press position along with the new one. Cell 5 stands for 1/64
    // x 32 = 0.5.
    strip->mouseDrag (mouseEvent (*strip, { cellCentre (5), 70.0f }, from));
    EXPECT_FLOAT_EQ (length(), 0.5f);
    EXPECT_EQ (trigger(), 1.0f);
    strip->mouseUp (mouseEvent (*strip, { cellCentre (5), 70.0f }, from));
    EXPECT_EQ (trigger(), 0.0f);
}

TEST_F (RollTest, NarrowStripsHaveNoCellsAndTinyOnesDrawNothing)
{
    // The margins leave 49 - 20 = 29 px, too few for even one cell.
    auto strip = makeStrip (49, 155);
    EXPECT_EQ (TrackLoopControl::cellsFor (49).count, 0);

    // arrows and frame, no cell labels
    const auto image = render (*strip);
    const auto background = strip->findColour (10000);
    EXPECT_TRUE (colourAt (image, 0, 30, strip->findColour (10002)));
    EXPECT_TRUE (hasInk (image, { 1, 70, 8, 15 }, background));
    EXPECT_TRUE (regionIs (image, { 12, 20, 25, 115 }, background));

    const auto lengthBefore = length();
    const juce::Point<float> middle (24.0f, 70.0f);
    strip->mouseDown (mouseEvent (*strip, middle));
    strip->mouseDrag (mouseEvent (*strip, { 30.0f, 70.0f }, middle));
    EXPECT_EQ (trigger(), 0.0f);
    EXPECT_EQ (length(), lengthBefore);
    // With zero cells, a division by the count would give infinity or NaN, which must never reach
    // the track.
    EXPECT_TRUE (std::isfinite (length()));
    strip->mouseUp (mouseEvent (*strip, middle));

    // the margins still shift
    click (*strip, { 45.0f, 70.0f });
    EXPECT_FLOAT_EQ (strip->getBaseLength(), 1.0f / 32.0f);

    // One side of 29 px is enough to suppress drawing, however long the other one is.
    for (const auto& size : { juce::Point<int> (29, 155), juce::Point<int> (305, 29) })
    {
        auto tiny = makeStrip (size.x, size.y);
        EXPECT_TRUE (isFullyTransparent (renderWith (size.x, size.y, [&] (juce::Graphics& g) { tiny->paint (g); }))) << size.toString();
    }
}
