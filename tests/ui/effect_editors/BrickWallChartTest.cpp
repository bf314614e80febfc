/*
 * Tests the filter chart at three levels: the static functions that turn a filter's response into
 * points and place them in the view, the painting and timer, and the interaction by mouse and icon
 * selector. Types flow both ways, from a picked icon to the processor and from the processor's
 * broadcast back to the icon, and the second way must not apply the type again. Those broadcasts
 * arrive asynchronously, so the tests pump messages before they look. Presses write cutoff and
 * resonance inside host gestures that have to be closed again.
 */
#include "dsp/filters/FilterFactory.h"
#include "effects/tone/autofilter/AutoFilterProcessor.h"
#include "ui/effect_editors/filters/BrickWallChart.h"

#include "support/FakePlayHead.h"
#include "support/FilterEffectTestSupport.h"
#include "support/MouseTestSupport.h"
#include "support/RecordingFilter.h"
#include "support/RenderTestSupport.h"
#include "support/RepaintCounter.h"
#include "support/TempDataRoot.h"

#include <cmath>
#include <limits>

using namespace rivetta::test;

namespace
{
// Counts the types a chart hands to its processor.
struct CountingChart : public BrickWallChart
{
    using BrickWallChart::BrickWallChart;

    // Records the call and then forwards it, so the chart under test still changes its processor
    // as it normally would.
    void applyFilterType (int type) override
    {
        applied.push_back (type);
        BrickWallChart::applyFilterType (type);
    }

    // In order of arrival, repeats included, which lets a test tell one application from two.
    std::vector<int> applied;
};

// Reads the gesture flag from the parameter's value object, where a press in the chart sets it and
// a release clears it.
bool inGesture (MidiParam& p)
{
    return (bool) p.getValueObject()->getGestureValue().getValue();
}

// Starts a sub-path at each point without joining them. That is enough here, because only the
// bounds of the path are used.
juce::Path pathOf (const std::vector<juce::Point<float>>& points)
{
    juce::Path path;
    for (const auto& p : points)
        path.startNewSubPath (p);
    return path;
}
} // namespace

class BrickWallChartTest : public DataRootTest
{
protected:
    void prepare (double rate = 44100.0) { prepareEffect (filter, head, rate); }

    FakePlayHead head;
    AutoFilterProcessor filter;
};

TEST_F (BrickWallChartTest, EachIconPicksItsTypeOnceAndTheProcessorsTypeShowsAsItsIcon)
{
    // Filter types in the order of their icons. Types 3 and 9 have no icon, so position and type
    // drift apart: icon 2 stands for type 4.
    const int types[] = { 1, 2, 4, 5, 6, 7, 8 };

    for (int index = 0; index < 7; ++index)
    {
        // Starting from the following icon's type makes the pick a real change; for the last
        // index, 6, the modulo wraps round to type 1.
        filter.setFilterType (types[(index + 1) % 7]); // not the one picked
        CountingChart chart (&filter);
        chart.setSize (300, 200);
        chart.showTypeSelector();
        // Gives a late broadcast from the selector time to arrive, so a type applied merely by
        // showing it would be caught.
        pumpMessages (20);
        ASSERT_TRUE (chart.applied.empty()) << "showing the type applied one";

        // Menu results count from 1, as JUCE returns 0 for a menu that was dismissed.
        chart.getTypeSelector().handleMenuResult (index + 1);
        pumpMessages (100); // the pick's broadcast, then the processor's

        EXPECT_EQ (filter.getFilterType(), types[index]) << index;
        // Comparing the whole list also proves that the processor's own broadcast, which comes
        // back to the chart after the pick, did not apply the type a second time.
        EXPECT_EQ (chart.applied, std::vector<int> { types[index] }) << index;
        EXPECT_EQ (chart.getTypeSelector().getSelectedIndex(), index) << index;
    }

    filter.setFilterType (4);
    CountingChart chart (&filter);
    chart.showTypeSelector();
    EXPECT_EQ (chart.getTypeSelector().getSelectedIndex(), 2);

    // a type set elsewhere shows without being applied again
    filter.setFilterType (7);
    pumpMessages (100);
    EXPECT_EQ (chart.getTypeSelector().getSelectedIndex(), 5);
    EXPECT_TRUE (chart.applied.empty());
}

TEST_F (BrickWallChartTest, TypesWithoutAnIconShowNoneAndStayAsTheyAre)
{
    for (const int type : { 3, 9 })
    {
        filter.setFilterType (type);
        CountingChart chart (&filter);
        chart.setSize (300, 200);
        chart.showTypeSelector();
        pumpMessages (300);

        const auto index = chart.getTypeSelector().getSelectedIndex();
        // Either form of "no icon" will do, a negative index or one past the last icon. What
        // matters is that no real icon is selected.
        EXPECT_TRUE (index < 0 || index >= chart.getTypeSelector().getNumIcons()) << type;
        EXPECT_EQ (filter.getFilterType(), type);
        EXPECT_TRUE (chart.applied.empty()) << type;
    }
}

TEST_F (BrickWallChartTest, TheCurveHasAColumnPerPixelLessSixAndTwoRangePoints)
{
    const auto& range = filter.getParam (AutoFilterProcessor::freqIndex)->getNormalisableRange();

    // too narrow for a column: only the range points
    RecordingFilter flat (1.0);
    // The curve has width minus 6 columns, so a width of 6 leaves none and the filter is not asked
    // for a response.
    const auto narrow = BrickWallChart::computeResponsePoints (&flat, range, 44100.0, 6);
    ASSERT_EQ (narrow.size(), 2u);
    // The two range points pin the vertical extent to 0.5 and 1.5 whatever the response does, so a
    // flat curve still has a height to scale by.
    EXPECT_EQ (narrow[0], juce::Point<float> (1.0f, 0.5f));
    EXPECT_EQ (narrow[1], juce::Point<float> (1.0f, 1.5f));
    EXPECT_TRUE (flat.asked.empty());

    // a flat response of 1 lies halfway up
    const int w = 206, h = 150;
    // 206 - 6 = 200 columns, followed by the 2 range points.
    const auto points = BrickWallChart::computeResponsePoints (&flat, range, 44100.0, w);
    ASSERT_EQ (points.size(), 202u);
    ASSERT_EQ (flat.asked.size(), 200u);
    // The filter is asked in fractions of the sample rate. Column i stands at i / 200 of the
    // cutoff range, so column 100 is its middle and the last, at 199 / 200, stays just short of 20
    // kHz.
    EXPECT_NEAR (flat.asked.front(), 20.0 / 44100.0, 1.0e-6);
    EXPECT_NEAR (flat.asked[100], range.convertFrom0to1 (0.5f) / 44100.0, 1.0e-6); // on the cutoff's own scale
    EXPECT_LT (flat.asked.back(), 20000.0 / 44100.0);

    // The transform fits the path's bounds into the view with a margin of 4 pixels. A response of
    // 1 is midway between 0.5 and 1.5 and so lands at h / 2 = 75.
    const auto transform = BrickWallChart::getCurveTransform (pathOf (points).getBounds(), (float) w, (float) h);
    for (size_t i = 0; i < 200; ++i)
        EXPECT_NEAR (points[i].transformedBy (transform).y, h / 2.0f, 1.0f) << i;
    EXPECT_NEAR (juce::Point<float> (0.0f, 1.5f).transformedBy (transform).y, 4.0f, 0.01f); // largest at the top
    EXPECT_NEAR (juce::Point<float> (1.0f, 0.5f).transformedBy (transform).x, w - 4.0f, 0.01f);

    // a response that is not a number drops the curve; so does a missing sample rate
    RecordingFilter broken (std::numeric_limits<double>::quiet_NaN());
    // The columns are dropped as a whole and the two range points remain, so a caller still gets a
    // path with usable bounds.
    EXPECT_EQ (BrickWallChart::computeResponsePoints (&broken, range, 44100.0, w).size(), 2u);
    EXPECT_EQ (BrickWallChart::computeResponsePoints (&flat, range, 0.0, w).size(), 2u);
}

TEST_F (BrickWallChartTest, AnRbjLowPassHasItsCornerAtTheCutoffColumn)
{
    const auto& range = filter.getParam (AutoFilterProcessor::freqIndex)->getNormalisableRange();
    auto design = Dsp::createPlainFilter (1, 1);
    design->setParamById (Dsp::idSampleRate, 44100.0);
    design->setParamById (Dsp::idFrequency, 1000.0);
    design->setParamById (Dsp::idQ, 0.7071);

    const int w = 406;
    const auto points = BrickWallChart::computeResponsePoints (design.get(), range, 44100.0, w);
    ASSERT_EQ (points.size(), 402u);

    // Finds the column whose frequency is closest to hz and returns its response. It scans only
    // the 400 columns, because the two range points behind them share x = 1 and would pass for
    // readings at the top frequency.
    const auto nearest = [&] (float hz) {
        size_t best = 0;
        for (size_t i = 0; i < 400; ++i)
            if (std::abs (range.convertFrom0to1 (points[i].x) - hz) < std::abs (range.convertFrom0to1 (points[best].x) - hz))
                best = i;
        return points[best].y;
    };

    // With a Q of 0.7071 a second order low-pass is 3 dB down at its cutoff, a gain of 0.707. A
    // decade above, it has fallen to about 0.01, well under the limit of 0.05.
    EXPECT_NEAR (nearest (1000.0f), 0.707f, 0.01f);
    EXPECT_NEAR (nearest (100.0f), 1.0f, 0.01f);
    EXPECT_LT (nearest (10000.0f), 0.05f);
}

TEST_F (BrickWallChartTest, PaintsNothingBelowTwentyPixelsAndFollowsTheCutoff)
{
    prepare();
    BrickWallChart chart (&filter);

    // an opaque chart renders into an image without alpha: nothing drawn is black
    chart.setSize (19, 100);
    EXPECT_TRUE (regionIs (render (chart), { 0, 0, 19, 100 }, juce::Colours::black, 0));

    chart.setSize (300, 200);
    filter.getParam (AutoFilterProcessor::freqIndex)->setValueInUnits (1000.0f);
    deliverParameterChanges();
    const auto before = render (chart);
    EXPECT_TRUE (hasInk (before, { 10, 10, 280, 180 }));

    filter.getParam (AutoFilterProcessor::freqIndex)->setValueInUnits (5000.0f);
    deliverParameterChanges();
    EXPECT_TRUE (rendersDiffer (before, render (chart), { 10, 10, 280, 180 }));
}

TEST_F (BrickWallChartTest, TheTimerRepaintsOnlyWhileTheFilterIsEnabled)
{
    BrickWallChart chart (&filter);
    chart.setSize (300, 200);
    auto& repaints = RepaintCounter::install (chart);

    filter.enabledParam.setValueInUnits (0.0f);
    // Cleared after the parameter change, so that only what the timer itself does is counted.
    repaints.count = 0;
    chart.timerCallback();
    EXPECT_EQ (repaints.count, 0);

    filter.enabledParam.setValueInUnits (1.0f);
    chart.timerCallback();
    EXPECT_EQ (repaints.wholeCount, 1);
}

TEST_F (BrickWallChartTest, APressSetsCutoffAndResonanceInsideGesturesThatTheReleaseEnds)
{
    BrickWallChart chart (&filter);
    chart.setSize (300, 200);
    auto* freq = filter.getParam (AutoFilterProcessor::freqIndex);
    auto* res = filter.getParam (AutoFilterProcessor::resIndex);
    ASSERT_EQ (chart.xParam, freq);
    ASSERT_EQ (chart.yParam, res);

    // Half of the 300 pixel width gives a cutoff of 0.5, and the top edge gives full resonance.
    const juce::Point<float> down (150.0f, 0.0f);
    chart.mouseDown (mouseEvent (chart, down));
    EXPECT_FLOAT_EQ (freq->getNormalisedValue(), 0.5f);
    EXPECT_FLOAT_EQ (res->getNormalisedValue(), 1.0f);
    EXPECT_TRUE (inGesture (*freq));
    EXPECT_TRUE (inGesture (*res));

    // The pointer may leave the chart during a drag, so positions outside are held to the range
    // from 0 to 1.
    chart.mouseDrag (mouseEvent (chart, { -50.0f, 250.0f }, down));
    EXPECT_NEAR (freq->getNormalisedValue(), 0.0f, 1.0e-6f);
    EXPECT_NEAR (res->getNormalisedValue(), 0.0f, 1.0e-6f);
    chart.mouseDrag (mouseEvent (chart, { 350.0f, -50.0f }, down));
    EXPECT_FLOAT_EQ (freq->getNormalisedValue(), 1.0f);
    EXPECT_FLOAT_EQ (res->getNormalisedValue(), 1.0f);

    chart.mouseUp (mouseEvent (chart, { 350.0f, -50.0f }, down));
    EXPECT_FALSE (inGesture (*freq));
    EXPECT_FALSE (inGesture (*res));

    // a focus loss ends them too
    chart.mouseDown (mouseEvent (chart, down));
    // Losing the focus can take the place of a release that does not come, and a gesture left open
    // would keep the host waiting for its end.
    chart.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (inGesture (*freq));
    EXPECT_FALSE (inGesture (*res));
}

TEST_F (BrickWallChartTest, TheShownSelectorHidesForAPressAndFadesBackOnRelease)
{
    BrickWallChart chart (&filter);
    chart.setSize (300, 200);
    auto& selector = chart.getTypeSelector();
    EXPECT_FALSE (selector.isVisible());
    // Held to the top right corner: 300 - 40 - 2 = 258.
    EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (258, 2, 40, 20));

    chart.showTypeSelector();
    EXPECT_TRUE (selector.isVisible());
    EXPECT_TRUE (chart.isTypeSelectorShown());

    // Off the desktop, so that no pointer of the shared display (another test's, moving) can send the chart
    // a mouse exit, which fades the selector out.
    chart.mouseDown (mouseEvent (chart, { 100.0f, 100.0f }));
    EXPECT_FALSE (selector.isVisible());

    chart.mouseUp (mouseEvent (chart, { 100.0f, 100.0f }));
    EXPECT_TRUE (selector.isVisible());
    // The fade runs on timers, so the test polls for up to five seconds. It wants the animator
    // idle as well, since an alpha of 1 alone could be read before the animation has finished.
    EXPECT_TRUE (pumpUntil ([&] { return selector.getAlpha() == 1.0f && ! chart.getAnimator().isAnimating(); }, 5000));
}

TEST_F (BrickWallChartTest, HoveringFadesTheSelectorInAndLeavingFadesItOut)
{
    BrickWallChart chart (&filter);
    chart.setSize (300, 200);
    auto& selector = chart.getTypeSelector();
    OnDesktop window (chart);
    PeerMouse mouse (chart);

    mouse.move ({ 150.0f, 100.0f });
    EXPECT_TRUE (selector.isVisible());
    EXPECT_TRUE (pumpUntil ([&] { return selector.getAlpha() == 1.0f; }, 5000));

    // over the selector the pointer is still over the chart
    mouse.move ({ 270.0f, 10.0f });
    pumpMessages (50);
    EXPECT_TRUE (selector.isVisible());

    mouse.leave();
    EXPECT_FALSE (selector.isVisible());
    EXPECT_FALSE (chart.isTypeSelectorShown());
}
