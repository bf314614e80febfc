#include "ui/toolkit/PanelPainters.h"

#include "platform/DisplayGuard.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "ui/toolkit/StyleSheet.h"

using namespace rivetta::test;

class PanelPaintersTest : public JuceTest
{
protected:
    PanelPaintersTest() { StyleSheet::getOrCreate(); }

    // A plain component of that size at the origin, drawn into by one of the helpers.
    template <typename Paint>
    static juce::Image paintOn (juce::Component& c, int w, int h, Paint paint)
    {
        c.setSize (w, h);
        return renderWith (w, h, [&] (juce::Graphics& g) { paint (g, c); });
    }
};

TEST_F (PanelPaintersTest, ButtonBodies)
{
    juce::Component button;
    auto body = [] (bool toggled) {
        return [toggled] (juce::Graphics& g, juce::Component& c) { paintButtonBody (g, c, false, false, toggled); };
    };

    EXPECT_TRUE (isFullyTransparent (paintOn (button, 9, 40, body (true))));

    const auto off = paintOn (button, 40, 40, body (false)).getPixelAt (20, 20);
    const auto on = paintOn (button, 40, 40, body (true)).getPixelAt (20, 20);
    EXPECT_GT (on.getSaturation(), off.getSaturation());
    EXPECT_GT (on.getBrightness(), off.getBrightness());
    EXPECT_GT (off.getAlpha(), 0);
    EXPECT_NEAR ((int) on.getAlpha(), 2 * (int) off.getAlpha(), 2);

    // Corners: square only while the property is true.
    button.getProperties().set ("square", true);
    EXPECT_GT (paintOn (button, 40, 40, body (false)).getPixelAt (2, 2).getAlpha(), 0);
    button.getProperties().set ("square", false);
    EXPECT_EQ (paintOn (button, 40, 40, body (false)).getPixelAt (2, 2).getAlpha(), 0);

    // "alwaysOn", whatever its value, draws the body as on.
    button.getProperties().set ("alwaysOn", false);
    EXPECT_EQ (paintOn (button, 40, 40, body (false)).getPixelAt (20, 20), on);
}

TEST_F (PanelPaintersTest, PanelBevelsAreLitByThePlaceOnTheMonitor)
{
    juce::Component panel;
    auto rim = [] (juce::Graphics& g, juce::Component& c) { paintPanelBackground (g, c); };

    // 40 / 25 is raised to a bevel of 2; 300 / 25 is capped at 5.32.
    auto small = paintOn (panel, 50, 40, rim);
    EXPECT_GT (small.getPixelAt (0, 20).getAlpha(), 0);
    EXPECT_EQ (small.getPixelAt (3, 20).getAlpha(), 0);
    EXPECT_EQ (small.getPixelAt (25, 20).getAlpha(), 0); // the inside is not filled

    auto large = paintOn (panel, 400, 300, rim);
    EXPECT_GT (large.getPixelAt (4, 150).getAlpha(), 0);
    EXPECT_EQ (large.getPixelAt (6, 150).getAlpha(), 0);

    // Straight below the monitor's top centre the light falls on both sides alike. The rim is sunk in:
    // off to the left, its left wall faces the light and is the brighter one.
    const auto centreX = DisplayGuard::mainUserArea().getCentreX();
    panel.setBounds (centreX - 100, 300, 200, 120);
    auto centred = renderWith (200, 120, [&] (juce::Graphics& g) { paintPanelBackground (g, panel); });
    EXPECT_TRUE (colourAt (centred, 199, 60, centred.getPixelAt (0, 60)));

    panel.setBounds (0, 300, 200, 120);
    auto leftOfCentre = renderWith (200, 120, [&] (juce::Graphics& g) { paintPanelBackground (g, panel); });
    EXPECT_GT (leftOfCentre.getPixelAt (0, 60).getBrightness(), leftOfCentre.getPixelAt (199, 60).getBrightness());
}

TEST_F (PanelPaintersTest, RoundedPanelLightsUpUnderTheMouse)
{
    struct Framed : public juce::Component
    {
        void paint (juce::Graphics& g) override { paintRoundedPanel (g, *this); }
    } frame;
    juce::Component child;
    frame.setSize (200, 100);
    frame.addAndMakeVisible (child);
    child.setBounds (50, 25, 100, 50);

    OnDesktop window (frame, { 300, 300 });
    PeerMouse mouse (frame);
    mouse.leave();
    ASSERT_FALSE (frame.isMouseOver (true));
    const auto away = render (frame).getPixelAt (0, 50);

    mouse.move ({ 100.0f, 50.0f });
    ASSERT_TRUE (frame.isMouseOver (true));
    const auto over = render (frame).getPixelAt (0, 50);
    EXPECT_GT (over.getBrightness(), away.getBrightness());
    mouse.leave();
}

TEST_F (PanelPaintersTest, FramesArrowsAndBracketsDrawOnAnySize)
{
    const auto colour = StyleSheet::getCurrent()->findColour (StyleSheet::panelColourId);

    // An area one pixel wide: nothing to fill, empty rectangles to stroke, no failure.
    renderWith (10, 10, [&] (juce::Graphics& g) { drawRoundedFrame (g, { 0.0f, 0.0f, 1.0f, 10.0f }, colour); });

    const auto framed = renderWith (60, 40, [&] (juce::Graphics& g) { drawRoundedFrame (g, { 0.0f, 0.0f, 60.0f, 40.0f }, colour); });
    EXPECT_TRUE (colourAt (framed, 30, 20, colour));

    juce::Component box;
    const auto arrows = paintOn (box, 100, 20, [] (juce::Graphics& g, juce::Component& c) { drawComboBoxArrows (g, c); });
    EXPECT_TRUE (hasInk (arrows, { 88, 5, 4, 3 }));  // up arrow in the square at the right end
    EXPECT_TRUE (hasInk (arrows, { 88, 12, 4, 3 })); // down arrow
    EXPECT_TRUE (inkOnlyInside (arrows, { 80, 0, 20, 20 }));

    for (auto* paint : { &paintGraphBackground, &paintShadedPanel, &paintRoundedPanel })
    {
        paintOn (box, 4, 4, [paint] (juce::Graphics& g, juce::Component& c) { (*paint) (g, c); });
        EXPECT_TRUE (hasInk (paintOn (box, 100, 60, [paint] (juce::Graphics& g, juce::Component& c) { (*paint) (g, c); }),
                             { 0, 0, 100, 60 },
                             juce::Colour(),
                             0));
    }
}
