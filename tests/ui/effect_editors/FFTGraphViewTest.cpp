/*
 * Drives a spectrum view with a sine and an injected clock and checks its fading, band count and
 * drawing. Audio goes through the analyser's processBlock, the view's timer callback decides
 * whether it is active and moves its fade level, and painting builds the curve. The tests call
 * these steps by hand and in that order, so results do not hang on real timers. Rendered images
 * are judged by counting path lines and visible pixels.
 */
#include "effects/tone/fft/FFTProcessor.h"
#include "effects/InternalPluginFactory.h"
#include "platform/Clock.h"
#include "ui/effect_editors/fft/FFTGraphView.h"

#include "support/FakePlayHead.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
class FFTGraphViewTest : public DataRootTest
{
protected:
    FFTGraphViewTest()
    {
        analyser.setPlayHead (&head);
        analyser.prepareToPlay (44100.0, 512);
    }

    // Sends a sine of 0.1 radians per sample, about 702 Hz at 44.1 kHz. The phase moves on by 512
    // once per call, so successive single-block calls join without a jump, while the blocks within
    // one call repeat the same samples.
    void feed (float amplitude, int blocks = 1)
    {
        juce::AudioBuffer<float> block (2, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                block.setSample (c, i, amplitude * (float) std::sin (0.1 * (i + phase)));
        phase += 512;
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
            analyser.processBlock (block, midi);
    }

    // Counts straight segments only. The startNewSubPath elements are left out, so a path that has
    // been started but has no lines counts as 0.
    static int countLines (const juce::Path& path)
    {
        int lines = 0;
        for (juce::Path::Iterator it (path); it.next();)
            lines += it.elementType == juce::Path::Iterator::lineTo ? 1 : 0;
        return lines;
    }

    // The image starts transparent and is at least 1 x 1, as an image needs some size. Whatever
    // the component paints then shows up as alpha above 0.
    static juce::Image render (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    static int visiblePixels (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    }

    // Declared ahead of the analyser, so it is destroyed after the processor that was given its
    // address.
    FakePlayHead head { 120.0, 0.0 };
    FFTProcessor analyser;
    int phase = 0;
};
} // namespace

TEST_F (FFTGraphViewTest, IsTheAnalysersEditorAndLetsClicksThrough)
{
    auto made = createInternalPlugin (FFTProcessor::id);
    ASSERT_NE (made, nullptr);
    std::unique_ptr<juce::Component> ui (made->createUI());
    auto* view = dynamic_cast<FFTGraphView*> (ui.get());
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->getWidth(), 300);
    EXPECT_EQ (view->getHeight(), 300);
    // The view must show the very instance that opened it, not another analyser.
    EXPECT_EQ (view->processor, made.get());

    bool children = true, self = true;
    view->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST_F (FFTGraphViewTest, FadesInWhileAudioArrivesAndOutWhenItStops)
{
    // Time moves only through Clock::advance, which makes the age of the last block exact to the
    // millisecond.
    const Clock::ScopedInjectedTime time (1000000);
    FFTGraphView view (&analyser);

    for (int tick = 1; tick <= 12; ++tick)
    {
        feed (0.5f);
        Clock::advance (50);
        view.timerCallback();
        EXPECT_TRUE (view.isActive);
        // The level rises by 10 per tick up to 100: tick 3 gives 30, tick 10 reaches the top, and
        // ticks 11 and 12 check that it stays there.
        EXPECT_EQ (view.fadeLevel, std::min (100.0f, 10.0f * tick)) << tick;
    }

    // A block 100 ms ago still counts.
    Clock::advance (50);
    view.timerCallback();
    EXPECT_TRUE (view.isActive);

    // The host stopped: nothing reaches the analyser any more.
    Clock::advance (1);

    // The last block is now 101 ms old, just past the limit. Fading out takes 5 per tick, half the
    // speed of fading in, so 100 reaches 0 at tick 20.
    for (int tick = 1; tick <= 20; ++tick)
    {
        view.timerCallback();
        Clock::advance (50);
        EXPECT_FALSE (view.isActive);
        EXPECT_EQ (view.fadeLevel, 100.0f - 5.0f * tick) << tick;
    }

    // One tick more must not take the level below 0.
    view.timerCallback();
    EXPECT_EQ (view.fadeLevel, 0.0f);
}

TEST_F (FFTGraphViewTest, BandCountFollowsTheWidth)
{
    FFTGraphView view (&analyser);
    feed (0.5f, 20);

    // 640 and 641 lie on either side of a step: one pixel more doubles the bands from 256 to 512.
    for (const auto& [width, bands] : { std::pair { 300, 128 }, { 640, 256 }, { 641, 512 } })
    {
        view.setSize (width, 200);
        render (view);
        EXPECT_EQ (view.numBandsDrawn, bands) << width;
    }
}

TEST_F (FFTGraphViewTest, DrawsTheCurveOnlyWithASignalAndNothingWhenTooSmall)
{
    const Clock::ScopedInjectedTime time (1000000);
    FFTGraphView view (&analyser);
    view.trailDecay = 0.0f; // only the newest curve

    // Ten ticks of 10 bring the fade level to 100, so the curve is drawn at full strength when the
    // pixels are counted.
    for (int tick = 0; tick < 10; ++tick)
    {
        feed (0.5f, 20);
        Clock::advance (50);
        view.timerCallback();
    }

    const auto drawn = render (view);
    EXPECT_GT (countLines (view.curve), 128);
    const auto bounds = view.curve.getBounds();
    // The curve has to span the whole trail image in both directions, leaving no strip at the
    // edges.
    EXPECT_NEAR (bounds.getWidth(), (float) view.trailImage.getWidth(), 0.01f);
    EXPECT_NEAR (bounds.getHeight(), (float) view.trailImage.getHeight(), 0.01f);
    EXPECT_GT (visiblePixels (drawn), 1000);

    // Silence: the flag clears and the curve keeps no lines.
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    analyser.processBlock (silence, midi);
    render (view);
    EXPECT_EQ (countLines (view.curve), 0);

    // Width and height are tried separately: 49 is too narrow although 200 high, and 40 is too low
    // although 200 wide.
    view.setSize (49, 200);
    EXPECT_EQ (visiblePixels (render (view)), 0);
    view.setSize (200, 40);
    EXPECT_EQ (visiblePixels (render (view)), 0);
}
