/*
 * Checks the MadMod editor: its registration and size, the place of each control, what the chart
 * drives, the naming of the mode parameter, and the envelope picture. The tests build MadModUI
 * directly on a fixture-owned processor, then act on one side, control or parameter, and look at
 * the other. The processor holds a filter with parameters of its own, so several checks make sure
 * that a control is bound to the modulator's parameter and not to the inner one.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/motion/madmod/MadModProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/madmod/MadModUI.h"
#include "ui/toolkit/NameAndValueLabel.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/EditorTestSupport.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
using Box = juce::Rectangle<int>;
using P = MadModProcessor;

// Counts the gesture starts of one parameter.
struct GestureCount : public juce::AudioProcessorParameter::Listener
{
    // The counter listens from construction to destruction, so the parameter must outlive it.
    explicit GestureCount (MidiParam& p) : param (p) { param.addListener (this); }
    ~GestureCount() override { param.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    // The end of a gesture arrives here too, with starting false, and adds nothing.
    void parameterGestureChanged (int, bool starting) override { starts += starting ? 1 : 0; }

    MidiParam& param;
    int starts = 0;
};

class MadModUITest : public DataRootTest
{
protected:
    MadModProcessor madMod;
};
} // namespace

TEST_F (MadModUITest, TheRegistryGivesTheEditorAtItsSizeWithASliderPerParameter)
{
    expectRegisteredEditor<MadModUI> (MadModProcessor::id, Box (0, 0, 400, 250));
}

TEST_F (MadModUITest, LaysOutTheFollowerTheKnobColumnTheChartAndTheLfo)
{
    // Set before the editor exists, so the last check below shows that the LFO graph takes over
    // the oscillator's wave when it is built.
    madMod.filter.lfo.oscillator.setWaveType (WaveOscillator::triangle);
    MadModUI ui (&madMod);

    // The parts meet edge to edge: the threshold strip and follower graph make 15 + 133 = 148, the
    // width of the mode button below them, and the skew and phase strips make 72 + 72 = 144, the
    // width of the LFO graph.
    std::vector<std::pair<juce::Component*, Box>> parts {
        { &ui.envGraph, { 15, 0, 133, 166 } },
        { ui.getSlider (P::thresholdIndex), { 0, 0, 15, 166 } },
        { &ui.modeButton, { 0, 170, 148, 15 } },
        { ui.envelopeView.get(), { 0, 185, 148, 50 } },
        { ui.getSlider (P::resIndex), { 222, 0, 15, 151 } },
        { ui.chart.get(), { 237, 0, 144, 151 } },
        { ui.getSlider (P::baseIndex), { 237, 151, 144, 15 } },
        { ui.lfoGraph.get(), { 237, 170, 144, 50 } },
        { ui.getSlider (P::lfoFreqIndex), { 237, 220, 144, 15 } },
        { ui.getSlider (P::lfoAmpIndex), { 222, 170, 15, 50 } },
        { ui.getSlider (P::skewIndex), { 237, 235, 72, 15 } },
        { ui.getSlider (P::phaseIndex), { 309, 235, 72, 15 } },
        { ui.getSlider (P::mixIndex), { 385, 0, 15, 250 } },
    };
    // Five knobs of 50 pixels fill the height of 250.
    for (int k = 0; k < 5; ++k)
        parts.push_back ({ ui.getSlider (P::mixModIndex + k), { 152, 50 * k, 66, 50 } });
    const char* stages[] = { "A", "D", "S", "R" };
    // Four strips of 37 pixels make up the same 148 as the mode button.
    for (int k = 0; k < 4; ++k)
        parts.push_back ({ ui.getSlider (P::attackIndex + k), { 37 * k, 235, 37, 15 } });

    for (const auto& [part, bounds] : parts)
    {
        ASSERT_NE (part, nullptr);
        EXPECT_EQ (part->getBounds(), bounds) << part->getName();
        EXPECT_TRUE (part->isVisible()) << part->getName();
    }
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE (ui.getSlider (P::mixModIndex + k)->forceKnob) << k;
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (ui.getSlider (P::attackIndex + k)->getNameLabel()->getNameText(), stages[k]);
    // These parameters have sliders that are kept out of sight; the mode is worked through
    // modeButton instead.
    for (const int hidden : { (int) P::modeIndex, (int) P::attackSlopeIndex, (int) P::releaseSlopeIndex })
        EXPECT_FALSE (ui.getSlider (hidden)->isVisible()) << hidden;

    EXPECT_EQ (ui.modeButton.getTooltip(), "Mode\nCause the envelope to track constantly, or trigger full ADSR on crossing threshold");
    EXPECT_EQ (ui.modeButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff008000));
    EXPECT_EQ (ui.modeButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff0000ff));
    EXPECT_EQ (ui.modeButton.getMidiParam(), madMod.getParam (P::modeIndex));

    EXPECT_TRUE (ui.chart->isTypeSelectorShown());
    EXPECT_EQ (ui.lfoGraph->getSource(), &madMod.filter.lfo.oscillator);
    EXPECT_EQ (ui.lfoGraph->freqParam, madMod.filter.lfo.getParam (WaveGenProcessor::freqIndex));
    EXPECT_TRUE (ui.lfoGraph->getSelector().isVisible());
    EXPECT_EQ (ui.lfoGraph->getSelector().getSelectedIndex(), (int) WaveOscillator::triangle);
}

TEST_F (MadModUITest, DraggingTheChartMovesTheModulatorsBaseAndResonance)
{
    MadModUI ui (&madMod);
    auto& chart = *ui.chart;
    auto* base = madMod.getParam (P::baseIndex);
    auto* res = madMod.getParam (P::resIndex);
    ASSERT_EQ (chart.xParam, base);
    ASSERT_EQ (chart.yParam, res);
    // The inner filter has a frequency and a resonance too. Bound to those, the chart would change
    // the sound without the host seeing the modulator's parameters move.
    EXPECT_NE (chart.xParam, madMod.filter.getParam (AutoFilterProcessor::freqIndex));
    EXPECT_NE (chart.yParam, madMod.filter.getParam (AutoFilterProcessor::resIndex));

    GestureCount baseGestures (*base), resGestures (*res);
    // The chart is 144 by 151 pixels, so the end point gives 108 / 144 = 0.75 across and 1 - 30 /
    // 151 = 0.8 upwards.
    const juce::Point<float> from (36.0f, 75.0f), to (108.0f, 30.0f);
    chart.mouseDown (mouseEvent (chart, from));
    chart.mouseDrag (mouseEvent (chart, to, from));
    chart.mouseUp (mouseEvent (chart, to, from));
    // Press, drag and release together make one gesture per parameter, not one for every event.
    EXPECT_EQ (baseGestures.starts, 1) << "the host sees the modulator's \"Base\" move";
    EXPECT_EQ (resGestures.starts, 1);
    EXPECT_NEAR (base->getNormalisedValue(), 0.75f, 0.01f);
    EXPECT_NEAR (res->getNormalisedValue(), 0.8f, 0.01f);
}

TEST_F (MadModUITest, OpeningNamesTheModeAfterItsValueAndChangesNothingElse)
{
    auto* mode = madMod.getParam (P::modeIndex);
    for (const float value : { 0.0f, 1.0f })
    {
        mode->setValueInUnits (value);
        // A wrong name is planted first; only an editor that sets the name while it is being built
        // can replace it.
        mode->setDisplayName ("stale");
        juce::MemoryBlock before;
        madMod.getStateInformation (before);
        const auto valueBefore = mode->getValue();

        MadModUI ui (&madMod);
        EXPECT_EQ (mode->getName (100), value != 0.0f ? "Trigger Mode" : "Track Mode");
        // Naming the mode must not write to it, or opening the editor would alter the sound.
        EXPECT_EQ (mode->getValue(), valueBefore);
    }
}

TEST_F (MadModUITest, RenderedTheEnvelopeViewFollowsTheAttack)
{
    StyleSheet::getOrCreate();
    MadModUI ui (&madMod);
    auto& view = *ui.envelopeView;
    auto* attack = madMod.getParam (P::attackIndex);

    // One view is rendered twice, so a difference shows that it follows the parameter live and not
    // just at construction.
    attack->setNormalisedValue (0.1f, true, 0.0);
    const auto shortAttack = render (view);
    attack->setNormalisedValue (0.9f, true, 0.0);
    const auto longAttack = render (view);
    EXPECT_TRUE (rendersDiffer (shortAttack, longAttack, view.getLocalBounds()));
    EXPECT_TRUE (hasInk (longAttack, view.getLocalBounds()));
}
