/*
 * Checks that the delay editor lays out its sliders and two filter charts as designed and ties
 * them to the right tap. The tests build the editor on the fixture's processor and turn a tap and
 * a tap parameter into a flat index, which finds both the parameter and its slider. Data is
 * followed both ways: a press on a chart must reach the processor's parameters, and a parameter
 * change must reach the rendered chart. The first test goes through the plugin registry instead of
 * the fixture's processor.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/motion/delay/DelayProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/delay/DelayUI.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/EditorTestSupport.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
using Box = juce::Rectangle<int>;
using P = DelayProcessor;

class DelayUITest : public DataRootTest
{
protected:
    DelayProcessor delay;
};
} // namespace

TEST_F (DelayUITest, TheRegistryGivesTheEditorAtItsSizeWithASliderPerParameter)
{
    expectRegisteredEditor<DelayUI> (DelayProcessor::id, Box (0, 0, 550, 250));
}

TEST_F (DelayUITest, EachTapHasItsBarsAroundItsChartAndTheFadersStandOnTheRight)
{
    DelayUI ui (&delay);
    ASSERT_EQ (ui.charts.size(), 2);

    for (int tap = 0; tap < 2; ++tap)
    {
        SCOPED_TRACE (tap);
        const int x0 = 250 * tap;
        const auto at = [tap] (P::TapParam p) { return P::indexOf (tap, p); };
        // Each tap owns a strip 250 wide, with two bars of 125 to a row. The upper rows end at y
        // 40, the chart fills 40 to 210, and the lower rows end at 250, the editor's full height.
        const std::pair<int, Box> bars[] = {
            { at (P::gainParam), { x0, 0, 125, 20 } },
            { at (P::feedbackParam), { x0 + 125, 0, 125, 20 } },
            { at (P::panParam), { x0, 20, 125, 20 } },
            { at (P::timeParam), { x0 + 125, 20, 125, 20 } },
            { at (P::sweepParam), { x0, 210, 125, 20 } },
            { at (P::resParam), { x0 + 125, 210, 125, 20 } },
            { at (P::lfoRateParam), { x0, 230, 125, 20 } },
            { at (P::lfoAmountParam), { x0 + 125, 230, 125, 20 } },
        };
        for (const auto& [index, bounds] : bars)
        {
            EXPECT_EQ (ui.getSlider (index)->getBounds(), bounds) << ui.getSlider (index)->getName();
            EXPECT_TRUE (ui.getSlider (index)->isVisible()) << index;
        }
        EXPECT_EQ (ui.getSlider (at (P::sweepParam))->getName(), "Freq " + juce::String (tap + 1));
        EXPECT_EQ (ui.getSlider (at (P::lfoRateParam))->getName(), "LFO F " + juce::String (tap + 1));

        auto& chart = *ui.charts[tap];
        EXPECT_EQ (chart.getBounds(), Box (x0, 40, 250, 170));
        EXPECT_TRUE (chart.isTypeSelectorShown());
        // Addresses are compared here, so a chart working on another tap with equal values would
        // still fail.
        EXPECT_EQ (chart.processor, &delay.getTap (tap));
        EXPECT_EQ (chart.xParam, delay.getTap (tap).getParam (AutoFilterProcessor::freqIndex));
        EXPECT_EQ (chart.yParam, delay.getTap (tap).getParam (AutoFilterProcessor::resIndex));
    }

    // The faders adjoin: 505 + 20 = 525, and the second ends at 545, inside the editor's width of
    // 550.
    EXPECT_EQ (ui.getSlider (P::dryIndex)->getBounds(), Box (505, 31, 20, 187));
    EXPECT_EQ (ui.getSlider (P::wetIndex)->getBounds(), Box (525, 31, 20, 187));
    EXPECT_EQ (ui.getSlider (P::dryIndex)->getName(), "Dry");
    EXPECT_EQ (ui.getSlider (P::wetIndex)->getName(), "Wet");
    for (const int hidden : { 0, 6, 15 })
        EXPECT_FALSE (ui.getSlider (hidden)->isVisible()) << hidden;

    // a change message lays the editor out again, as it was
    ui.changeListenerCallback (nullptr);
    // Tap 1 starts at 250 * 1, so these are the bounds the loop above expected for its chart.
    EXPECT_EQ (ui.charts[1]->getBounds(), Box (250, 40, 250, 170));
}

TEST_F (DelayUITest, EachChartDragsItsOwnTapsFilter)
{
    DelayUI ui (&delay);
    auto* cutoff1 = delay.getParam (P::indexOf (0, P::sweepParam));
    auto* cutoff2 = delay.getParam (P::indexOf (1, P::sweepParam));
    auto* res2 = delay.getParam (P::indexOf (1, P::resParam));
    const auto before1 = cutoff1->getNormalisedValue();

    auto& chart = *ui.charts[1];
    // On a chart of 250 by 170 this point gives 200 / 250 = 0.8 across and, counted from the
    // bottom, (170 - 34) / 170 = 0.8 up.
    const juce::Point<float> at (200.0f, 34.0f);
    chart.mouseDown (mouseEvent (chart, at));
    chart.mouseUp (mouseEvent (chart, at));
    EXPECT_NEAR (cutoff2->getNormalisedValue(), 0.8f, 0.01f) << "\"Freq 2\" follows the second chart";
    EXPECT_NEAR (res2->getNormalisedValue(), 0.8f, 0.01f);
    EXPECT_EQ (cutoff1->getNormalisedValue(), before1);
}

TEST_F (DelayUITest, RenderedMovingFreqOneRedrawsOnlyTheFirstChart)
{
    StyleSheet::getOrCreate();
    delay.prepareToPlay (48000.0, 512);
    DelayUI ui (&delay);
    auto* cutoff1 = delay.getParam (P::indexOf (0, P::sweepParam));

    cutoff1->setNormalisedValue (0.2f, true, 0.0);
    // Messages run before each render so that the change can reach the editor; otherwise both
    // pictures might show the same curve.
    pumpMessages (20);
    const auto low = render (ui);
    cutoff1->setNormalisedValue (0.7f, true, 0.0);
    pumpMessages (20);
    const auto high = render (ui);

    // The comparison stays inside the chart bounds. The slider of the moved parameter starts at y
    // 210, just below them, so its own redraw can't decide the result.
    EXPECT_TRUE (rendersDiffer (low, high, ui.charts[0]->getBounds()));
    EXPECT_TRUE (rendersEqual (low, high, ui.charts[1]->getBounds()));
}
