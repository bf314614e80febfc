/*
 * Checks how a component derives its own tinted colours from its parent's, and how strongly the
 * tint depends on where it sits on the screen. updateShiftedColours() stores the results on the
 * component, so a test calls it, directly or through paint, before reading findColour(). The later
 * tests render a small tree, where parents paint before children and tints therefore add up.
 */
#include "ui/toolkit/ColorShiftingComponent.h"

#include "platform/DisplayGuard.h"
#include "support/JuceTest.h"
#include "support/RenderTestSupport.h"

using rivetta::test::JuceTest;

class ColorShiftingComponentTest : public JuceTest
{
};

TEST_F (ColorShiftingComponentTest, TakesTheParentsColoursTinted)
{
    juce::Component parent;
    parent.setSize (400, 300);
    parent.setColour (10006, juce::Colours::white);
    parent.setColour (10001, juce::Colour (0x00ff0000)); // transparent red
    parent.setColour (10000, juce::Colour::fromHSV (0.2f, 0.8f, 0.5f, 1.0f));

    ColorShiftingComponent child;
    parent.addAndMakeVisible (child);
    child.setBounds (10, 10, 50, 50);
    child.updateShiftedColours();

    // A grey keeps saturation 0 and only loses 5 % brightness.
    EXPECT_EQ (child.findColour (10006).getARGB(), 0xfff2f2f2u);
    EXPECT_EQ (child.findColour (10001).getAlpha(), 0);

    const auto shifted = child.findColour (10000);
    // Just a lower bound, because the hue shift also grows with the distance from the monitor
    // centre, which depends on the display.
    EXPECT_GT (shifted.getHue(), 0.2f + 0.015f);
    EXPECT_NEAR (shifted.getSaturation(), 0.8f * 1.01f, 0.01f);
    EXPECT_NEAR (shifted.getBrightness(), 0.5f * 0.95f, 0.01f);
}

TEST_F (ColorShiftingComponentTest, HuesWrapAndSaturationIsCapped)
{
    ColorShiftingComponent c;
    c.setShiftAmounts (0.5f, 1.4f);
    c.updateShiftedColours();

    const auto out = c.shiftColour (juce::Colour::fromHSV (0.9f, 0.8f, 1.0f, 1.0f), 0.0f, 1.0f);
    // With a shift of 0.5 the hue would be 0.9 + 0.5 - 1 = 0.4. Saturation would reach 0.8 * 1.4 =
    // 1.12 and is held at 1.
    EXPECT_NEAR (out.getHue(), 0.9f + c.getHueShift() - 1.0f, 0.01f);
    EXPECT_NEAR (out.getSaturation(), 1.0f, 1.0e-6f);
}

namespace
{
// A shifting component as the program's screens use it: the shift first in paint.
struct Shifting : public ColorShiftingComponent
{
    void paint (juce::Graphics&) override { updateShiftedColours(); }
};
} // namespace

TEST_F (ColorShiftingComponentTest, TintsAccumulateDownTheTreeAndFollowTheParent)
{
    juce::Component parent;
    parent.setBounds (0, 0, 300, 200);
    parent.setColour (10006, juce::Colour (0xffffffff));
    parent.setColour (10001, juce::Colour (0x00000000));

    Shifting child, grandChild;
    parent.addAndMakeVisible (child);
    child.setBounds (10, 10, 200, 150);
    child.addAndMakeVisible (grandChild);
    grandChild.setBounds (10, 10, 50, 50);

    rivetta::test::render (parent);
    EXPECT_EQ (child.findColour (10006).getARGB(), 0xfff2f2f2u);
    EXPECT_EQ (child.findColour (10001).getAlpha(), 0);
    // White loses 5 % twice: 255 * 0.95 * 0.95 is about 230, or 0xe6. The tolerance of 1 absorbs
    // the rounding at each level.
    EXPECT_TRUE (rivetta::test::coloursMatch (grandChild.findColour (10006), juce::Colour (0xffe6e6e6), 1));

    juce::Component other;
    other.setBounds (0, 0, 300, 200);
    other.setColour (10006, juce::Colour (0xff000080));
    // Adding the child here takes it out of its old parent. Its stored colours stay stale until
    // the next paint, hence the second render.
    other.addAndMakeVisible (child);
    rivetta::test::render (other);
    EXPECT_NE (child.findColour (10006).getARGB(), 0xfff2f2f2u);
    EXPECT_EQ (child.findColour (10006), child.shiftColour (juce::Colour (0xff000080), 0.0f, 1.0f));
}

TEST_F (ColorShiftingComponentTest, HueShiftGrowsWithTheDistanceFromTheMonitorCentre)
{
    const auto monitor = DisplayGuard::mainUserArea();
    const auto centre = monitor.getCentre();

    Shifting atCentre;
    atCentre.setBounds (juce::Rectangle<int> (100, 60).withCentre (centre));
    ASSERT_EQ (atCentre.getScreenBounds().getCentre(), centre);
    rivetta::test::render (atCentre);
    EXPECT_EQ (atCentre.getHueShift(), 0.02f);

    // Half a monitor width away: 0.075 more.
    Shifting atEdge;
    // Keeping the centre's y makes the distance purely horizontal: 0.02 + 0.075 = 0.095.
    atEdge.setBounds (juce::Rectangle<int> (100, 60).withCentre ({ monitor.getX(), centre.y }));
    rivetta::test::render (atEdge);
    EXPECT_NEAR (atEdge.getHueShift(), 0.095f, 1.0e-6f);
}
