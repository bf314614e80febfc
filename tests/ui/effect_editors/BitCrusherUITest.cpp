/*
 * Checks the bit crusher's editor from construction to pixels: its size and layout, the parameters
 * behind its controls, and how values travel between view and processor. The fixture owns the
 * processor and the tests build a BitCrusherUI on it, so state set on the processor beforehand is
 * what the editor has to pick up. Mouse input is read back from the parameters, while a change
 * made on the processor reaches the noise switch only with the processor's change message.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/tone/bitcrusher/BitCrusherProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/bitcrusher/BitCrusherUI.h"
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
using P = BitCrusherProcessor;

// Turns one of AutoFilterProcessor's own indices into the crusher's, where the filter's parameters
// sit in one block from firstFilterIndex on.
constexpr int filterIndex (int autoFilterIndex) { return P::firstFilterIndex + autoFilterIndex; }

class BitCrusherUITest : public DataRootTest
{
protected:
    BitCrusherProcessor crusher;
};
} // namespace

TEST_F (BitCrusherUITest, TheRegistryGivesTheEditorAtItsSizeWithASliderPerParameter)
{
    expectRegisteredEditor<BitCrusherUI> (BitCrusherProcessor::id, Box (0, 0, 450, 250));
}

TEST_F (BitCrusherUITest, LaysOutGoniometerChartAndWaveGraphWithTheirBars)
{
    // Set before the editor exists, so the selected index checked further down can only come from
    // reading the oscillator.
    crusher.filter.lfo.oscillator.setWaveType (WaveOscillator::fallingSaw);
    BitCrusherUI ui (&crusher);

    // Bounds are in the editor's own 450 by 250 space. The slider bars hug the view they belong
    // to: the goniometer covers x 93 to 328, with "Spread" ending at 93 on its left and "Noise"
    // starting at its bottom edge, 235.
    const std::pair<juce::Component*, Box> parts[] = {
        { ui.getSlider (P::bitsIndex), { 0, 20, 83, 83 } },
        { ui.getSlider (P::rateReductionIndex), { 0, 145, 83, 83 } },
        { &ui.goniometer, { 93, 0, 235, 235 } },
        { ui.getSlider (P::spreadIndex), { 78, 0, 15, 235 } },
        { ui.getSlider (P::noiseIndex), { 93, 235, 235, 15 } },
        { &ui.noiseSwitch, { 380, 0, 40, 25 } },
        { ui.chart.get(), { 353, 27, 67, 135 } },
        { ui.getSlider (filterIndex (AutoFilterProcessor::resIndex)), { 338, 27, 15, 135 } },
        { ui.getSlider (filterIndex (AutoFilterProcessor::freqIndex)), { 353, 162, 67, 15 } },
        { ui.waveGraph.get(), { 353, 181, 67, 54 } },
        { ui.getSlider (filterIndex (AutoFilterProcessor::lfoAmpIndex)), { 338, 181, 15, 54 } },
        { ui.getSlider (filterIndex (AutoFilterProcessor::lfoFreqIndex)), { 353, 235, 22, 15 } },
        { ui.getSlider (filterIndex (AutoFilterProcessor::lfoWarpIndex)), { 375, 235, 22, 15 } },
        { ui.getSlider (filterIndex (AutoFilterProcessor::lfoPhaseIndex)), { 397, 235, 22, 15 } },
        { ui.getSlider (P::mixIndex), { 430, 0, 20, 235 } },
    };
    for (const auto& [part, bounds] : parts)
    {
        // An assertion rather than an expectation, because the next lines dereference the pointer.
        ASSERT_NE (part, nullptr);
        EXPECT_EQ (part->getBounds(), bounds) << part->getName();
        EXPECT_TRUE (part->isVisible()) << part->getName();
    }
    for (const int hidden : { 0, 5, 6, 7 })
        EXPECT_FALSE (ui.getSlider (hidden)->isVisible()) << hidden;

    const std::pair<int, const char*> labels[] = {
        { 4, "Rate Redux" },
        { 8, "Freq" },
        { 9, "Res" },
        { 10, "Freq" },
        { 11, "%" },
        { 12, "Skew" },
        { 13, "Phase" },
        { 3, "Bits" },
    };
    for (const auto& [index, text] : labels)
    {
        ASSERT_NE (ui.getSlider (index)->getNameLabel(), nullptr) << index;
        EXPECT_EQ (ui.getSlider (index)->getNameLabel()->getNameText(), text) << index;
    }
    // The label under the slider is shortened to "Freq" for display only; the host must go on
    // seeing the full name.
    EXPECT_EQ (crusher.getParam (filterIndex (AutoFilterProcessor::freqIndex))->getName (100), "Filter Freq") << "no parameter is renamed";

    // the chart shows the noise filter with its chooser; the graph the filter's LFO, chooser shown
    EXPECT_EQ (ui.chart->processor, &crusher.filter);
    EXPECT_TRUE (ui.chart->isTypeSelectorShown());
    EXPECT_EQ (ui.waveGraph->getSource(), &crusher.filter.lfo.oscillator);
    EXPECT_EQ (ui.waveGraph->freqParam, crusher.filter.lfo.getParam (WaveGenProcessor::freqIndex));
    EXPECT_EQ (ui.waveGraph->ampParam, crusher.filter.lfo.getParam (WaveGenProcessor::ampIndex));
    EXPECT_TRUE (ui.waveGraph->getSelector().isVisible());
    EXPECT_EQ (ui.waveGraph->getSelector().getSelectedIndex(), (int) WaveOscillator::fallingSaw);

    // the goniometer drags "Noise" across and "Spread" up
    auto& scope = ui.goniometer;
    scope.mouseDown (mouseEvent (scope, { 0.0f, 0.0f }));
    // The drag runs from the top left corner to 20 pixels beyond the bottom right one, so both
    // values must stop at their limits. Since y grows downwards, the far corner means full noise
    // and no spread.
    scope.mouseDrag (mouseEvent (scope, { (float) scope.getWidth() + 20.0f, (float) scope.getHeight() + 20.0f }, { 0.0f, 0.0f }));
    scope.mouseUp (mouseEvent (scope, { (float) scope.getWidth() + 20.0f, (float) scope.getHeight() + 20.0f }, { 0.0f, 0.0f }));
    EXPECT_NEAR (crusher.getParam (P::noiseIndex)->getNormalisedValue(), 1.0f, 1.0e-4f);
    EXPECT_NEAR (crusher.getParam (P::spreadIndex)->getNormalisedValue(), 0.0f, 1.0e-4f);
}

TEST_F (BitCrusherUITest, TheNoiseSwitchWritesAndFollowsNoiseMode)
{
    StyleSheet::getOrCreate();
    BitCrusherUI ui (&crusher);
    auto* mode = crusher.getParam (P::noiseModeIndex);
    ASSERT_EQ (mode->getValueInUnits(), 1.0f);
    EXPECT_TRUE (ui.noiseSwitch.getToggleState());
    EXPECT_EQ (ui.noiseSwitch.getName(), "noise");
    EXPECT_FALSE (ui.noiseSwitch.getWantsKeyboardFocus());
    EXPECT_EQ (ui.noiseSwitch.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff000000));

    const auto on = render (ui);
    // PeerMouse sends its events through a native window, so the editor has to be on the desktop
    // before the first click.
    OnDesktop shown (ui);
    PeerMouse mouse (ui);
    mouse.clickAt (ui.noiseSwitch.getBounds().getCentre().toFloat());
    EXPECT_EQ (mode->getValueInUnits(), 0.0f);
    EXPECT_FALSE (ui.noiseSwitch.getToggleState());
    // The first picture was taken with no pointer over the switch. Leaving before the second keeps
    // a hover highlight from passing as the difference between on and off.
    mouse.leave();
    const auto off = render (ui);
    EXPECT_TRUE (rendersDiffer (on, off, { 380, 0, 40, 25 }));

    mouse.clickAt (ui.noiseSwitch.getBounds().getCentre().toFloat());
    EXPECT_EQ (mode->getValueInUnits(), 1.0f);

    // a preset's value shows at the processor's next change message
    mode->setValueInUnits (0.0f);
    // Still the old state: the switch does not watch the parameter itself, so the new value waits
    // for the message sent next.
    EXPECT_TRUE (ui.noiseSwitch.getToggleState());
    crusher.sendSynchronousChangeMessage();
    EXPECT_FALSE (ui.noiseSwitch.getToggleState());
    EXPECT_EQ (mode->getValueInUnits(), 0.0f) << "following the value writes nothing back";
}

TEST_F (BitCrusherUITest, TheNoiseModeBarShowsOnlyOnceTheChartLeavesRoomForIt)
{
    StyleSheet::getOrCreate();
    BitCrusherUI ui (&crusher);
    juce::Component holder;
    holder.addAndMakeVisible (ui);

    holder.setSize (450, 250);
    // Rendering through the bare holder leaves pixels the editor does not paint transparent, which
    // is how an absent bar can be told from a painted background.
    const auto narrow = render (holder);
    // nothing paints the holder, and the editor leaves the place of the bar empty
    EXPECT_TRUE (regionIs (narrow, { 353, 0, 27, 25 }, juce::Colour(), 0));

    ui.setSize (473, 250);
    holder.setSize (473, 250);
    // The extra 23 pixels of width go to the chart, 67 + 23 = 90. With the 40 pixel switch at its
    // right end, 50 are left for the bar, against 27 at the normal size.
    ASSERT_EQ (ui.chart->getWidth(), 90);
    const auto wide = render (holder);
    const auto fill = ui.findColour (10001);
    // the bar's top and bottom rows, above and below its text, are the heading colour
    EXPECT_TRUE (regionIs (wide, { 353, 0, 50, 3 }, fill));
    EXPECT_TRUE (regionIs (wide, { 353, 22, 50, 3 }, fill));
    EXPECT_TRUE (hasInk (wide, { 353, 5, 50, 15 }, fill)) << "the bar shows its text";
}
