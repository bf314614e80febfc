/*
 * Covers the step sequence view on its own and then inside the gate's editor. A pointer position
 * becomes a step from its x and a chance from its height, is written to the ChanceSequence, and
 * shows again as a bar when the view next paints. The last fired step and the cursor come from
 * elsewhere, the sequence's own record and the shared play head. Because that play head outlives a
 * test, the fixture moves it back to the start afterwards.
 */
#include "dsp/ChanceSequence.h"
#include "effects/InternalPluginFactory.h"
#include "effects/motion/chancegate/GaterProcessor.h"
#include "framework/EngineContext.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/chance/ChanceSequenceUI.h"
#include "ui/effect_editors/chancegate/GaterMachineUI.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/FakePlayHead.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/RepaintCounter.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
class ChanceEditors : public DataRootTest
{
protected:
    void TearDown() override { placeTransport (0.0); }

    // The fake head lives only for this call; its position is copied into the shared play head,
    // which the view reads for its cursor.
    static void placeTransport (double ppq)
    {
        FakePlayHead head (120.0, ppq);
        EngineContext::getShared()->playHead.copyPositionFrom (&head);
    }
};

// A snapshot by value, so that a later comparison shows a change in whichever step it happened.
std::vector<float> chancesOf (const ChanceSequence& s)
{
    std::vector<float> all;
    for (int i = 0; i < s.getNumSteps(); ++i)
        all.push_back (s.getChance (i));
    return all;
}

// A whole click without movement, released so that the next press starts afresh.
void press (juce::Component& c, juce::Point<float> at)
{
    c.mouseDown (mouseEvent (c, at));
    c.mouseUp (mouseEvent (c, at));
}
} // namespace

TEST_F (ChanceEditors, ThePointerSetsTheStepUnderItToItsHeight)
{
    ChanceSequence sequence;
    ChanceSequenceUI view (&sequence);
    // 16 steps over 160 pixels make 10 pixels a step, and at 100 pixels high one pixel is 0.01 of
    // chance.
    view.setSize (160, 100);

    // 160 / 10 would be step 16, one past the end, so the right edge has to be held to step 15.
    press (view, { 160.0f, 50.0f });
    EXPECT_FLOAT_EQ (sequence.getChance (15), 0.5f) << "the right edge is the last step";

    press (view, { 0.0f, 0.0f });
    EXPECT_FLOAT_EQ (sequence.getChance (0), 1.0f);

    // a drag above the view sets 1, below it 0
    view.mouseDown (mouseEvent (view, { 50.0f, 50.0f }));
    EXPECT_FLOAT_EQ (sequence.getChance (5), 0.5f);
    view.mouseDrag (mouseEvent (view, { 50.0f, -20.0f }, { 50.0f, 50.0f }));
    EXPECT_FLOAT_EQ (sequence.getChance (5), 1.0f);
    view.mouseDrag (mouseEvent (view, { 50.0f, 130.0f }, { 50.0f, 50.0f }));
    EXPECT_FLOAT_EQ (sequence.getChance (5), 0.0f);
    view.mouseUp (mouseEvent (view, { 50.0f, 130.0f }, { 50.0f, 50.0f }));

    // left or right of the view nothing changes
    const auto before = chancesOf (sequence);
    press (view, { -1.0f, 10.0f });
    press (view, { 161.0f, 10.0f });
    EXPECT_EQ (chancesOf (sequence), before);

    int step = -1;
    float chance = -1.0f;
    // 79 / 10 rounds down to step 7, and 25 pixels from the top leave 1 - 0.25 = 0.75.
    EXPECT_TRUE (view.stepAndChanceAt ({ 79.0f, 25.0f }, step, chance));
    EXPECT_EQ (step, 7);
    EXPECT_FLOAT_EQ (chance, 0.75f);
}

TEST_F (ChanceEditors, TheViewDrawsBarsTheFiredStepAndTheCursor)
{
    ChanceSequence sequence;
    ChanceSequenceUI view (&sequence);

    view.setSize (79, 100);
    EXPECT_TRUE (regionIs (render (view), view.getLocalBounds(), juce::Colours::black, 0)) << "too narrow: not even the frame";

    view.setSize (160, 100);

    // raising a step's chance raises its bar
    const auto low = view.getBarArea (3);
    const auto lowRender = render (view);
    sequence.setChance (3, 0.8f);
    const auto high = view.getBarArea (3);
    EXPECT_LT (high.getY(), low.getY());
    EXPECT_FLOAT_EQ (high.getBottom(), low.getBottom());
    const auto highRender = render (view);
    // Compares only the strip the bar has gained: trimming the old height off the bottom leaves
    // out what was painted in both pictures.
    EXPECT_TRUE (rendersDiffer (lowRender, highRender, high.withTrimmedBottom (low.getHeight()).toNearestInt()));

    // the bar of the last fired step takes the accent colour
    for (int s = 0; s < 16; ++s)
        sequence.setChance (s, 1.0f);
    const auto unfired = render (view);
    // A chance of 1 is certain to fire, and firing is what records the step as the last one. The
    // call therefore belongs between the two renders.
    ASSERT_TRUE (sequence.shouldTrigger (9));
    ASSERT_EQ (sequence.getLastFiredStep(), 9);
    const auto fired = render (view);

    const auto bar9 = view.getBarArea (9).toNearestInt();
    const auto centre = bar9.getCentre();
    EXPECT_TRUE (rendersDiffer (unfired, fired, bar9));
    // A bar that did not fire must stay the same to the pixel, or the accent colour would have
    // spread.
    EXPECT_TRUE (rendersEqual (unfired, fired, view.getBarArea (4).toNearestInt()));
    const auto accent = view.findColour (StyleSheet::accentColourId);
    const auto lit = fired.getPixelAt (centre.x, centre.y);
    EXPECT_NEAR (lit.getHue(), accent.getHue(), 0.03f);
    EXPECT_NEAR (lit.getSaturation(), accent.getSaturation(), 0.05f);
    // Bars are shaded down the view, from 0.85 of the colour's brightness at the top to 0.33 at
    // the bottom. At y = 50 the factor is 0.85 - 0.26 = 0.59, so hue and saturation can be
    // compared directly but brightness only after this scaling.
    const auto shade = accent.getBrightness() * (0.85f + (0.33f - 0.85f) * (float) centre.y / 100.0f);
    EXPECT_NEAR (lit.getBrightness(), shade, 0.05f);

    // half-way through a 4/4 bar
    placeTransport (6.0);
    // Position 6 is two beats into the second bar of four, and 2 / 4 of 160 is 80. Position 1
    // gives a quarter of the width, 40.
    EXPECT_EQ (view.getCursorX(), 80);
    placeTransport (1.0);
    EXPECT_EQ (view.getCursorX(), 40);
}

TEST_F (ChanceEditors, EveryTickRepaintsTheView)
{
    ChanceSequence sequence;
    ChanceSequenceUI view (&sequence);
    view.setSize (160, 100);
    auto& counter = RepaintCounter::install (view);

    view.timerCallback();
    view.timerCallback();
    // Whole repaints are counted, one per tick, because cursor and fired step can move without any
    // change in the sequence.
    EXPECT_EQ (counter.wholeCount, 2);
    EXPECT_TRUE (view.isOpaque());
}

TEST_F (ChanceEditors, TheGateOpensItsEditorWithTheSequenceOverTwoKnobs)
{
    auto processor = createInternalPlugin (GaterProcessor::id);
    ASSERT_NE (processor, nullptr);
    auto* gate = dynamic_cast<GaterProcessor*> (processor.get());
    ASSERT_NE (gate, nullptr);

    // Declared after the processor, so the editor is destroyed first, while the processor it shows
    // still exists.
    std::unique_ptr<juce::AudioProcessorEditor> frame (processor->createEditor());
    auto* ap = dynamic_cast<AP_Editor*> (frame.get());
    ASSERT_NE (ap, nullptr);
    auto* editor = dynamic_cast<GaterMachineUI*> (ap->getContent());
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getWidth(), 250);
    EXPECT_EQ (editor->getHeight(), 200);
    EXPECT_EQ (editor->getTooltip(), "Gater Machine\nA simple Gater effect, used to stutter short portions of the audio");
    ASSERT_EQ (editor->sliders.size(), gate->getNumParams());
    // Slider i must belong to parameter i, since the editor's sliders are looked up by the
    // processor's indices below.
    for (int i = 0; i < editor->sliders.size(); ++i)
        EXPECT_EQ (editor->sliders[i]->getMidiParam(), gate->getParam (i)) << i;

    // Extra width goes to the sequence alone; the two knobs keep their size and place.
    const struct
    {
        int width;
        juce::Rectangle<int> sequence, attack, release;
    } layouts[] = {
        { 250, { 0, 0, 250, 100 }, { 0, 105, 100, 100 }, { 100, 105, 100, 100 } },
        { 300, { 0, 0, 300, 100 }, { 0, 105, 100, 100 }, { 100, 105, 100, 100 } },
    };

    for (const auto& l : layouts)
    {
        editor->setSize (l.width, 200);
        EXPECT_EQ (editor->sequenceView.getBounds(), l.sequence) << l.width;
        EXPECT_EQ (editor->sliders[GaterProcessor::attackIndex]->getBounds(), l.attack) << l.width;
        EXPECT_EQ (editor->sliders[GaterProcessor::releaseIndex]->getBounds(), l.release) << l.width;
    }
    editor->setSize (250, 200);

    // a drag on "Attack" moves the gate's attack
    auto& attack = *editor->sliders[GaterProcessor::attackIndex];
    auto* attackParam = gate->getParam (GaterProcessor::attackIndex);
    EXPECT_EQ (attackParam->getName (100), "Attack");
    // Starts half-way, which leaves room for the upward drag to raise the value.
    attackParam->setNormalisedValue (0.5f, true, 0.0);
    const auto before = attackParam->getNormalisedValue();
    const juce::Point<float> centre (50.0f, 50.0f);
    attack.mouseDown (mouseEvent (attack, centre));
    attack.mouseDrag (mouseEvent (attack, centre.translated (0.0f, -60.0f), centre));
    attack.mouseUp (mouseEvent (attack, centre.translated (0.0f, -60.0f), centre));
    EXPECT_GT (attackParam->getNormalisedValue(), before);
}

TEST_F (ChanceEditors, DrawingInTheGatesUpperHalfSetsTheChancesItFiresBy)
{
    GaterProcessor gate;
    GaterMachineUI editor (&gate);
    auto& view = editor.sequenceView;

    const auto lowRender = render (editor);

    // step 3 drawn to the top, step 12 to nothing
    const auto x3 = (3.5f / 16.0f) * (float) view.getWidth();
    // Aims at the middle of the step, 3.5 / 16 of the width, so rounding at the border cannot pick
    // a neighbour.
    press (view, { x3, 0.0f });
    press (view, { (12.5f / 16.0f) * (float) view.getWidth(), (float) view.getHeight() });
    EXPECT_FLOAT_EQ (gate.chances.getChance (3), 1.0f);
    EXPECT_FLOAT_EQ (gate.chances.getChance (12), 0.0f);

    // Firing is a matter of chance, so one call could agree by luck. Twenty in a row tell 1 and 0
    // from values merely close to them.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_TRUE (gate.chances.shouldTrigger (3));
        EXPECT_FALSE (gate.chances.shouldTrigger (12));
    }

    const auto highRender = render (editor);
    // Leaves out the bottom 30 pixels, where the bar may already have stood before the drawing.
    const auto bar = view.getBarArea (3).toNearestInt().withTrimmedBottom (30);
    EXPECT_TRUE (rendersDiffer (lowRender, highRender, bar)) << "the taller bar shows";
}
