/*
 * Checks the limiter's editor from the outside in: the framed editor the factory makes, the twelve
 * knobs laid over the graph, the toggle between the two views, and the graph's drawing. Levels
 * reach the graph through the history FIFOs of the limiter's stages, which it reads when it
 * paints; its timer asks for a paint while the transport plays. The transport sits in the shared
 * EngineContext and so outlasts a test, which is why the fixture stops it afterwards.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/tone/limiter/LimiterProcessor.h"
#include "framework/EngineContext.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/limiter/LimiterUI.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/FakePlayHead.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/RepaintCounter.h"
#include "support/TempDataRoot.h"

#include <vector>

using namespace rivetta::test;
using R = juce::Rectangle<int>;

namespace
{
// Changes state shared by the whole process: the position stays in the EngineContext until the
// next call.
void setTransport (bool playing)
{
    FakePlayHead head (120.0, 0.0, playing);
    EngineContext::getShared()->playHead.copyPositionFrom (&head);
}

// Reads what the stage's history FIFOs hold and throws it away. The sink is historyFifoSize long,
// so one read has room for a full FIFO.
void drainStage (CompressorProcessor& stage)
{
    std::vector<float> sink (CompressorProcessor::historyFifoSize);
    for (int k = 0; k < CompressorProcessor::numHistoryFifos; ++k)
        stage.getHistoryFifo (k).read (sink.data(), (int) sink.size());
}
} // namespace

class LimiterUITest : public DataRootTest
{
protected:
    void TearDown() override { setTransport (false); }

    LimiterProcessor limiter;
};

TEST_F (LimiterUITest, TheProgramsEditorIsTheLimitersAndItsCompRatioKnobMovesTheCompressStage)
{
    auto made = createInternalPlugin (LimiterProcessor::id);
    ASSERT_NE (made, nullptr);
    // Declared after the processor, so it is destroyed before it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (made->createEditor());
    auto* frame = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (frame, nullptr);
    auto* ui = dynamic_cast<LimiterUI*> (frame->getContent());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getWidth(), 650);
    EXPECT_EQ (ui->getHeight(), 350);

    // The ratio is read from the inner compress stage, not from the limiter's own parameter, so
    // the test shows that the knob's movement gets that far.
    auto* stageRatio = dynamic_cast<LimiterProcessor&> (*made).compressStage.getParam (CompressorProcessor::ratioIndex);
    auto& knob = *ui->controls.getSlider (LimiterProcessor::compRatioIndex);
    EXPECT_EQ (knob.getMidiParam(), made->getParam (LimiterProcessor::compRatioIndex));
    const auto before = stageRatio->getNormalisedValue();
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    // Upwards is negative y. Going up from a low value and down from a high one leaves room to
    // move whatever the default is.
    const auto to = centre.translated (0.0f, before < 0.5f ? -120.0f : 120.0f);
    knob.mouseDown (mouseEvent (knob, centre));
    knob.mouseDrag (mouseEvent (knob, to, centre));
    knob.mouseUp (mouseEvent (knob, to, centre));
    EXPECT_NE (stageRatio->getNormalisedValue(), before);
}

TEST_F (LimiterUITest, TwelveKnobsInStageRowsOverTheGraph)
{
    LimiterUI ui (&limiter);
    EXPECT_EQ (ui.controls.getBounds(), R (433, 10, 206, 340));
    EXPECT_EQ (ui.graph.getBounds(), R (20, 10, 620, 330));
    // Child 0 is painted first, so the graph stays behind the controls, whose area overlaps it
    // from x 433 to 639.
    EXPECT_EQ (ui.getChildComponent (0), &ui.graph);

    const int xs[] = { 10, 61, 113, 164 }, ys[] = { 25, 138, 251 };
    const juce::uint32 colours[] = { 0xFF5F9EA0, 0xFFDAA520, 0xFF8B008B };
    ASSERT_EQ (ui.controls.sliders.size(), (int) LimiterProcessor::numParams);
    // Knob i belongs to parameter i + 1; i % 4 picks the column, i / 4 the row and its colour.
    // Knob 5 is parameter 6 at (61, 138) in the second colour.
    for (int i = 0; i < 12; ++i)
    {
        auto* slider = ui.controls.getSlider (i + 1);
        EXPECT_EQ (slider->getBounds(), R (xs[i % 4], ys[i / 4], 40, 50)) << i;
        EXPECT_TRUE (slider->forceKnob) << i;
        EXPECT_EQ (slider->findColour (StyleSheet::panelColourId), juce::Colour (colours[i / 4])) << i;
        EXPECT_EQ (slider->getMidiParam(), limiter.getParam (i + 1));
    }
    EXPECT_TRUE (ui.controls.getSlider (LimiterProcessor::preGainIndex)->getBounds().isEmpty());
    EXPECT_TRUE (ui.controls.getSlider (LimiterProcessor::postGainIndex)->getBounds().isEmpty());

    const auto image = render (ui.controls);
    // The top knob row starts at y 25, so ink between 6 and 20 is not a knob's.
    EXPECT_TRUE (hasInk (image, R (6, 6, 60, 14)));
    saveRender (render (ui), "limiter-editor");
}

TEST_F (LimiterUITest, TheToggleSwitchesToTheLaneView)
{
    LimiterUI ui (&limiter);
    auto& toggle = ui.graph.getToggle();
    EXPECT_EQ (toggle.getName(), "timeGraph");
    EXPECT_EQ (toggle.getTooltip(), "Waveform View");
    EXPECT_EQ (toggle.getBounds(), R (5, 5, 20, 20));
    EXPECT_FALSE (ui.graph.isLaneView());
    toggle.triggerClick();
    // triggerClick only posts the click; the view switches when the messages are run.
    pumpMessages (20);
    EXPECT_TRUE (ui.graph.isLaneView());
}

TEST_F (LimiterUITest, AStoppedTransportRepaintsNothingAndTheFirstPaintAfterTheStartFillsEveryHistory)
{
    setTransport (false);
    LimiterGraph graph (&limiter);
    graph.setSize (300, 240);
    auto& counter = RepaintCounter::install (graph);
    for (int i = 0; i < 5; ++i)
        graph.timerCallback();
    EXPECT_EQ (counter.count, 0);

    setTransport (true);
    // The tick only asks for a repaint. The histories are filled by the paint that render brings
    // about.
    graph.timerCallback();
    EXPECT_GT (counter.count, 0);

    const auto image = render (graph);
    for (int k = 0; k < LimiterGraph::numSignals; ++k)
    {
        // -100 is the floor, which trailY puts on the bottom edge; hence the ink is looked for in
        // the last ten of the 240 rows.
        for (int i = 0; i < LimiterGraph::historyLength; ++i)
            ASSERT_EQ (graph.getHistory (k)[i], -100.0f) << k << " " << i;
        EXPECT_EQ (graph.getWriteIndex (k), 0) << k;
    }
    EXPECT_EQ (limiter.compressStage.getHistoryFifo (2).getNumPending(), 0);

    // the trail view draws them along the bottom edge; the top half stays dark but for the marks
    EXPECT_TRUE (hasInk (image, R (30, 230, 100, 10), juce::Colour (0xFF000000), 40));
    saveRender (image, "limiter-trail-floor");
}

TEST_F (LimiterUITest, LanesAndTrailsPutFullScaleAtTheTopAndTheFloorAtTheBottom)
{
    const auto w = 300, h = 240;
    std::vector<float> full ((size_t) LimiterGraph::historyLength, 0.0f), floor ((size_t) LimiterGraph::historyLength, -100.0f);
    for (int lane = 0; lane < 3; ++lane)
    {
        // Three lanes of 240 / 3 = 80 pixels, inset by 4 on every side: lane 1 runs from y 84 to
        // 156.
        const auto box = LimiterGraph::laneBox (lane, w, h);
        EXPECT_EQ (box, juce::Rectangle<float> (4.0f, (float) (lane * 80 + 4), 292.0f, 72.0f));

        auto top = LimiterGraph::buildLanePath (full.data(), 0);
        // Stretches the path into the box without keeping its proportions.
        top.applyTransform (top.getTransformToScaleToFit (box, false));
        juce::Path::Iterator it (top);
        // Both start values lie outside the box, so a path without a line would fail below. As y
        // grows downwards, lowest takes the maximum; for a constant full scale the two must meet
        // at the top.
        float lowest = -1.0f, highest = 1.0e9f;
        while (it.next())
            if (it.elementType == juce::Path::Iterator::lineTo)
            {
                lowest = juce::jmax (lowest, it.y1);
                highest = juce::jmin (highest, it.y1);
            }
        EXPECT_FLOAT_EQ (lowest, box.getY());
        EXPECT_FLOAT_EQ (highest, box.getY());

        auto bottom = LimiterGraph::buildLanePath (floor.data(), 17);
        bottom.applyTransform (bottom.getTransformToScaleToFit (box, false));
        EXPECT_FLOAT_EQ (bottom.getBounds().getBottom(), box.getBottom());
    }

    EXPECT_EQ (LimiterGraph::trailY (0.0f, 240.0f), 0.0f);
    EXPECT_EQ (LimiterGraph::trailY (-100.0f, 240.0f), 240.0f);

    // S(m) keeps the bottom-right corner and squeezes towards it
    EXPECT_EQ (juce::Point<float> (300.0f, 240.0f).transformedBy (LimiterGraph::trailShift (40, 300.0f, 240.0f)), juce::Point<float> (300.0f, 240.0f));
    // Two steps squeeze twice: x goes from 0 to 300 - 0.990025 * 300 = 2.99, and y, with the
    // milder factor, to 0.24.
    const auto moved = juce::Point<float> (0.0f, 0.0f).transformedBy (LimiterGraph::trailShift (2, 300.0f, 240.0f));
    EXPECT_NEAR (moved.x, 300.0f - 0.995f * 0.995f * 300.0f, 1.0e-3f);
    EXPECT_NEAR (moved.y, 240.0f - 0.9995f * 0.9995f * 240.0f, 1.0e-3f);
    EXPECT_TRUE (LimiterGraph::trailShift (0, 300.0f, 240.0f).isIdentity());

    // rendered: the newest full-scale output of the compress stage lies at the top of its lane
    drainStage (limiter.compressStage);
    drainStage (limiter.expandStage);
    drainStage (limiter.gateStage);
    LimiterGraph graph (&limiter);
    graph.setSize (w, h);
    graph.getToggle().setToggleState (true, juce::dontSendNotification);
    // 0.0 is full scale, the top of a lane. The stages were drained first, so older levels cannot
    // mix with these twenty.
    const std::vector<float> zeros (20, 0.0f);
    limiter.compressStage.getHistoryFifo (2).push (zeros.data(), 20);
    const auto image = render (graph);
    const auto background = StyleSheet::getOrCreate().findColour (StyleSheet::listBackgroundColourId);
    EXPECT_TRUE (hasInk (image, R (40, 3, 10, 3), background, 30));
    saveRender (image, "limiter-lanes");
}
