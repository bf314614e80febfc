#include "effects/motion/flanger/FlangerProcessor.h"
#include "effects/motion/lfo/WaveGenProcessor.h"
#include "ui/effect_editors/flanger/FlangerUI.h"
#include "ui/effect_editors/lfo/WaveGeneratorGraph.h"

#include "support/TempDataRoot.h"

#include <vector>

using namespace rivetta::test;

class WaveGraph : public DataRootTest
{
};

class FlangerEditor : public DataRootTest
{
};

TEST_F (WaveGraph, AGeneratorsGraphShowsItsSineBoundToFreqAndAmp)
{
    WaveGenProcessor generator;
    std::unique_ptr<juce::Component> made (generator.createWaveGraph());
    auto* graph = dynamic_cast<WaveGeneratorGraph*> (made.get());
    ASSERT_NE (graph, nullptr);

    EXPECT_EQ (graph->getSource(), &generator.oscillator);
    EXPECT_EQ (graph->freqParam, generator.getParam (WaveGenProcessor::freqIndex));
    EXPECT_EQ (graph->ampParam, generator.getParam (WaveGenProcessor::ampIndex));
    EXPECT_EQ (graph->getSelector().getSelectedIndex(), (int) WaveOscillator::sine);
    EXPECT_EQ (graph->getSelector().getName(), "wave");
    EXPECT_EQ (graph->getCacheImage().getWidth(), 400);
    EXPECT_EQ (graph->getCacheImage().getHeight(), 20);
    EXPECT_TRUE (graph->isTimerRunningNow());
    EXPECT_EQ (graph->getTimerIntervalMs(), 50);
    EXPECT_FALSE (graph->getSelector().isVisible()) << "hidden until the mouse comes";

    // Choosing a wave sets the oscillator's; the display fills from its FIFO.
    graph->getSelector().setSelectedIndex (WaveOscillator::square);
    graph->getSelector().dispatchPendingMessages();
    EXPECT_EQ (generator.oscillator.getWaveType(), (int) WaveOscillator::square);
    generator.oscillator.setIncrement (0.01f);
    generator.oscillator.advanceBlock (2000);
    EXPECT_EQ (graph->drainSource(), 100);

    graph->setSize (300, 100);
    EXPECT_EQ (graph->getCacheImage().getWidth(), 300);
    EXPECT_EQ (graph->getSelector().getBounds(), juce::Rectangle<int> (258, 2, 40, 20));
}

TEST_F (WaveGraph, WithoutASourceItShowsTheDefaultWaveAndNothingElse)
{
    auto graph = std::make_unique<WaveGeneratorGraph> (nullptr);
    EXPECT_EQ (graph->getSelector().getSelectedIndex(), 0);
    EXPECT_EQ (graph->drainSource(), 0);
    for (const auto v : graph->getDisplay())
        ASSERT_EQ (v, 0.0f);

    graph->setSize (200, 60);
    const auto image = graph->createComponentSnapshot (graph->getLocalBounds());
    EXPECT_EQ (image.getWidth(), 200);

    // Choosing a wave without a source changes nothing and does not crash.
    graph->getSelector().setSelectedIndex (2);
    graph->getSelector().dispatchPendingMessages();
}

TEST_F (WaveGraph, DraggingSetsFrequencyAcrossAndAmplitudeUp)
{
    WaveGenProcessor generator;
    std::unique_ptr<juce::Component> made (generator.createWaveGraph());
    auto* graph = dynamic_cast<WaveGeneratorGraph*> (made.get());
    ASSERT_NE (graph, nullptr);
    graph->setSize (200, 100);

    const auto& source = juce::Desktop::getInstance().getMainMouseSource();
    auto event = [&] (float x, float y) {
        return juce::MouseEvent (source, { x, y }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, graph, graph, juce::Time::getCurrentTime(), { x, y }, juce::Time::getCurrentTime(), 1, false);
    };

    graph->mouseDown (event (50.0f, 25.0f));
    EXPECT_TRUE (generator.getParam (WaveGenProcessor::freqIndex)->isHeldOrInGesture());
    graph->mouseDrag (event (150.0f, 120.0f));
    graph->mouseUp (event (150.0f, 120.0f));

    EXPECT_NEAR (generator.getParam (WaveGenProcessor::freqIndex)->getNormalisedValue(), 0.75f, 0.01f);
    EXPECT_NEAR (generator.getParam (WaveGenProcessor::ampIndex)->getNormalisedValue(), 0.0f, 0.01f);
}

TEST_F (WaveGraph, AGraphDestroyedBeforeItsOscillatorLeavesNothingRunning)
{
    auto generator = std::make_unique<WaveGenProcessor>();
    {
        std::unique_ptr<juce::Component> graph (generator->createWaveGraph());
        ASSERT_NE (graph, nullptr);
    }
    pumpMessages (120); // a timer still running would call into the deleted graph
    generator.reset();
    pumpMessages (60);
}

TEST_F (FlangerEditor, LaysOutItsControlsAsDrawn)
{
    FlangerProcessor flanger;
    std::unique_ptr<juce::Component> made (flanger.createUI());
    auto* ui = dynamic_cast<FlangerUI*> (made.get());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getWidth(), 400);
    EXPECT_EQ (ui->getHeight(), 250);
    EXPECT_EQ (ui->getTooltip(), "Flanger\nA flanger creates a subtle audio doubling effect.  We use stereo spreading and feedback to heighten the effect.");

    ASSERT_EQ (ui->sliders.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (ui->getSlider (i)->getMidiParam(), flanger.getParam (i)) << i;

    using R = juce::Rectangle<int>;
    EXPECT_EQ (ui->getSlider (FlangerProcessor::warpIndex)->getBounds(), R (20, 0, 175, 20));
    EXPECT_EQ (ui->getSlider (FlangerProcessor::mixIndex)->getBounds(), R (225, 0, 175, 20));
    EXPECT_EQ (ui->getSlider (FlangerProcessor::depthIndex)->getBounds(), R (0, 25, 20, 205));
    EXPECT_EQ (ui->graph->getBounds(), R (20, 25, 175, 205));
    EXPECT_EQ (ui->getSlider (FlangerProcessor::freqIndex)->getBounds(), R (20, 230, 175, 20));
    EXPECT_EQ (ui->getSlider (FlangerProcessor::spreadIndex)->getBounds(), R (205, 25, 20, 205));
    EXPECT_EQ (ui->goniometer->getBounds(), R (225, 25, 175, 205));
    EXPECT_EQ (ui->getSlider (FlangerProcessor::feedbackIndex)->getBounds(), R (225, 230, 175, 20));

    EXPECT_EQ (ui->graph->getSource(), &flanger.lfo.oscillator);
    EXPECT_EQ (ui->graph->ampParam, flanger.getParam (FlangerProcessor::depthIndex));
}

TEST_F (FlangerEditor, TheGoniometerReadsTheWetSignalAndDragsFeedbackAndSpread)
{
    FlangerProcessor flanger;
    FlangerUI ui (&flanger);

    // the scope draws the wet signal it was given
    auto inkedPixels = [] (const juce::Image& image) {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ (inkedPixels (ui.goniometer->getImage()), 0);

    const std::vector<float> wet (64, 0.5f);
    flanger.scopeFifos[0].push (wet.data(), (int) wet.size());
    flanger.scopeFifos[1].push (wet.data(), (int) wet.size());
    ui.goniometer->timerCallback();
    EXPECT_EQ (flanger.scopeFifos[0].getNumPending(), 0);
    EXPECT_GT (inkedPixels (ui.goniometer->getImage()), 0);

    const auto& source = juce::Desktop::getInstance().getMainMouseSource();
    auto* g = ui.goniometer.get();
    const juce::MouseEvent down (source, { 43.75f, 51.25f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, g, g, juce::Time::getCurrentTime(), { 43.75f, 51.25f }, juce::Time::getCurrentTime(), 1, false);
    g->mouseDown (down);
    g->mouseUp (down);

    EXPECT_NEAR (flanger.getParam (FlangerProcessor::feedbackIndex)->getNormalisedValue(), 0.25f, 0.01f);
    EXPECT_NEAR (flanger.getParam (FlangerProcessor::spreadIndex)->getNormalisedValue(), 0.75f, 0.01f);
}
