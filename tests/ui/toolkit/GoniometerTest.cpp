/*
 * Tests the stereo scope, which is also an XY pad for two parameters. Samples are pushed into the
 * left and right FIFOs, then timerCallback() is called by hand: it drains them, plots into the
 * scope's image and, on the first beat of a bar, lets its feedback settings drift. The fixture
 * owns FIFOs, context and processor, so they outlive the scopes created inside the tests. Mouse
 * events are synthesised and parameters read back.
 */
#include "ui/toolkit/Goniometer.h"

#include "support/FakePlayHead.h"
#include "support/MouseTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/RenderTestSupport.h"

#include <vector>

using namespace rivetta::test;

namespace
{
// A scope whose shift amounts the test can read.
struct OpenGoniometer : Goniometer
{
    using Goniometer::Goniometer;
    float baseHue() const { return baseHueOffset; }
    float saturation() const { return saturationScale; }
};

// True between the start and the end of a mouse gesture on the parameter.
bool inGesture (MidiParam& p) { return (bool) p.getValueObject()->getGestureValue().getValue(); }

bool lit (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha() > 0; }
} // namespace

class GoniometerTest : public DataRootTest
{
protected:
    void SetUp() override
    {
        DataRootTest::SetUp();
        // The FIFOs need their size before a test pushes into them. Starting on beat 3 keeps the
        // feedback still unless a test moves to beat 1.
        left.setSize (1024);
        right.setSize (1024);
        atBeat (3);
    }

    // The context's transport stopped on a beat of a 4/4 bar.
    void atBeat (int beat)
    {
        // Beats count from 1 and the host position from 0, so beat 3 becomes position 2.0 at 120
        // bpm.
        FakePlayHead host (120.0, (double) (beat - 1), false);
        context->playHead.copyPositionFrom (&host);
    }

    void push (float l, float r, int n)
    {
        // A constant level on each side puts all n samples on the same point of the plot, which
        // makes its pixel predictable.
        const std::vector<float> ls ((size_t) n, l), rs ((size_t) n, r);
        left.push (ls.data(), n);
        right.push (rs.data(), n);
    }

    std::shared_ptr<EngineContext> context = std::make_shared<EngineContext>();
    ScopeFifo left, right;
    TestProcessor processor;
};

TEST_F (GoniometerTest, StartsAsSpecifiedAndTintsMoreThanOtherComponents)
{
    OpenGoniometer scope (&left, &right, context);
    EXPECT_EQ (scope.getImage().getBounds(), juce::Rectangle<int> (0, 0, 400, 400));
    EXPECT_TRUE (isFullyTransparent (scope.getImage()));
    EXPECT_FLOAT_EQ (scope.getZoom(), 1.05f);
    EXPECT_FLOAT_EQ (scope.getRotation(), 0.0f);
    EXPECT_FLOAT_EQ (scope.getFade(), 0.75f);
    EXPECT_FLOAT_EQ (scope.baseHue(), 0.5f);
    EXPECT_FLOAT_EQ (scope.saturation(), 1.4f);
    EXPECT_TRUE (scope.isOpaque());
    EXPECT_EQ (scope.getTimerInterval(), 50);
}

TEST_F (GoniometerTest, PadSetsBothParametersInsideGestures)
{
    auto* x = processor.getParam (0);
    auto* y = processor.getParam (1);
    Goniometer scope (&left, &right, context);
    scope.setSize (200, 200);

    // without parameters the pad does nothing
    scope.mouseDown (mouseEvent (scope, { 100.0f, 100.0f }, { 100.0f, 100.0f }));
    scope.mouseUp (mouseEvent (scope, { 100.0f, 100.0f }, { 100.0f, 100.0f }));

    scope.setXYParameters (x, y);
    scope.mouseDown (mouseEvent (scope, { 100.0f, 100.0f }, { 100.0f, 100.0f }));
    // 100 of 200 pixels is 0.5 on both axes.
    EXPECT_FLOAT_EQ (x->getNormalisedValue(), 0.5f);
    EXPECT_FLOAT_EQ (y->getNormalisedValue(), 0.5f);
    EXPECT_TRUE (inGesture (*x));
    EXPECT_TRUE (inGesture (*y));

    // x would be 260 / 200 = 1.3 and is held at 1. y counts from the bottom: 1 - 150 / 200 = 0.25.
    scope.mouseDrag (mouseEvent (scope, { 260.0f, 150.0f }, { 100.0f, 100.0f }));
    EXPECT_FLOAT_EQ (x->getNormalisedValue(), 1.0f) << "past the right edge";
    EXPECT_FLOAT_EQ (y->getNormalisedValue(), 0.25f) << "upwards is more";

    scope.mouseUp (mouseEvent (scope, { 260.0f, 150.0f }, { 100.0f, 100.0f }));
    // Releasing must close both gestures, even though the mouse is outside the component by now.
    EXPECT_FALSE (inGesture (*x));
    EXPECT_FALSE (inGesture (*y));
}

TEST_F (GoniometerTest, PictureFollowsTheSizeOnlyWhenLargeEnough)
{
    Goniometer scope (&left, &right, context);
    // 80 pixels of width is too small, so the initial 400 x 400 picture is kept rather than
    // replaced.
    scope.setSize (80, 300);
    EXPECT_EQ (scope.getImage().getBounds(), juce::Rectangle<int> (0, 0, 400, 400));
    scope.setSize (300, 200);
    EXPECT_EQ (scope.getImage().getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

    // the picture still draws after it was replaced
    push (0.5f, 0.5f, 64);
    scope.timerCallback();
    // Full scale spans a quarter of each side, so level 0.5 lands at 150 + 0.5 * 75 = 187 across
    // and 100 + 0.5 * 50 = 125 down.
    EXPECT_TRUE (lit (scope.getImage(), 150 + 75 / 2, 100 + 25));
}

TEST_F (GoniometerTest, PlotsLeftAcrossAndRightDownTheImage)
{
    struct Case
    {
        float l, r;
        juce::Point<int> on, off;
    };
    // a 200 x 200 picture: full scale reaches a quarter of the width from the centre
    const Case cases[] = {
        { 0.5f, 0.5f, { 125, 125 }, { 125, 75 } },  // mono: the falling diagonal
        { 0.5f, -0.5f, { 125, 75 }, { 125, 125 } }, // opposite polarity: the other one
        { 1.0f, 1.0f, { 150, 150 }, { 199, 199 } }, // full scale stops short of the edge
    };

    for (const auto& c : cases)
    {
        // A new scope for each case, because an earlier trace would linger in the picture and
        // could light the pixel that has to stay dark.
        Goniometer scope (&left, &right, context);
        scope.setSize (200, 200);
        push (c.l, c.r, 64);
        scope.timerCallback();

        // The callback has to take all the samples, or they would leak into the next case through
        // the shared FIFOs.
        EXPECT_EQ (left.getNumPending(), 0);
        EXPECT_TRUE (lit (scope.getImage(), c.on.x, c.on.y)) << c.l << ", " << c.r << ": " << saveRender (scope.getImage(), "plot").getFullPathName();
        EXPECT_FALSE (lit (scope.getImage(), c.off.x, c.off.y)) << c.l << ", " << c.r;
        EXPECT_GT (scope.getLoudness(), 0.0f);
    }
}

TEST_F (GoniometerTest, SilencePlotsTheTraceColourAtLowSaturation)
{
    Goniometer scope (&left, &right, context);
    scope.setSize (200, 200);
    const juce::Colour trace (0xff2060c0);
    scope.setColour (10006, trace);

    push (0.0f, 0.0f, 64);
    scope.timerCallback();

    // Silence falls on the exact centre. With a loudness of 0 the trace keeps its hue but is drawn
    // at a saturation of 0.4.
    EXPECT_TRUE (colourAt (scope.getImage(), 100, 100, trace.withSaturation (0.4f)));
    EXPECT_FLOAT_EQ (scope.getLoudness(), 0.0f);
}

TEST_F (GoniometerTest, TooFewSamplesLeaveThePictureFrozen)
{
    Goniometer scope (&left, &right, context);
    scope.setSize (200, 200);
    push (0.5f, 0.5f, 64);
    scope.timerCallback();
    // juce::Image shares its pixels when copied, so without createCopy() the comparison would be
    // of the picture with itself.
    const auto before = scope.getImage().createCopy();

    // The first callback emptied the FIFOs, so exactly 19 samples are pending here, too few for a
    // plot.
    push (-0.5f, 0.5f, 19);
    scope.timerCallback();
    EXPECT_TRUE (rendersEqual (scope.getImage(), before, 0)) << "no fade, no plot, no feedback";
    EXPECT_EQ (left.getNumPending(), 19) << "the samples wait for more";
}

TEST_F (GoniometerTest, FeedbackDriftsOnlyOnTheFirstBeatAndStaysInRange)
{
    Goniometer scope (&left, &right, context);
    scope.setSize (200, 200);

    for (int tick = 0; tick < 20; ++tick)
    {
        // Fresh samples on every tick, since a callback that finds too few leaves everything as it
        // is and the test would prove nothing.
        push (0.3f, -0.2f, 32);
        scope.timerCallback();
    }
    EXPECT_FLOAT_EQ (scope.getZoom(), 1.05f) << "beat 3";
    EXPECT_FLOAT_EQ (scope.getRotation(), 0.0f);
    EXPECT_FLOAT_EQ (scope.getFade(), 0.75f);

    atBeat (1);
    bool moved = false;

    for (int tick = 0; tick < 400; ++tick)
    {
        push (0.3f, -0.2f, 32);
        scope.timerCallback();
        // Exact comparison is intended: any departure from the starting values counts, and a
        // single tick is enough.
        moved = moved || scope.getZoom() != 1.05f || scope.getRotation() != 0.0f || scope.getFade() != 0.75f;

        // The limits are asserted on each tick, so a value that strays and comes back is caught as
        // well.
        ASSERT_GE (scope.getZoom(), 0.95f);
        ASSERT_LE (scope.getZoom(), 1.5f);
        ASSERT_GE (scope.getRotation(), -0.05f);
        ASSERT_LE (scope.getRotation(), 0.05f);
        ASSERT_GE (scope.getFade(), 0.5f);
        ASSERT_LE (scope.getFade(), 0.99f);
    }
    EXPECT_TRUE (moved);
}

TEST_F (GoniometerTest, PaintsTheCaptionAndTheHandle)
{
    auto* x = processor.getParam (0);
    auto* y = processor.getParam (1);
    // the scope tints the colours its parent gives it
    juce::Component parent;
    parent.setSize (200, 200);
    Goniometer scope (&left, &right, context);
    scope.setSize (200, 200);
    parent.addAndMakeVisible (scope);
    scope.setColour (10034, juce::Colours::black);
    parent.setColour (10005, juce::Colours::white);

    // The two renders differ in colour 10020 alone, so any difference between them comes from what
    // is drawn with it.
    parent.setColour (10020, juce::Colours::white);
    const auto captioned = render (scope);
    parent.setColour (10020, juce::Colours::transparentBlack);
    const auto bare = render (scope);

    EXPECT_TRUE (rendersDiffer (captioned, bare, { 7, 7, 200, 12 }));
    // Starts at y = 19, right below the caption strip of y 7 to 18, and leaves out an 8 pixel
    // margin for the rim.
    EXPECT_TRUE (rendersEqual (captioned, bare, { 8, 19, 184, 172 })) << "the caption stays in its line (the rim takes its colour too)";

    // x = 0.75 of 200 is 150, and y = 0.25 from the bottom is (1 - 0.25) * 200 = 150. The bare
    // render had no parameters and so no handle.
    x->setNormalisedValue (0.75f, false, 0.0);
    y->setNormalisedValue (0.25f, false, 0.0);
    scope.setXYParameters (x, y);
    const auto withHandle = render (scope);
    EXPECT_TRUE (rendersDiffer (withHandle, bare, { 144, 144, 12, 12 })) << "a ring about (150, 150)";
    EXPECT_TRUE (rendersEqual (withHandle, bare, { 8, 19, 120, 100 }));
}
