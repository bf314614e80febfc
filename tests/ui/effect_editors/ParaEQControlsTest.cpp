/*
 * Checks the parametric EQ's editor, from its layout and curve arithmetic to mouse handling and
 * drawn pixels. The graph and the band selector each hold a selection, and a change in one reaches
 * the other through the message queue, so the tests pump messages before they read the other side.
 * The curve is rebuilt in the graph's timer callback, which the tests call by hand. Handle
 * positions are worked out from live parameter values, so a simulated press lands whatever the
 * defaults are.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/tone/parametriceq/ParametricEQProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/filters/ParaEQControls.h"

#include "support/FakePlayHead.h"
#include "support/FilterEffectTestSupport.h"
#include "support/MouseTestSupport.h"
#include "support/RecordingFilter.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

#include <cmath>

using namespace rivetta::test;

namespace
{
// Takes the first coordinate pair of each path element. For starts and lines that is the end
// point, but for a curve it would be a control point, so this suits paths of straight segments.
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        points.push_back ({ it.x1, it.y1 });
    return points;
}

MidiParam& bandParam (ParametricEQProcessor& eq, int band, const char* id)
{
    // The result is dereferenced unchecked, so the id has to be one that the band has.
    return *ParaFreqGraph::getBandParam (eq.getBand (band), id);
}
} // namespace

class ParaEQControlsTest : public DataRootTest
{
protected:
    void prepare (double rate = 48000.0) { prepareEffect (eq, head, rate); }

    // The graph position of a band's handle.
    juce::Point<float> handleOf (ParaFreqGraph& graph, int band)
    {
        // Screen y runs downwards, hence the inverted gain. In a 200 by 185 graph, a Freq of 0.4
        // and a Gain of 0.5 give x = 80 and y = 92.5.
        return { (float) graph.getWidth() * bandParam (eq, band, "Freq").getNormalisedValue(),
                 (float) graph.getHeight() * (1.0f - bandParam (eq, band, "Gain").getNormalisedValue()) };
    }

    // Declared before the processor, so it is destroyed after it.
    FakePlayHead head;
    ParametricEQProcessor eq;
};

TEST_F (ParaEQControlsTest, TheProgramsEditorLaysOutTheSecondBandsSlidersAndAGraphThatDragsABand)
{
    auto made = createInternalPlugin (ParametricEQProcessor::id);
    ASSERT_NE (made, nullptr);
    // A cast to a reference throws on the wrong type, so a mismatch fails the test here.
    auto& processor = dynamic_cast<ParametricEQProcessor&> (*made);
    // Declared after the processor so that it is deleted first: a JUCE editor must not outlive its
    // processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (made->createEditor());
    auto* frame = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (frame, nullptr);
    auto* ui = dynamic_cast<ParaEQControls*> (frame->getContent());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getWidth(), 300);
    EXPECT_EQ (ui->getHeight(), 200);
    EXPECT_EQ (ui->getName(), "tt filter control");

    using R = juce::Rectangle<int>;
    EXPECT_EQ (ui->bandSelector.getBounds(), R (0, 10, 25, 180));
    EXPECT_EQ (ui->freqGraph.getBounds(), R (100, 10, 200, 185));
    ASSERT_EQ (ui->sliders.size(), 3);
    // The tops are 58 apart and each slider is 51 high, which leaves a gap of 7.
    const int tops[] = { 20, 78, 136 };
    const char* ids[] = { "Freq", "Gain", "Res" };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (ui->sliders[k]->getBounds(), R (35, tops[k], 35, 51)) << k;
        EXPECT_EQ (ui->sliders[k]->getMidiParam(), ParaFreqGraph::getBandParam (processor.getBand (1), ids[k])) << k;
    }

    // band 3's handle dragged to the top left
    auto& graph = ui->freqGraph;
    const auto start = juce::Point<float> ((float) graph.getWidth() * ParaFreqGraph::getBandParam (processor.getBand (2), "Freq")->getNormalisedValue(),
                                           (float) graph.getHeight() * (1.0f - ParaFreqGraph::getBandParam (processor.getBand (2), "Gain")->getNormalisedValue()));
    graph.mouseDown (mouseEvent (graph, start));
    ASSERT_EQ (graph.selectedBand, &processor.getBand (2));
    // x = 20 of 200 gives 0.1. y = -10 lies above the graph, so the gain has to stop at 1.0.
    graph.mouseDrag (mouseEvent (graph, { 20.0f, -10.0f }, start));
    EXPECT_FLOAT_EQ (ParaFreqGraph::getBandParam (processor.getBand (2), "Freq")->getNormalisedValue(), 0.1f);
    EXPECT_FLOAT_EQ (ParaFreqGraph::getBandParam (processor.getBand (2), "Gain")->getNormalisedValue(), 1.0f);
    // The sliders show this band, so it must not pick up the drag meant for the other one.
    EXPECT_NE (ParaFreqGraph::getBandParam (processor.getBand (1), "Gain")->getNormalisedValue(), 1.0f);
    pumpMessages (20);
    EXPECT_EQ (ui->bandSelector.selectedIndex, 2);

    // the sliders stay on the second band whichever band is selected
    ui->bandSelector.mouseDown (mouseEvent (ui->bandSelector, { 5.0f, 3 * 17.0f + 2.0f }));
    // The press was at y = 53, and with rows of 17 pixels that is row 3, counted from zero.
    pumpMessages (20);
    EXPECT_EQ (graph.selectedBand, &processor.getBand (3));
    EXPECT_EQ (ui->sliders[0]->getMidiParam(), ParaFreqGraph::getBandParam (processor.getBand (1), "Freq"));
}

TEST_F (ParaEQControlsTest, BandLevelsAreTakenOverThePreparedRateAndMultiply)
{
    // The gains multiply to 0.5 * 2 * 2 = 2, which is about 6.02 dB in every column.
    RecordingFilter half (0.5), twice (2.0);
    // The level count is 8 below the width passed in: 208 gives 200.
    const auto levels = ParaFreqGraph::computeLevels ({ &half, &twice, &twice }, 48000.0, 208);
    ASSERT_EQ (levels.size(), 200u);
    for (size_t i = 0; i < 200; ++i)
    {
        EXPECT_NEAR (levels[i].y, 20.0f * std::log10 (2.0f), 1.0e-4f) << i;
        // Filters are asked for a fraction of the sample rate. Columns are spaced logarithmically
        // from 10 Hz: column 100 is about 469 Hz.
        EXPECT_NEAR (half.asked[i], 10.0 * std::pow (2204.0, (double) i / 200.0) / 48000.0, 1.0e-9) << i;
    }
    // The same filter is listed twice, so it is asked twice for each of the 200 columns.
    EXPECT_EQ (twice.asked.size(), 400u);

    // no band: 0 dB; no rate: the 0 dB line; nothing at or above half the rate
    for (const auto& level : ParaFreqGraph::computeLevels ({}, 48000.0, 208))
        EXPECT_EQ (level.y, 0.0f);
    RecordingFilter unasked (0.5);
    for (const auto& level : ParaFreqGraph::computeLevels ({ &unasked }, 0.0, 208))
        EXPECT_EQ (level.y, 0.0f);
    // Without a rate the fraction could not be formed, so no filter may be asked at all.
    EXPECT_TRUE (unasked.asked.empty());
    RecordingFilter low (1.0);
    // Half of 8000 is 4000 Hz, which the column formula passes between columns 155 and 156.
    EXPECT_LT (ParaFreqGraph::computeLevels ({ &low }, 8000.0, 208).size(), 200u);
    for (const auto asked : low.asked)
        EXPECT_LT (asked, 0.5);

    RecordingFilter silent (0.0);
    // The logarithm of zero is minus infinity, so silence is held at a floor of -100 dB.
    EXPECT_EQ (ParaFreqGraph::computeLevels ({ &silent }, 48000.0, 20).front().y, -100.0f);
}

TEST_F (ParaEQControlsTest, WithEveryBandDisabledTheCurveIsTheZeroDecibelLine)
{
    // Levels are flat when there is no rate, so a rate is set first to let the flat line speak for
    // the disabled bands.
    prepare();
    ParaEQControls ui (&eq);
    for (int band = 0; band < ParametricEQProcessor::numBands; ++band)
        eq.getBand (band).enabledParam.setValueInUnits (0.0f);

    ui.freqGraph.timerCallback();
    const auto points = pointsOf (ui.freqGraph.getResponsePath());
    ASSERT_EQ (points.size(), 193u); // 192 columns and the corner point
    for (size_t i = 0; i + 1 < points.size(); ++i)
        EXPECT_FLOAT_EQ (points[i].y, 185.0f / 2.0f) << i;
    EXPECT_EQ (points.back(), juce::Point<float> (0.0f, 0.0f));

    // an enabled shelf with gain lifts it somewhere
    eq.getBand (0).enabledParam.setValueInUnits (1.0f);
    bandParam (eq, 0, "Gain").setValueInUnits (12.0f);
    deliverParameterChanges();
    ui.freqGraph.timerCallback();
    const auto lifted = pointsOf (ui.freqGraph.getResponsePath());
    // A smaller y is a higher level. The front point is the lowest frequency, and it has to rise
    // by more than 10 pixels.
    EXPECT_LT (lifted.front().y, 185.0f / 2.0f - 10.0f);
}

TEST_F (ParaEQControlsTest, PressesSelectTheLastMatchingHandleAndAMissClearsQuietly)
{
    ParaEQControls ui (&eq);
    auto& graph = ui.freqGraph;

    // two handles on one spot: the later band wins
    for (const int band : { 0, 1 })
    {
        bandParam (eq, band, "Freq").setNormalisedValue (0.4f, true, 0.0);
        bandParam (eq, band, "Gain").setNormalisedValue (0.5f, true, 0.0);
    }
    // Both handles lie near x = 80, y = 92.5, so only the order of the bands can decide.
    graph.mouseDown (mouseEvent (graph, handleOf (graph, 1)));
    EXPECT_EQ (graph.selectedBand, &eq.getBand (1));
    pumpMessages (20);
    EXPECT_EQ (ui.bandSelector.selectedIndex, 1);

    // far from every handle: no selection, no broadcast, the selector keeps its row, a drag moves nothing
    graph.mouseDown (mouseEvent (graph, { 199.0f, 2.0f }));
    EXPECT_EQ (graph.selectedBand, nullptr);
    // Gives a broadcast, if one had been sent, the chance to arrive and change the row.
    pumpMessages (20);
    EXPECT_EQ (ui.bandSelector.selectedIndex, 1);
    const auto before = bandParam (eq, 1, "Freq").getNormalisedValue();
    graph.mouseDrag (mouseEvent (graph, { 10.0f, 10.0f }, { 199.0f, 2.0f }));
    EXPECT_EQ (bandParam (eq, 1, "Freq").getNormalisedValue(), before);

    // the selector below its last row selects no band
    ui.bandSelector.mouseDown (mouseEvent (ui.bandSelector, { 5.0f, 80.0f }));
    // The miss already left this null. Setting a band makes the null below evidence that the
    // selector cleared it.
    graph.selectedBand = &eq.getBand (0);
    pumpMessages (20);
    // 80 / 17 rounds down to 4, a row the selector records although no band belongs to it.
    EXPECT_EQ (ui.bandSelector.selectedIndex, 4);
    EXPECT_EQ (graph.selectedBand, nullptr);
}

TEST_F (ParaEQControlsTest, TheGridAndTheSelectedHandleAreDrawnWhereTheyBelong)
{
    prepare();
    ParaEQControls ui (&eq);
    auto& graph = ui.freqGraph;
    ASSERT_EQ (graph.getWidth(), 200);
    // log (1000 / 10) / log (2204) is about 0.598, and 200 times that truncates to 119.
    EXPECT_EQ ((int) (200.0 * ParaFreqGraph::positionOf (1000.0)), 119);

    ui.bandSelector.mouseDown (mouseEvent (ui.bandSelector, { 5.0f, 17.0f * 2 + 3.0f }));
    pumpMessages (20);
    ASSERT_EQ (graph.selectedBand, &eq.getBand (2));

    graph.timerCallback();
    const auto image = render (graph);
    // A spot away from the 1 kHz line serves as the reference colour. The line must be one pixel
    // wide, so columns 118 and 120 have to match the reference.
    const auto background = image.getPixelAt (130, 50);
    EXPECT_FALSE (coloursMatch (image.getPixelAt (119, 50), background, 1));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (118, 50), background, 1));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (120, 50), background, 1));
    EXPECT_TRUE (hasInk (image, { 121, graph.getHeight() - 12, 20, 10 }, background, 24)); // "1k"

    const auto centre = handleOf (graph, 2);
    EXPECT_TRUE (colourAt (image, (int) centre.x, (int) centre.y, juce::Colour (0xFFFF4500), 8));
}
