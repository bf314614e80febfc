/*
 * Checks the filter panel in its two layouts and in its two homes, the program's own editor frame
 * and the reverb's editor. Sliders are matched to the processor's parameters by index, and the
 * low-frequency graph to those of the processor's inner generator. Exact bounds pin the layout at
 * one size per mode. State loaded into the processor reaches the panel later through the message
 * loop, so that test pumps before it looks at names and selectors.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/motion/reverb/ReverbProcessor.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/filters/AutoFilterUI.h"
#include "ui/effect_editors/reverb/Reverb_Editor.h"

#include "support/MouseTestSupport.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

// The processor outlives the panels, which are locals of the tests, and is gone before the base
// fixture clears its data root.
class AutoFilterUITest : public DataRootTest
{
protected:
    AutoFilterProcessor filter;
};

TEST_F (AutoFilterUITest, TheProgramsEditorIsTheFullSizePanelWhoseChartDragsTheFilter)
{
    auto made = createInternalPlugin (AutoFilterProcessor::id);
    ASSERT_NE (made, nullptr);
    // The editor is declared after its processor and so is destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> editor (made->createEditor());
    auto* frame = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (frame, nullptr);
    auto* ui = dynamic_cast<AutoFilterUI*> (frame->getContent());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getWidth(), 500);
    EXPECT_EQ (ui->getHeight(), 312);
    EXPECT_EQ (ui->getName(), "tt filter control");

    auto& chart = *ui->chart;
    // A press and release at one point is enough to set both values: a quarter of the width gives
    // a frequency of 0.25 and half the height a resonance of 0.5.
    chart.mouseDown (mouseEvent (chart, { (float) chart.getWidth() / 4.0f, (float) chart.getHeight() / 2.0f }));
    chart.mouseUp (mouseEvent (chart, { (float) chart.getWidth() / 4.0f, (float) chart.getHeight() / 2.0f }));
    EXPECT_NEAR (made->getParam (AutoFilterProcessor::freqIndex)->getNormalisedValue(), 0.25f, 0.01f);
    EXPECT_NEAR (made->getParam (AutoFilterProcessor::resIndex)->getNormalisedValue(), 0.5f, 0.01f);
}

TEST_F (AutoFilterUITest, LayoutsAtFullSizeAndCompact)
{
    AutoFilterUI ui (&filter);
    ASSERT_EQ (ui.sliders.size(), 8);
    // Slider i controls parameter i, so the processor's index constants can also be used to pick
    // sliders below.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (ui.getSlider (i)->getMidiParam(), filter.getParam (i)) << i;
    EXPECT_EQ (ui.lfoGraph->freqParam, filter.lfo.getParam (WaveGenProcessor::freqIndex));
    EXPECT_EQ (ui.lfoGraph->ampParam, filter.lfo.getParam (WaveGenProcessor::ampIndex));
    EXPECT_TRUE (ui.chart->isTypeSelectorShown());
    EXPECT_TRUE (ui.lfoGraph->getSelector().isVisible()); // shown before any hover

    using R = juce::Rectangle<int>;
    ui.setSize (500, 312);
    EXPECT_EQ (ui.chart->getBounds(), R (15, 0, 313, 297));
    EXPECT_EQ (ui.lfoGraph->getBounds(), R (347, 0, 153, 104));

    // Bars are 15 px thick here. The column on the right starts at 332 and its graph is a third of
    // the height, 312 / 3 = 104. Warp and phase share 153 px, and halving that in whole pixels
    // gives 76 each with one left over.
    const std::pair<int, R> full[] = {
        { AutoFilterProcessor::resIndex, { 0, 0, 15, 297 } },
        { AutoFilterProcessor::freqIndex, { 15, 297, 313, 15 } },
        { AutoFilterProcessor::lfoAmpIndex, { 332, 0, 15, 104 } },
        { AutoFilterProcessor::lfoFreqIndex, { 347, 104, 153, 15 } },
        { AutoFilterProcessor::lfoWarpIndex, { 347, 119, 76, 15 } },
        { AutoFilterProcessor::lfoPhaseIndex, { 423, 119, 76, 15 } },
        { AutoFilterProcessor::mixIndex, { 332, 297, 168, 15 } },
    };
    for (const auto& [index, bounds] : full)
    {
        EXPECT_EQ (ui.getSlider (index)->getBounds(), bounds) << index;
        EXPECT_TRUE (ui.getSlider (index)->isVisible()) << index;
    }
    // The enabled parameter has a slider like the others, but it is given no place.
    EXPECT_FALSE (ui.getSlider (AutoFilterProcessor::enabledIndex)->isVisible());
    EXPECT_EQ (ui.getSlider (AutoFilterProcessor::lfoAmpIndex)->getName(), "LFO %");

    // The mode is switched before the size, so the resize lays the panel out with the compact
    // rules.
    ui.setCompactLayout (true);
    ui.setSize (400, 200);
    EXPECT_EQ (ui.chart->getBounds(), R (13, 0, 387, 136));
    EXPECT_EQ (ui.lfoGraph->getBounds(), R (13, 150, 387, 37));

    // Bars shrink to 13 px and the generator moves below the chart. The lower row splits the
    // remaining 387 px into two of 193, so warp begins at 13 + 193 = 206.
    const std::pair<int, R> compact[] = {
        { AutoFilterProcessor::freqIndex, { 13, 136, 387, 13 } },
        { AutoFilterProcessor::resIndex, { 0, 0, 13, 136 } },
        { AutoFilterProcessor::lfoAmpIndex, { 0, 150, 13, 37 } },
        { AutoFilterProcessor::lfoFreqIndex, { 13, 187, 193, 13 } },
        { AutoFilterProcessor::lfoWarpIndex, { 206, 187, 193, 13 } },
    };
    for (const auto& [index, bounds] : compact)
    {
        // a bar under 14 pixels grows to 14 itself, as every slider of the toolkit does
        EXPECT_EQ (ui.getSlider (index)->getBounds(), bounds.withHeight (juce::jmax (14, bounds.getHeight()))) << index;
        EXPECT_TRUE (ui.getSlider (index)->isVisible()) << index;
    }
    // A slider left out of the compact layout has to be hidden, or it would stay visible at its
    // full-size place.
    for (const int unplaced : { AutoFilterProcessor::enabledIndex, AutoFilterProcessor::mixIndex, AutoFilterProcessor::lfoPhaseIndex })
        EXPECT_FALSE (ui.getSlider (unplaced)->isVisible()) << unplaced;
    EXPECT_EQ (ui.getSlider (AutoFilterProcessor::lfoAmpIndex)->getName(), "%");
    EXPECT_EQ (ui.getSlider (AutoFilterProcessor::lfoFreqIndex)->getName(), "Freq");

    // a refresh keeps the compact names
    ui.refresh();
    EXPECT_EQ (ui.getSlider (AutoFilterProcessor::lfoAmpIndex)->getName(), "%");
}

TEST_F (AutoFilterUITest, APresetLoadBringsTheNamesAndTheWaveAlong)
{
    AutoFilterUI ui (&filter);
    ui.setSize (500, 312);
    auto& chooser = ui.lfoGraph->getSelector();
    EXPECT_EQ (chooser.getSelectedIndex(), filter.lfo.oscillator.getWaveType());

    // A second processor supplies the state, so the panel can learn of the new values only through
    // the load.
    AutoFilterProcessor other;
    other.lfo.oscillator.setWaveType (WaveOscillator::square);
    other.setFilterType (5);
    juce::MemoryBlock state;
    other.getStateInformation (state);

    filter.setStateInformation (state.getData(), (int) state.getSize());
    // The wave type arrives some time after the state is set. The extra pumping below lets the
    // panel catch up with the processor.
    ASSERT_TRUE (pumpUntil ([&] { return filter.lfo.oscillator.getWaveType() == WaveOscillator::square; }, 3000));
    pumpMessages (100);

    EXPECT_EQ (chooser.getSelectedIndex(), (int) WaveOscillator::square);
    // The selector's position is not the type number: filter type 5 is shown at index 3.
    EXPECT_EQ (ui.chart->getTypeSelector().getSelectedIndex(), 3);
    // In the full layout the sliders carry the parameters' own names, here asked for with up to
    // 100 characters.
    for (int i = 0; i < ui.sliders.size(); ++i)
        EXPECT_EQ (ui.getSlider (i)->getName(), filter.getParam (i)->getName (100)) << i;
}

TEST_F (AutoFilterUITest, InsideTheReverbsEditorThePanelIsCompact)
{
    ReverbProcessor reverb;
    std::unique_ptr<juce::Component> ui (reverb.createUI());
    auto* editor = dynamic_cast<Reverb_Editor*> (ui.get());
    ASSERT_NE (editor, nullptr);
    auto* panel = dynamic_cast<AutoFilterUI*> (editor->filterEditor.get());
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->isCompactLayout());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (204, 0, 168, 200));
    // The same compact rules at another width: 168 - 13 = 155, while the height of 200 again gives
    // a chart 136 px high.
    EXPECT_EQ (panel->chart->getBounds(), juce::Rectangle<int> (13, 0, 155, 136));
}
