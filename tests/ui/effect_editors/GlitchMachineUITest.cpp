/*
 * Checks the glitch effect's editor from registry to pixels: size, layout, names, parameter wiring
 * and the view of its recorded input. Most layout and naming tests build the editor directly on a
 * processor. The input view is tested first through its static measuring functions, then by
 * rendering it while a bar-synced rig plays audio into the processor. Its cursor follows the play
 * head in the shared engine context, which outside state the fixture sets back after each test.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/motion/glitch/GlitchProcessor.h"
#include "framework/EngineContext.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/glitch/GlitchMachineUI.h"
#include "ui/toolkit/StyleSheet.h"

#include "effects/motion/BarSyncedRig.h"
#include "support/FakePlayHead.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

#include <cmath>

using namespace rivetta::test;

namespace
{
using Box = juce::Rectangle<int>;

class GlitchEditor : public DataRootTest
{
protected:
    // Runs even when an ASSERT ends a test early. The shared device setup and play head go back to
    // 44.1 kHz, 512 samples and position 0, so a position moved by one test does not reach the
    // next.
    void TearDown() override
    {
        auto shared = EngineContext::getShared();
        shared->deviceSetup.set (44100.0, 512);
        FakePlayHead head (120.0, 0.0);
        shared->playHead.copyPositionFrom (&head);
    }
};

// Every sample of both channels has the same value, so the RMS of any stretch is the size of that
// value.
juce::AudioBuffer<float> constant (int length, float value)
{
    juce::AudioBuffer<float> b (2, length);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, length);
    return b;
}

float brightnessAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getBrightness(); }
} // namespace

TEST_F (GlitchEditor, TheRegistryOpensItAt720By300WithOneSliderPerParameter)
{
    auto processor = createInternalPlugin (GlitchProcessor::id);
    ASSERT_NE (processor, nullptr);
    // The registry route wraps the effect's editor in a frame, so the content has to be taken out
    // before it can be checked.
    std::unique_ptr<juce::AudioProcessorEditor> frame (processor->createEditor());
    auto* ap = dynamic_cast<AP_Editor*> (frame.get());
    ASSERT_NE (ap, nullptr);
    auto* editor = dynamic_cast<GlitchMachineUI*> (ap->getContent());
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getWidth(), 720);
    EXPECT_EQ (editor->getHeight(), 300);
    ASSERT_EQ (editor->sliders.size(), processor->getNumParams());
    for (int i = 0; i < editor->sliders.size(); ++i)
        EXPECT_EQ (editor->getSlider (i)->getMidiParam(), processor->getParam (i)) << i;

    // a drag on "Chance" moves "Pitch Chance"
    auto& knob = *editor->getSlider (GlitchProcessor::pitchChanceIndex);
    auto* param = processor->getParam (GlitchProcessor::pitchChanceIndex);
    EXPECT_EQ (param->getName (100), "Pitch Chance");
    const auto before = param->getNormalisedValue();
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown (mouseEvent (knob, centre));
    // Y grows downwards, so -60 is a drag up, which raises the value. The third argument keeps the
    // centre as the point where the drag began.
    knob.mouseDrag (mouseEvent (knob, centre.translated (0.0f, -60.0f), centre));
    knob.mouseUp (mouseEvent (knob, centre.translated (0.0f, -60.0f), centre));
    EXPECT_GT (param->getNormalisedValue(), before);
}

TEST_F (GlitchEditor, LaysItsPartsOutByFixedArithmetic)
{
    GlitchProcessor glitch;
    GlitchMachineUI editor (&glitch);

    EXPECT_EQ (editor.leftMeter.getBounds(), Box (0, 0, 40, 201));
    EXPECT_EQ (editor.rightMeter.getBounds(), Box (680, 0, 40, 201));
    // Across, the parts add up to 720: meter to 40, gap 4, viewer 44 to 465, gap 4, upright bar
    // 469 to 481, chart to 676, gap 4, meter from 680.
    EXPECT_EQ (editor.viewer.getBounds(), Box (44, 0, 421, 46));
    EXPECT_EQ (editor.sequenceView.getBounds(), Box (44, 50, 421, 150));
    EXPECT_EQ (editor.chart->getBounds(), Box (481, 0, 195, 188));
    // Below the chart, its bar takes 188 to 200 and a gap of 4 follows, so the graph fills 204 to
    // 284 and its own bars start at 284.
    EXPECT_EQ (editor.graph->getBounds(), Box (481, 204, 195, 80));

    // The rows are in screen order, not index order: slider 7 stands last among the knobs and 16
    // after 17. The second knob group shares 209 pixels among four, so its starts, 256, 308, 361
    // and 413, are not evenly spaced.
    const struct
    {
        int slider;
        Box bounds;
    } placed[] = {
        { 3, { 44, 216, 52, 84 } },
        { 4, { 96, 216, 52, 84 } },
        { 5, { 148, 216, 52, 84 } },
        { 6, { 200, 216, 52, 84 } },
        { 8, { 256, 216, 52, 84 } },
        { 9, { 308, 216, 52, 84 } },
        { 10, { 361, 216, 52, 84 } },
        { 7, { 413, 216, 52, 84 } },
        { 13, { 481, 188, 195, 12 } },
        { 14, { 469, 0, 12, 188 } },
        { 15, { 481, 284, 97, 12 } },
        { 17, { 578, 284, 97, 12 } },
        { 16, { 469, 204, 12, 80 } },
    };

    // a bar under 14 pixels grows to 14 itself, as every slider of the toolkit does
    for (const auto& p : placed)
        EXPECT_EQ (editor.getSlider (p.slider)->getBounds(), p.bounds.withHeight (juce::jmax (14, p.bounds.getHeight()))) << "slider " << p.slider;

    // These are the sliders not in the table above. They exist and hold their parameters but get
    // no place of their own.
    for (int i = 0; i < editor.sliders.size(); ++i)
        if (i <= 2 || i == 11 || i == 12 || i >= 18)
            EXPECT_TRUE (editor.getSlider (i)->getBounds().isEmpty()) << "slider " << i;

    // too small in either direction: nothing moves
    for (const auto& size : { juce::Point<int> (49, 300), juce::Point<int> (720, 49) })
    {
        // Going back to full size first gives each case a proper layout to compare with, as the
        // case before left the editor too small.
        editor.setSize (720, 300);
        std::vector<Box> before;
        for (auto* child : editor.getChildren())
            before.push_back (child->getBounds());

        editor.setSize (size.x, size.y);
        // The children are compared by position in the child list, so this relies on resizing
        // neither adding, removing nor reordering them.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ (editor.getChildren()[(int) i]->getBounds(), before[i]) << size.x << " x " << size.y;
    }
}

TEST_F (GlitchEditor, NamesItsControlsAndRenamesTheDryLevelForGood)
{
    GlitchProcessor glitch;
    auto* dry = glitch.getParam (GlitchProcessor::dryIndex);
    EXPECT_EQ (dry->getName (100), "Dry");

    {
        // The editor lives only in this inner block, so the last check of the test sees the
        // parameter after the editor is gone.
        GlitchMachineUI editor (&glitch);
        // Building the editor is enough to rename the parameter itself, not just the label of its
        // slider.
        EXPECT_EQ (dry->getName (100), "Thru");
        EXPECT_EQ (glitch.getParam (GlitchProcessor::wetIndex)->getName (100), "Wet");

        ASSERT_NE (editor.leftMeter.getGainSlider(), nullptr);
        ASSERT_NE (editor.rightMeter.getGainSlider(), nullptr);
        EXPECT_EQ (editor.leftMeter.getGainSlider()->getName(), "Thru");
        EXPECT_EQ (editor.leftMeter.getGainSlider()->getMidiParam(), dry);
        // Here only the slider is renamed: it reads "Glitches" while its parameter is still called
        // "Wet".
        EXPECT_EQ (editor.rightMeter.getGainSlider()->getName(), "Glitches");
        EXPECT_EQ (editor.rightMeter.getGainSlider()->getMidiParam(), glitch.getParam (GlitchProcessor::wetIndex));

        // Pairs of slider index and shown name. "Freq" appears twice, for sliders 13 and 15, so a
        // name alone does not identify a control.
        const std::pair<int, const char*> names[] = { { 1, "Thru" }, { 2, "Wet" }, { 8, "Chance" }, { 9, "Amount" }, { 10, "Ramp" }, { 7, "Reverse" }, { 16, "%" }, { 13, "Freq" }, { 14, "Res" }, { 15, "Freq" }, { 17, "Skew" } };
        for (const auto& [index, name] : names)
        {
            EXPECT_EQ (editor.getSlider (index)->getName(), name) << index;
            ASSERT_NE (editor.getSlider (index)->getNameLabel(), nullptr) << index;
        }

        // Checked in both directions: sliders 3 to 10 are forced to be knobs, and the others must
        // not be.
        for (int i = 0; i < editor.sliders.size(); ++i)
            EXPECT_EQ (editor.getSlider (i)->forceKnob, i >= 3 && i <= 10) << i;

        EXPECT_EQ (editor.getTooltip(), "Glitch Machine\nA simple glitch effect, used to stutter short portions of the audio");
        EXPECT_TRUE (editor.chart->getTypeSelector().isVisible());
        EXPECT_TRUE (editor.graph->getSelector().isVisible());
        // Compared by address: the graph has to draw the filter's own oscillator, so that changes
        // to it show.
        EXPECT_EQ (editor.graph->getSource(), &glitch.filter.lfo.oscillator);
        EXPECT_EQ (editor.sequenceView.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

        // the headings over the two knob groups
        const auto image = render (editor);
        // The pixel 3 rows above each heading supplies the background colour, so ink here means
        // anything that differs from it.
        EXPECT_TRUE (hasInk (image, { 44, 206, 208, 10 }, image.getPixelAt (44, 203)));
        EXPECT_TRUE (hasInk (image, { 256, 206, 209, 10 }, image.getPixelAt (256, 203)));
    }

    EXPECT_EQ (dry->getName (100), "Thru") << "the name stays after the editor closes";
}

TEST_F (GlitchEditor, TheInputViewMeasuresColumnsFromTheSamples)
{
    EXPECT_FLOAT_EQ (StutterViewer::levelOfRms (1.0f), 0.6f);
    // 2 to the power of -9 is about 0.00195, or -54 dB, and is the level at which the outline
    // reaches the centre. True silence must give 0 as well, not the minus infinity of a logarithm.
    EXPECT_FLOAT_EQ (StutterViewer::levelOfRms (std::exp2 (-9.0f)), 0.0f);
    EXPECT_FLOAT_EQ (StutterViewer::levelOfRms (0.0f), 0.0f);

    const auto full = constant (4000, 1.0f);
    // 4000 samples over 400 columns leave ten samples for each column, and a constant 1 has an RMS
    // of 1, hence 0.6.
    EXPECT_FLOAT_EQ (StutterViewer::columnLevel (full, 10, 400), 0.6f);
    EXPECT_FLOAT_EQ (StutterViewer::columnLevel (constant (4000, std::exp2 (-9.0f)), 10, 400), 0.0f);

    // silent whatever its cleared flag says: the samples decide
    auto flagged = constant (4000, 0.5f);
    EXPECT_NEAR (StutterViewer::rmsOf (flagged, 0, 100), 0.5f, 1.0e-6f);
    // An empty buffer has nothing to average and must give 0 rather than a division by zero.
    EXPECT_EQ (StutterViewer::rmsOf (juce::AudioBuffer<float>(), 0, 10), 0.0f);
    EXPECT_EQ (StutterViewer::columnLevel (constant (100, 1.0f), 10, 400), 0.0f) << "fewer samples than columns";

    // a wrapped segment shades between its end and start, another the two sides
    const auto wrapped = StutterViewer::shadedBands (300.0f, 100.0f, 421.0f);
    ASSERT_EQ (wrapped.size(), 1);
    EXPECT_EQ (wrapped[0], juce::Range<float> (100.0f, 300.0f));
    // With the start before the end, the outside falls into two bands: 0 to 100 and 300 to the
    // full width of 421.
    const auto plain = StutterViewer::shadedBands (100.0f, 300.0f, 421.0f);
    ASSERT_EQ (plain.size(), 2);
    EXPECT_EQ (plain[0], juce::Range<float> (0.0f, 100.0f));
    EXPECT_EQ (plain[1], juce::Range<float> (300.0f, 421.0f));
}

TEST_F (GlitchEditor, TheInputViewDrawsTheBarTheSegmentAndTheCursor)
{
    GlitchProcessor glitch;
    BarSyncedRig rig (glitch, 44100.0, 512);
    StutterViewer viewer (&glitch);
    viewer.setSize (421, 46);
    // Half of the height of 46, the line about which the outline is drawn.
    const auto mid = 23;

    // nothing recorded: a flat centre line
    const auto silent = render (viewer);
    EXPECT_TRUE (colourAt (silent, 210, mid - 8, silent.getPixelAt (210, mid + 8))) << "the same above and below";

    // step 15 fires and replays half a bar: the segment wraps past the bar's end
    glitch.chances.setChance (15, 1.0f);
    // Half a bar from a late step has to run past the bar's end. Reverse and pitch chances are set
    // to 0 so that chance cannot alter the replay.
    glitch.getParam (GlitchProcessor::lengthIndex)->setValueInUnits (0.5f);
    glitch.getParam (GlitchProcessor::reverseChanceIndex)->setValueInUnits (0.0f);
    glitch.getParam (GlitchProcessor::pitchChanceIndex)->setValueInUnits (0.0f);
    // A little more than one bar, so that the whole bar has been recorded and the late step has
    // had its turn.
    rig.render ((juce::int64) (rig.samplesPerBar() * 1.1), [] (int, juce::int64 i) { return sineAt (441.0, 44100.0, i, 0.8f); });
    // A start beyond the end is what marks a wrapped segment; the pixel checks below rest on it.
    ASSERT_GT (glitch.getStartPos(), glitch.getEndPos());

    const auto bar = (float) rig.samplesPerBar();
    // Turns sample positions into columns of the 421 pixel wide view.
    const auto s = (float) glitch.getStartPos() / bar * 421.0f, e = (float) glitch.getEndPos() / bar * 421.0f;
    const auto loud = render (viewer);
    EXPECT_TRUE (rendersDiffer (silent, loud, { 100, mid - 10, 100, 8 })) << "the outline rises off the centre";

    // inside the segment against the shaded band between end and start, at columns the outline's
    // colours treat alike (mirrored about the centre)
    const auto inside = 100, shaded = 421 - 100;
    // These guard the choice of columns: 100 must lie before the segment's end, and 321 between
    // its end and its start. If the segment moves, the test stops here instead of comparing the
    // wrong pixels.
    ASSERT_LT ((float) inside, e);
    ASSERT_GT ((float) shaded, e);
    ASSERT_LT ((float) shaded, s);
    // Shading darkens, so the column outside the segment must be less bright than the one inside
    // at the same height.
    EXPECT_LT (brightnessAt (loud, shaded, mid + 4), brightnessAt (loud, inside, mid + 4));

    // the cursor only once the transport has moved
    FakePlayHead start (120.0, 0.0);
    rig.shared->playHead.copyPositionFrom (&start);
    // Nothing is played between the two renders, so the play head's position is the only thing
    // that changes.
    const auto atZero = render (viewer);
    FakePlayHead later (120.0, 4.4);
    rig.shared->playHead.copyPositionFrom (&later);
    const auto moved = render (viewer);
    // Read after the play head has moved, so the phase belongs to the second image. A phase of
    // 0.25, for instance, would give column 105.
    const auto cursor = (int) (421.0f * glitch.getReadPhase());
    ASSERT_GT (glitch.getReadPhase(), 0.0f);
    EXPECT_TRUE (rendersDiffer (atZero, moved, { cursor, 3, 1, 40 }));
    // From 3 pixels right of the cursor the images must be equal, which leaves room for the line's
    // own width and shows that nothing else was redrawn differently.
    EXPECT_TRUE (rendersEqual (atZero, moved, { cursor + 3, 0, 421 - cursor - 3, 46 }));

    // too small: only the fill
    const auto fill = viewer.findColour (StyleSheet::listBackgroundColourId);
    // Each size fails in one direction only: 49 is too narrow at a height of 100, and 9 is too low
    // at a width of 100.
    for (const auto& size : { juce::Point<int> (49, 100), juce::Point<int> (100, 9) })
    {
        viewer.setSize (size.x, size.y);
        EXPECT_TRUE (regionIs (render (viewer), viewer.getLocalBounds(), fill)) << size.x << " x " << size.y;
    }
}
