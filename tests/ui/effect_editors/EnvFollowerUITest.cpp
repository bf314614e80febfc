/*
 * Feeds constant blocks to an envelope follower and checks what its editor and graph make of them.
 * The processor puts levels into a fifo; the graph's timer callback and paint move them into
 * histories that are read newest first. Presses on the graph set a threshold parameter if it was
 * given one. The fixture prepares the processor, and each test builds its own graph or editor on
 * it.
 */
#include "effects/motion/envfollower/EnvFollowerProcessor.h"
#include "ui/effect_editors/envfollower/EnvFollowerUI.h"

#include "support/FakePlayHead.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
// Builds a first left-button press at x = 10. Only y varies, as the threshold tests depend on
// height alone. The same event serves for mouseDown and mouseDrag.
juce::MouseEvent pressAt (juce::Component& c, float y)
{
    const juce::Point<float> pos (10.0f, y);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                             juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), 1, false);
}

class EnvFollowerUITest : public DataRootTest
{
protected:
    EnvFollowerUITest()
    {
        // The shared device setup gets the same rate and block size as the processor, and gets
        // them before prepareToPlay.
        auto shared = EngineContext::getShared();
        shared->deviceSetup.set (44100.0, 512);
        follower.setPlayHead (&head);
        follower.prepareToPlay (44100.0, 512);
    }

    // Sends one block with the same value in both channels, so its level is known exactly: 0.1 is
    // 20 * log10 (0.1) = -20 dB.
    void feed (float value)
    {
        juce::AudioBuffer<float> block (2, 512);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), value, 512);
        juce::MidiBuffer midi;
        follower.processBlock (block, midi);
    }

    // Calls paint directly on an image of a chosen size, which need not match the graph's own.
    // That lets a graph of width 0 be painted too.
    static juce::Image paintInto (EnvGraph& graph, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        graph.paint (g);
        return image;
    }

    // Declared before the follower, which is given a pointer to it: members are destroyed in
    // reverse order, so the play head outlives its user.
    FakePlayHead head { 120.0, 0.0 };
    EnvFollowerProcessor follower;
};
} // namespace

TEST_F (EnvFollowerUITest, TheGraphTakesTheTopHalfAndEightSlidersTheBottom)
{
    std::unique_ptr<juce::Component> made (follower.createUI());
    auto* ui = dynamic_cast<EnvFollowerUI*> (made.get());
    ASSERT_NE (ui, nullptr);

    ui->setSize (400, 200);
    EXPECT_EQ (ui->graph.getBounds(), juce::Rectangle<int> (0, 0, 400, 100));
    ASSERT_EQ (ui->sliders.size(), 8);
    for (int i = 0; i < 8; ++i)
    {
        // 400 / 8 = 50 pixels for each slider, so slider 3 starts at x = 150.
        EXPECT_EQ (ui->sliders[i]->getBounds(), juce::Rectangle<int> (50 * i, 100, 50, 100)) << i;
        EXPECT_EQ (ui->sliders[i]->getMidiParam(), follower.getParam (i)) << i;
        EXPECT_TRUE (ui->sliders[i]->isVisible());
    }
}

TEST_F (EnvFollowerUITest, PressesSetTheThresholdOnlyWhenTheGraphHasOne)
{
    auto* threshold = follower.getParam (EnvFollowerProcessor::thresholdIndex);
    EnvGraph graph (&follower, threshold);
    graph.setSize (300, 120);

    // Height maps to the normalised value from the top down: on 120 pixels, y = 0 gives 1, y = 120
    // gives 0 and y = 60 gives 0.5.
    graph.mouseDown (pressAt (graph, 0.0f));
    EXPECT_NEAR (threshold->getNormalisedValue(), 1.0f, 1.0e-6f);
    graph.mouseDrag (pressAt (graph, 120.0f));
    EXPECT_NEAR (threshold->getNormalisedValue(), 0.0f, 1.0e-6f);
    graph.mouseDrag (pressAt (graph, 60.0f));
    EXPECT_NEAR (threshold->getNormalisedValue(), 0.5f, 1.0e-6f);

    EnvGraph without (&follower, nullptr);
    without.setSize (300, 120);
    without.mouseDown (pressAt (without, 0.0f));
    without.mouseDrag (pressAt (without, 120.0f));
    // The 0.5 left by the other graph's last drag must survive. A press reaching the parameter
    // would have made it 1, and the drag after it 0.
    EXPECT_NEAR (threshold->getNormalisedValue(), 0.5f, 1.0e-6f);
}

TEST_F (EnvFollowerUITest, PaintDrainsTheFifosIntoTheHistories)
{
    EnvGraph graph (&follower, nullptr);
    graph.setSize (300, 100);

    // nothing fed: the histories stay at 0
    paintInto (graph, 300, 100);
    for (int ago = 0; ago < EnvGraph::historyLength; ++ago)
        ASSERT_EQ (graph.getLevelHistory (ago), 0.0f) << ago;

    std::vector<float> envelopes;
    for (int b = 0; b < 10; ++b)
    {
        feed (0.1f);
        // Kept after each block, because the next block overwrites the output with its own
        // envelope.
        envelopes.push_back (follower.output[0]);
    }

    graph.timerCallback();
    const auto image = paintInto (graph, 300, 100);

    for (int ago = 0; ago < 10; ++ago)
    {
        EXPECT_NEAR (graph.getLevelHistory (ago), -20.0f, 1.0e-3f) << ago;
        // The histories count back from the newest entry: ago 0 is the tenth block, envelopes[9],
        // and ago 9 is the first, envelopes[0].
        EXPECT_EQ (graph.getEnvelopeHistory (ago), envelopes[(size_t) (9 - ago)]) << ago;
    }
    // Ten blocks make ten entries, so the eleventh still has its initial 0. One entry too many
    // would show here.
    EXPECT_EQ (graph.getLevelHistory (10), 0.0f);
    EXPECT_EQ (follower.levelFifo.getNumPending(), 0);

    // something besides the background was drawn
    const auto background = image.getPixelAt (0, 0);
    int drawn = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x)
            drawn += image.getPixelAt (x, y) != background ? 1 : 0;
    EXPECT_GT (drawn, 100);
}

TEST_F (EnvFollowerUITest, AGraphWithNoWidthPaintsOnlyItsBackground)
{
    for (int b = 0; b < 5; ++b)
        feed (0.1f);

    // The fed blocks give the graph something to draw, so a plain background comes from the
    // missing width and not from missing data.
    EnvGraph graph (&follower, nullptr);
    graph.setSize (0, 100);
    const auto image = paintInto (graph, 20, 100);
    const auto background = image.getPixelAt (0, 0);

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), background) << x << ", " << y;
}
