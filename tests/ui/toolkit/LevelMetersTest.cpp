/*
 * Tests the audio level meter, with its falling peak markers and optional gain slider, and the
 * MIDI meter made of stacked squares. The audio meter reads levels through pointers or from a node
 * when it paints, so a test changes a level, renders again and probes pixels. Rendering is not
 * neutral: each paint also moves the markers on. The MIDI meter is driven through the processor's
 * input level and by calling its timer callback directly.
 */
#include "ui/toolkit/AudioLevelIndicator.h"
#include "ui/toolkit/MidiLevelIndicator.h"

#include "framework/AudioNode.h"
#include "support/ProcessorTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/RepaintCounter.h"
#include "ui/toolkit/QM_Slider.h"

using namespace rivetta::test;

namespace
{
// Half-covered edge pixels satisfy neither inked() nor blank(), so a probe has to sit clearly
// inside or outside a bar.
bool inked (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha() > 200; }
bool blank (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha() == 0; }

// The node's output meters as a block would leave them.
void measure (AudioNode& node, float level)
{
    // Sets the output levels alone; the input levels stay as they were, which the input meter's
    // check relies on.
    node.outputRMS.set (0, level);
    node.outputRMS.set (1, level);
}
} // namespace

class LevelMetersTest : public DataRootTest
{};

TEST_F (LevelMetersTest, BarTopFollowsTheScale)
{
    float left = 0.1f, right = 0.1f;
    AudioLevelIndicator plain (&left, &right);
    plain.setSize (20, 100);
    EXPECT_EQ (plain.getName(), "Volume");
    EXPECT_EQ (plain.getGainSlider(), nullptr);

    const auto bare = render (plain);
    // With y growing downwards, these two probes place the top of the bar between rows 20 and 30.
    EXPECT_TRUE (inked (bare, 5, 30)) << saveRender (bare, "plain").getFullPathName();
    EXPECT_TRUE (blank (bare, 5, 20));
    EXPECT_TRUE (inked (bare, 15, 30)) << "the right channel";

    AudioNode node;
    measure (node, 0.1f);
    AudioLevelIndicator bound (&node, "nameTest", true);
    EXPECT_EQ (bound.getName(), "nameTest");
    ASSERT_NE (bound.getGainSlider(), nullptr);
    EXPECT_EQ (bound.getGainSlider()->getMidiParam(), node.volume.get());
    EXPECT_EQ (bound.getFloor(), -80.0f);
    EXPECT_EQ (bound.getCeiling(), 6.0f);

    bound.setSize (20, 100);
    // Hidden so that the pixels probed come from the bar and not from the slider lying over it.
    bound.setShowGainSlider (false);
    const auto withNode = render (bound);
    // Level 0.1 is -20 dB, which is 60 of the 86 dB between -80 and 6, about 0.70 of the height.
    // The bar top is therefore near y = 30.
    EXPECT_TRUE (inked (withNode, 5, 33)) << saveRender (withNode, "node").getFullPathName();
    EXPECT_TRUE (blank (withNode, 5, 28));

    // the input levels are another set of the node
    AudioLevelIndicator input (&node, "in", false);
    input.setSize (20, 100);
    input.setShowGainSlider (false);
    EXPECT_TRUE (isFullyTransparent (render (input).getClippedImage ({ 0, 0, 20, 97 })));
}

TEST_F (LevelMetersTest, MarkerFallsByATenthPerPaintWhileTheBarDropsAtOnce)
{
    float left = 1.0f, right = 1.0f;
    AudioLevelIndicator meter (&left, &right);
    meter.setSize (20, 100);
    // This paint lifts the markers to 1; without it they would have nothing to fall from.
    render (meter);
    EXPECT_EQ (meter.getShownLevel (0), 1.0f);

    left = right = 0.0f;
    // Each render multiplies the shown level by 0.9: 0.9, 0.81, 0.729. At 100 pixels height the
    // markers then sit at 100 * (1 - level), so 10, 19 and 27.
    for (const int y : { 10, 19, 27 })
    {
        const auto image = render (meter);
        SCOPED_TRACE (y);
        EXPECT_TRUE (inked (image, 5, y + 1)) << saveRender (image, "marker").getFullPathName();
        EXPECT_TRUE (blank (image, 5, y - 2));
        EXPECT_TRUE (blank (image, 5, y + 4));
        EXPECT_TRUE (blank (image, 5, 60)) << "the bar is gone";
    }
    EXPECT_NEAR (meter.getShownLevel (1), 0.729f, 1.0e-5f);

    // disabled: no bars, the markers stay where they were
    left = right = 1.0f;
    // The inputs are back at full level, so an enabled meter would draw full bars and raise its
    // markers.
    meter.setEnabled (false);
    const auto disabled = render (meter);
    EXPECT_TRUE (blank (disabled, 5, 60));
    EXPECT_TRUE (inked (disabled, 5, 28));
    EXPECT_NEAR (meter.getShownLevel (0), 0.729f, 1.0e-5f);
}

TEST_F (LevelMetersTest, GainSliderShowsFromElevenByThirtyOne)
{
    AudioNode node;
    // the parameters outlive the meter whose slider is attached to them
    MidiParam gain ("Gain", { 0.0f, 1.0f });
    AudioLevelIndicator meter (&node, "nameTest", true);
    // This reference is good until attachGainSlider() below replaces the slider; after that the
    // slider is fetched anew.
    auto& slider = *meter.getGainSlider();
    EXPECT_EQ (slider.style, 1);

    // The slider needs a width of 11 and a height of 31 together: 10 x 100 and 11 x 30 each miss
    // one limit by a pixel.
    const struct
    {
        int w, h;
        bool visible;
    } sizes[] = { { 10, 100, false }, { 11, 31, true }, { 11, 30, false }, { 30, 151, true } };

    for (const auto& s : sizes)
    {
        meter.setSize (s.w, s.h);
        EXPECT_EQ (slider.isVisible(), s.visible) << s.w << " x " << s.h;
        // The bounds follow the meter even while the slider is hidden.
        EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (0, 0, s.w, s.h));
    }

    // The last size, 30 x 151, would show the slider, so it is the switch that hides it here.
    meter.setShowGainSlider (false);
    EXPECT_FALSE (slider.isVisible());

    // a second slider replaces the first and takes its parameter's range
    gain.setRange (-24.0f, 12.0f);
    meter.attachGainSlider (&gain, true);
    ASSERT_NE (meter.getGainSlider(), nullptr);
    EXPECT_EQ (meter.getGainSlider()->getMidiParam(), &gain);
    // One child means that the old slider was removed and not just covered by the new one.
    EXPECT_EQ (meter.getNumChildComponents(), 1);
    EXPECT_TRUE (meter.getGainSlider()->isVisible());
    EXPECT_EQ (meter.getFloor(), -24.0f);
    EXPECT_EQ (meter.getCeiling(), 12.0f);
    EXPECT_EQ (meter.getGainSlider()->getName(), "nameTest");
}

TEST_F (LevelMetersTest, MidiSquaresLightFromTheBottom)
{
    TestProcessor processor;
    MidiLevelIndicator meter (&processor);

    // The count is not simply height over width: 100 / 20 gives 5, but 40 / 20 gives 4 rather than
    // 2, and 400 / 30 gives 12 rather than 13.
    EXPECT_EQ (MidiLevelIndicator::numSquaresFor (20, 100), 5);
    EXPECT_EQ (MidiLevelIndicator::numSquaresFor (30, 400), 12);
    EXPECT_EQ (MidiLevelIndicator::numSquaresFor (20, 40), 4);

    // fully lit, the centre column holds n squares of 19 pixels each
    processor.midiInLevel = 1.0f;
    for (const auto& [h, n] : { std::pair { 100, 5 }, std::pair { 160, 8 } })
    {
        meter.setSize (20, h);
        const auto image = render (meter);
        int lit = 0, runs = 0;
        bool inRun = false;
        for (int y = 0; y < h; ++y)
        {
            const bool full = image.getPixelAt (10, y).getAlpha() == 255;
            // A run begins where a fully opaque pixel follows one that is not, so the gaps between
            // squares separate the runs.
            runs += full && ! inRun ? 1 : 0;
            inRun = full;
            // Adding up alpha counts partly covered edge pixels by their share: five squares come
            // to 5 * 19 = 95 full pixels.
            lit += image.getPixelAt (10, y).getAlpha();
        }
        EXPECT_EQ (runs, n) << h;
        EXPECT_NEAR (lit / 255.0, n * 19.0, 1.0) << h;
    }

    // Half level lights 4 of the 8 squares. With 20 pixels per square, i = 0 is probed at y = 150,
    // the lowest one.
    processor.midiInLevel = 0.5f;
    meter.setSize (20, 160);
    const auto half = render (meter);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (colourAt (half, 10, 160 - 20 * i - 10, i < 4 ? juce::Colour (0xffffff00) : juce::Colour (0xff000000)))
            << i;
}

TEST_F (LevelMetersTest, MidiMeterRepaintsOnlyWithActivity)
{
    TestProcessor processor;
    MidiLevelIndicator meter (&processor);
    meter.setSize (20, 100);
    auto& repaints = RepaintCounter::install (meter);

    processor.midiInLevel = 0.04f;
    for (int i = 0; i < 10; ++i)
        meter.timerCallback();
    EXPECT_EQ (repaints.count, 0);

    // 0.05 is the first level that counts as activity, and from there each timer tick repaints; at
    // 0.04 none did.
    processor.midiInLevel = 0.05f;
    for (int i = 0; i < 10; ++i)
        meter.timerCallback();
    EXPECT_EQ (repaints.count, 10);
}
