/*
 * Checks the compressor's two displays: the transfer curve with its trail, and the scrolling level
 * history. Static functions are tested with plain numbers; the graphs themselves work on the
 * fixture's compressor, where mouse events must change parameters and parameter changes must reach
 * the curve. For the history, the tests empty the compressor's queues and push known values, then
 * let the graph take them as columns. Since both sides share those queues and the mark for a stale
 * curve, the order of draining, pushing and drawing matters.
 */
#include "effects/tone/compressor/CompressorProcessor.h"
#include "framework/EngineContext.h"
#include "ui/effect_editors/compressor/DynamicsCurveGraph.h"
#include "ui/effect_editors/compressor/HistoryGraph.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

#include <vector>

using namespace rivetta::test;

namespace
{
// Empties each history queue with a single read; the buffer is as large as a whole queue, so
// nothing can be left over.
void drainAll (CompressorProcessor& c)
{
    std::vector<float> sink (CompressorProcessor::historyFifoSize);
    for (int k = 0; k < CompressorProcessor::numHistoryFifos; ++k)
        c.getHistoryFifo (k).read (sink.data(), (int) sink.size());
}

void pushValues (CompressorProcessor& c, int fifo, int count, float value)
{
    const std::vector<float> values ((size_t) count, value);
    c.getHistoryFifo (fifo).push (values.data(), count);
}

// Pushes the same count into the input, output and gain queues.
void pushColumns (CompressorProcessor& c, int count)
{
    // Queue numbers differ from the graph's history numbers: queue 0 is read back as history 0,
    // queue 4 as history 1 and queue 2 as history 2. The levels agree with each other, as -30 dB
    // with -6 dB of gain makes -36 dB.
    pushValues (c, 0, count, -30.0f);
    pushValues (c, 2, count, -36.0f);
    pushValues (c, 4, count, -6.0f);
}

// Follows a parameter's host gestures.
struct GestureWatch : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        // Running keeps the latest state, while starts counts openings alone, so a gesture closed
        // and reopened in mid-drag would show up as 2.
        running = starting;
        starts += starting ? 1 : 0;
    }
    bool running = false;
    int starts = 0;
};

// Sums the differences of the three colour channels, from 0 for equal colours to 765 for black
// against white. Alpha is ignored.
int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}
} // namespace

class DynamicsGraphsTest : public DataRootTest
{
protected:
    // The fixture's compressor is a member, so it already exists when the shared device setup is
    // changed here.
    void SetUp() override { EngineContext::getShared()->deviceSetup.set (44100.0, 512); }

    // A parameter change reaches the compressor's cached settings through the message thread.
    static void setNormalised (MidiParam* p, float v)
    {
        p->setNormalisedValue (v, true, 0.0);
        pumpMessages (20);
    }

    CompressorProcessor compressor;
};

//==============================================================================
TEST_F (DynamicsGraphsTest, AFlatGainComputerGivesTheDiagonalEndingJustBelowFullScale)
{
    // The function passed in returns the reduction in dB. With none, output equals input: point x
    // stands for -60 + x * 60 / 99 dB, so the last one, x 98, lies at about -0.6 dB.
    const auto points = DynamicsCurveGraph::computeCurvePoints ([] (float) { return 0.0f; });
    ASSERT_EQ (points.size(), 99u);
    EXPECT_EQ (points.back().x, 98.0f);
    for (const auto& p : points)
        EXPECT_NEAR (p.y, -60.0f + p.x * 60.0f / 99.0f, 1.0e-4f) << p.x;

    // the range points keep the bounds at 100 points by 60 dB
    const auto path = DynamicsCurveGraph::buildCurvePath ([] (float) { return 0.0f; });
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 60.0f));

    // 30 dB of reduction everywhere: the output lies below -60 dB and runs along the bottom
    for (const auto& p : DynamicsCurveGraph::computeCurvePoints ([] (float) { return 30.0f; }))
        EXPECT_NEAR (p.y, juce::jmax (-60.0f, -90.0f + p.x * 60.0f / 99.0f), 1.0e-4f) << p.x;
    // At x 99 the input is 0 dB, and 100 dB of reduction would put the output at -100, so it is
    // held at -60 like the others. That point is kept here, which makes 100 points against 99 for
    // the flat curve, where it would reach 0 dB.
    const auto low = DynamicsCurveGraph::computeCurvePoints ([] (float) { return 100.0f; });
    ASSERT_EQ (low.size(), 100u);
    for (const auto& p : low)
        EXPECT_EQ (p.y, -60.0f);
}

TEST_F (DynamicsGraphsTest, LevelsAndTheOperatingPoint)
{
    // The logarithm has no finite value for zero or negative levels, so they get the floor of -100
    // dB. A level of 1.0e-7 would be -140 dB and is raised to the same floor.
    EXPECT_EQ (DynamicsCurveGraph::toDb (0.0f), -100.0f);
    EXPECT_EQ (DynamicsCurveGraph::toDb (-1.0f), -100.0f);
    EXPECT_EQ (DynamicsCurveGraph::toDb (1.0e-7f), -100.0f);
    EXPECT_NEAR (DynamicsCurveGraph::toDb (0.5f), -6.0206f, 1.0e-3f);

    const auto top = DynamicsCurveGraph::operatingPoint (1.0f, 1.0f, -48.0f, 200, 100);
    EXPECT_FLOAT_EQ (top.x, 200.0f);
    EXPECT_FLOAT_EQ (top.y, 0.0f);
    // The arguments are input level, output level, lowest dB shown, width and height. An input at
    // the lowest level sits on the left edge; an output of -24 dB is halfway between -48 and 0,
    // hence y 50 of 100.
    const auto atLo = DynamicsCurveGraph::operatingPoint (std::pow (10.0f, -48.0f / 20.0f), std::pow (10.0f, -24.0f / 20.0f), -48.0f, 200, 100);
    EXPECT_NEAR (atLo.x, 0.0f, 1.0e-3f);
    EXPECT_NEAR (atLo.y, 50.0f, 1.0e-3f);

    // silence lies left of the image: nothing of it shows
    EXPECT_LT (DynamicsCurveGraph::operatingPoint (0.0f, 0.0f, -48.0f, 200, 100).x, 0.0f);
}

TEST_F (DynamicsGraphsTest, ARebuildClearsTheMarkAndBothGraphsOnOneCompressorFollowAThresholdChange)
{
    DynamicsCurveGraph first (&compressor), second (&compressor);
    ASSERT_TRUE (compressor.curveDirty.load());

    EXPECT_TRUE (first.rebuildIfNeeded());
    EXPECT_FALSE (compressor.curveDirty.load());
    // the other graph sees no mark, but has no curve yet
    EXPECT_TRUE (second.rebuildIfNeeded());
    EXPECT_FALSE (first.rebuildIfNeeded());
    // Plain auto makes a copy, so this curve stays as it was while the graph rebuilds its own.
    const auto before = first.getCurve();
    EXPECT_EQ (second.getCurve(), before);

    // The ratio moves first, because at 1:1 a threshold change would leave the curve straight.
    setNormalised (compressor.getParam (CompressorProcessor::ratioIndex), 1.0f);
    setNormalised (compressor.getParam (CompressorProcessor::thresholdIndex), 0.0f);

    // Both graphs share one mark, and a rebuild clears it, so a graph that relied on the mark
    // alone could miss a change the other had already taken.
    first.timerCallback();
    second.timerCallback();
    EXPECT_FALSE (compressor.curveDirty.load());
    EXPECT_NE (first.getCurve(), before);
    EXPECT_EQ (second.getCurve(), first.getCurve());
}

TEST_F (DynamicsGraphsTest, APressSetsThresholdAndRatioInsideGesturesAndClamps)
{
    DynamicsCurveGraph graph (&compressor);
    graph.setSize (200, 100);
    auto* threshold = compressor.getParam (CompressorProcessor::thresholdIndex);
    auto* ratio = compressor.getParam (CompressorProcessor::ratioIndex);

    GestureWatch thresholdGesture, ratioGesture;
    threshold->addListener (&thresholdGesture);
    ratio->addListener (&ratioGesture);

    // Height sets the threshold, highest at the top, and horizontal position sets the ratio,
    // lowest at the left.
    graph.mouseDown (mouseEvent (graph, { 0.0f, 0.0f }));
    EXPECT_TRUE (thresholdGesture.running);
    EXPECT_TRUE (ratioGesture.running);
    EXPECT_FLOAT_EQ (threshold->getNormalisedValue(), 1.0f);
    EXPECT_FLOAT_EQ (ratio->getNormalisedValue(), 0.0f);

    // The pointer is outside the 200 by 100 graph on both axes, so each value stops at its end of
    // the range.
    graph.mouseDrag (mouseEvent (graph, { 500.0f, 300.0f }, { 0.0f, 0.0f }));
    EXPECT_FLOAT_EQ (threshold->getNormalisedValue(), 0.0f);
    EXPECT_FLOAT_EQ (ratio->getNormalisedValue(), 1.0f);

    // The ratio is 50 / 200 = 0.25 and the threshold 1 - 75 / 100 = 0.25.
    graph.mouseDrag (mouseEvent (graph, { 50.0f, 75.0f }, { 0.0f, 0.0f }));
    EXPECT_NEAR (threshold->getNormalisedValue(), 0.25f, 0.02f);
    EXPECT_NEAR (ratio->getNormalisedValue(), 0.25f, 0.02f);

    // Two drags later there is still one start: press, drags and release form a single gesture.
    EXPECT_EQ (thresholdGesture.starts, 1);
    graph.mouseUp (mouseEvent (graph, { 50.0f, 75.0f }, { 0.0f, 0.0f }));
    EXPECT_FALSE (thresholdGesture.running);
    EXPECT_FALSE (ratioGesture.running);
    EXPECT_EQ (ratioGesture.starts, 1);
    // The watchers live on this function's stack while the compressor outlives it, so they must be
    // unregistered before they go.
    threshold->removeListener (&thresholdGesture);
    ratio->removeListener (&ratioGesture);
}

TEST_F (DynamicsGraphsTest, TheTrailFollowsTheSizeButNotBelowThirtyPixels)
{
    DynamicsCurveGraph graph (&compressor);
    // Before any size is set, the trail image starts out at 400 by 400.
    EXPECT_EQ (graph.getTrailImage().getBounds(), juce::Rectangle<int> (0, 0, 400, 400));
    EXPECT_EQ (graph.getTrailImage().getFormat(), juce::Image::ARGB);

    graph.setSize (180, 120);
    EXPECT_EQ (graph.getTrailImage().getBounds(), juce::Rectangle<int> (0, 0, 180, 120));
    // Either side under 30 pixels leaves the previous image in place, so 180 by 120 survives both
    // of the following sizes.
    graph.setSize (29, 120);
    EXPECT_EQ (graph.getTrailImage().getBounds(), juce::Rectangle<int> (0, 0, 180, 120));
    graph.setSize (180, 20);
    EXPECT_EQ (graph.getTrailImage().getBounds(), juce::Rectangle<int> (0, 0, 180, 120));
}

// Shading shows between the curve and the 1:1 line: where the curve falls below it (downwards modes
// shade above the curve) or rises above it (upwards modes shade below).
TEST_F (DynamicsGraphsTest, UpwardModesShadeBelowTheCurveAndDownwardModesAbove)
{
    setNormalised (compressor.getParam (CompressorProcessor::thresholdIndex), 0.0f);
    setNormalised (compressor.getParam (CompressorProcessor::ratioIndex), 1.0f);

    // Each mode gets a fresh graph, with the curve built by hand through the timer callback. The
    // sixty renders wear the trail down, and the last one is returned.
    auto renderMode = [this] (int mode) {
        compressor.setCompressorMode (mode);
        DynamicsCurveGraph graph (&compressor);
        graph.setSize (200, 200);
        graph.timerCallback();
        juce::Image image;
        // the opaque start of the trail fades away
        for (int i = 0; i < 60; ++i)
            image = render (graph);
        return image;
    };

    const auto panel = StyleSheet::getOrCreate().findColour (StyleSheet::panelColourId);
    // In a 200 by 200 graph the 1:1 line passes (120, 80) and (30, 170). The first point lies
    // below that line, where a downward curve leaves room above itself; the second lies just above
    // it, beneath an upward curve.
    const juce::Point<int> aboveCurve (120, 120), belowCurve (30, 166);

    const auto down = renderMode (CompressorProcessor::compressDownwards);
    const auto up = renderMode (CompressorProcessor::compressUpwards);
    const auto expandDown = renderMode (CompressorProcessor::expandDownwards);
    const auto expandUp = renderMode (CompressorProcessor::expandUpwards);

    // Shading takes a pixel towards the panel colour, so the shaded render must be the nearer one,
    // by more than 20.
    EXPECT_LT (colourDistance (down.getPixelAt (aboveCurve.x, aboveCurve.y), panel) + 20,
               colourDistance (up.getPixelAt (aboveCurve.x, aboveCurve.y), panel));
    EXPECT_LT (colourDistance (up.getPixelAt (belowCurve.x, belowCurve.y), panel) + 20,
               colourDistance (down.getPixelAt (belowCurve.x, belowCurve.y), panel));
    EXPECT_TRUE (rendersDiffer (expandDown, expandUp, expandDown.getBounds(), 4));
    saveRender (down, "curve-mode0");
    saveRender (up, "curve-mode1");
}

//==============================================================================
TEST_F (DynamicsGraphsTest, TheZoomButtonSetsTheRateTenPerPixelWithinItsRange)
{
    // The arguments are the starting rate, the move across and the move down. Right and up both
    // raise the rate by 10 per pixel: 200 + 10 * (5 + 3) = 280.
    EXPECT_FLOAT_EQ (HistoryGraph::ZoomButton::rateFromDrag (200.0f, 5.0f, -3.0f), 280.0f);
    EXPECT_FLOAT_EQ (HistoryGraph::ZoomButton::rateFromDrag (200.0f, 0.0f, 5000.0f), 100.0f);
    EXPECT_FLOAT_EQ (HistoryGraph::ZoomButton::rateFromDrag (200.0f, 0.0f, -5000.0f), 2000.0f);
    // Moves are rounded to whole pixels before they count: 4.6 becomes 5 and 0.4 becomes 0, giving
    // 200 + 50 = 250 and not 242.
    EXPECT_FLOAT_EQ (HistoryGraph::ZoomButton::rateFromDrag (200.0f, 4.6f, 0.4f), 250.0f);

    HistoryGraph graph (&compressor);
    graph.setSize (300, 200);
    auto& zoom = graph.getZoomButton();
    EXPECT_EQ (zoom.getBounds(), juce::Rectangle<int> (275, 3, 22, 22));
    zoom.mouseDown (mouseEvent (zoom, { 10.0f, 10.0f }));
    zoom.mouseDrag (mouseEvent (zoom, { 15.0f, 7.0f }, { 10.0f, 10.0f }));
    EXPECT_FLOAT_EQ (compressor.historyRate.load(), 280.0f);
    // Drags are measured from the press: 890 pixels down would take the rate far below zero, so it
    // stops at 100.
    zoom.mouseDrag (mouseEvent (zoom, { 15.0f, 900.0f }, { 10.0f, 10.0f }));
    EXPECT_FLOAT_EQ (compressor.historyRate.load(), 100.0f);
}

TEST_F (DynamicsGraphsTest, TheHistoryTakesColumnsOnlyFromTenWaitingValuesAndDrawsTheSmallestCount)
{
    HistoryGraph graph (&compressor);
    graph.setSize (500, 300);
    // The queues are emptied first, so the counts below depend on the pushed values alone.
    drainAll (compressor);

    pushColumns (compressor, 9);
    EXPECT_EQ (graph.drawNewColumns(), 0);
    // With nine values waiting nothing is drawn, and the values stay queued for a later call.
    EXPECT_EQ (compressor.getHistoryFifo (0).getNumPending(), 9);
    EXPECT_EQ (graph.getWriteIndex(), 0);
    drainAll (compressor);

    // A juce::Image shares its pixels when copied, so without createCopy the blank picture would
    // change along with the graph's.
    const auto blank = graph.getImage().createCopy();
    // The queues hold 12, 15 and 20 values. A column needs one from each, so the smallest count
    // decides and 12 are drawn.
    pushValues (compressor, 0, 12, -30.0f);
    pushValues (compressor, 4, 15, -6.0f);
    pushValues (compressor, 2, 20, -36.0f);
    EXPECT_EQ (graph.drawNewColumns(), 12);
    EXPECT_EQ (graph.getWriteIndex(), 12);
    EXPECT_EQ (graph.getHistory (0)[11], -30.0f);
    EXPECT_EQ (graph.getHistory (1)[11], -6.0f);
    EXPECT_EQ (graph.getHistory (2)[11], -36.0f);

    const auto& image = graph.getImage();
    const auto background = blank.getPixelAt (10, 10);
    // New columns enter at the right edge: 500 - 12 = 488. The next check allows two more pixels
    // on the left.
    EXPECT_TRUE (hasInk (image, { 488, 0, 12, 300 }, background, 8));
    EXPECT_TRUE (inkOnlyInside (image, { 486, 0, 14, 300 }, background, 8));
    saveRender (image, "history-12-columns");
}

TEST_F (DynamicsGraphsTest, ADragSetsTheThresholdFromTheHeight)
{
    HistoryGraph graph (&compressor);
    graph.setSize (400, 200);
    auto* threshold = compressor.getParam (CompressorProcessor::thresholdIndex);

    // The threshold follows the pointer's height, even without a press before the drag: 1 - 50 /
    // 200 = 0.75, and 1 - 190 / 200 = 0.05 for the second.
    graph.mouseDrag (mouseEvent (graph, { 40.0f, 50.0f }, { 40.0f, 0.0f }));
    EXPECT_NEAR (threshold->getNormalisedValue(), 0.75f, 0.01f);
    graph.mouseDrag (mouseEvent (graph, { 40.0f, 190.0f }, { 40.0f, 0.0f }));
    EXPECT_NEAR (threshold->getNormalisedValue(), 0.05f, 0.01f);
}

TEST_F (DynamicsGraphsTest, NarrowingTheHistoryBringsTheWriteIndexInsideTheShorterArrays)
{
    HistoryGraph graph (&compressor);
    graph.setSize (500, 300);
    drainAll (compressor);

    // Three rounds of 120 bring the write index to 360, which is valid for a length of 500 but
    // past the end once the graph narrows to 300.
    for (int round = 0; round < 3; ++round)
    {
        pushColumns (compressor, 120);
        ASSERT_EQ (graph.drawNewColumns(), 120);
    }
    ASSERT_EQ (graph.getWriteIndex(), 360);

    graph.setSize (300, 300);
    EXPECT_EQ (graph.getHistoryLength(), 300);
    EXPECT_EQ (graph.getHistory (0).size(), 300);
    EXPECT_LT (graph.getWriteIndex(), 300);

    const auto before = graph.getWriteIndex();
    pushColumns (compressor, 20);
    // No explicit draw call is made here: painting takes the waiting columns itself, which is why
    // the queue ends up empty.
    render (graph);
    // The index wraps at the new length; from 290, for example, 20 columns would lead to 10. The
    // last value written sits one slot before it.
    EXPECT_EQ (graph.getWriteIndex(), (before + 20) % 300);
    EXPECT_EQ (compressor.getHistoryFifo (0).getNumPending(), 0);
    EXPECT_EQ (graph.getHistory (0)[(before + 19) % 300], -30.0f);
}
