/*
 * Renders the chain panels' drawing helpers into images and checks the pixels. Where the right
 * result can be drawn by hand, as for the label and the graph background, the two images must be
 * identical; elsewhere chosen regions are searched for ink or for its absence. Components too
 * small for a helper must leave the image untouched. The colours come from the style sheet through
 * bare components, so it is created before each test.
 */
#include "ui/chain/ChainPanelDrawing.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/JuceTest.h"
#include "support/RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

class ChainPanelDrawingTest : public JuceTest
{
protected:
    void SetUp() override { StyleSheet::getOrCreate(); }

    // A bare component of the size, on the style sheet.
    static std::unique_ptr<juce::Component> sized (int w, int h)
    {
        auto c = std::make_unique<juce::Component>();
        c->setSize (w, h);
        return c;
    }
};

TEST_F (ChainPanelDrawingTest, ItalicLabelDrawsItsTextInCapitals)
{
    auto c = sized (60, 20);
    const juce::Rectangle<float> area (2.0f, 2.0f, 56.0f, 16.0f);

    // The label is rebuilt by hand in the same order, rounded box first and text on top, so that
    // it can be compared without tolerance.
    const auto helper = renderWith (60, 20, [&] (juce::Graphics& g) { drawItalicLabel (g, *c, "mix", area); });
    const auto byHand = [&] (const juce::String& text) {
        return renderWith (60, 20, [&] (juce::Graphics& g) {
            g.setColour (c->findColour (StyleSheet::accentShadeColourId));
            g.fillRoundedRectangle (area, 4.0f);
            g.setColour (c->findColour (StyleSheet::accentMixColourId));
            g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 10.0f));
            g.drawText (text, area, juce::Justification::centred, false);
        });
    };

    EXPECT_TRUE (rendersEqual (helper, byHand ("MIX"), helper.getBounds(), 0));
    // The lower-case version must differ, otherwise the match above would say nothing about the
    // capitals.
    EXPECT_FALSE (rendersEqual (helper, byHand ("mix"), helper.getBounds(), 0));
}

TEST_F (ChainPanelDrawingTest, MarkerIsClippedToTheInsetAndSkipsTinyComponents)
{
    auto narrow = sized (9, 100);
    EXPECT_TRUE (isFullyTransparent (renderWith (9, 100, [&] (juce::Graphics& g) { drawXYMarker (g, *narrow, 0.5f, 0.5f); })));

    auto pad = sized (100, 100);
    const auto corner = renderWith (100, 100, [&] (juce::Graphics& g) { drawXYMarker (g, *pad, 0.0f, 0.0f); });

    // Centred on the bottom-left corner: only the quarter inside the 1-pixel inset shows (the 1.3-pixel
    // outline reaches half a pixel beyond the 10-pixel dot, into row 94).
    EXPECT_TRUE (hasInk (corner, { 1, 95, 5, 4 }, {}, 0));
    EXPECT_TRUE (inkOnlyInside (corner, { 1, 94, 5, 5 }, {}, 0));
    // The outermost rows 0 and 99 and column 0 stay empty although the marker sits right in this
    // corner, so it has to be clipped and not just drawn small.
    EXPECT_TRUE (regionIs (corner, { 0, 0, 100, 1 }, {}, 0));
    EXPECT_TRUE (regionIs (corner, { 0, 99, 100, 1 }, {}, 0));
    EXPECT_TRUE (regionIs (corner, { 0, 0, 1, 100 }, {}, 0));
}

TEST_F (ChainPanelDrawingTest, CurveGridSkipsNarrowComponentsAndFlatCurvesLeaveTheBackground)
{
    juce::Path curve;
    curve.startNewSubPath (0.0f, 10.0f);
    curve.lineTo (50.0f, 0.0f);
    curve.lineTo (100.0f, 20.0f);

    auto narrow = sized (19, 60);
    EXPECT_TRUE (isFullyTransparent (renderWith (19, 60, [&] (juce::Graphics& g) { drawCurveGrid (g, *narrow, curve); })));

    auto graph = sized (120, 60);
    const auto backgroundOnly = renderWith (120, 60, [&] (juce::Graphics& g) {
        g.fillAll (graph->findColour (StyleSheet::listBackgroundColourId));
        paintGraphBackground (g, *graph);
    });

    // Both points are at y = 5, so the path's bounds have no height and nothing to scale by. The
    // expected image is the background alone, made from the same two steps: the fill, then the
    // graph background.
    juce::Path flat;
    flat.startNewSubPath (0.0f, 5.0f);
    flat.lineTo (40.0f, 5.0f);
    const auto flatRender = renderWith (120, 60, [&] (juce::Graphics& g) { drawCurveGrid (g, *graph, flat); });
    EXPECT_TRUE (rendersEqual (flatRender, backgroundOnly, flatRender.getBounds(), 0));

    // A real curve is drawn inside the 8-pixel margin.
    const auto drawn = renderWith (120, 60, [&] (juce::Graphics& g) { drawCurveGrid (g, *graph, curve); });
    // The 8-pixel margin on each side leaves 120 - 16 = 104 by 60 - 16 = 44.
    EXPECT_FALSE (rendersEqual (drawn, backgroundOnly, { 8, 8, 104, 44 }, 8));
    // The curve starts at half its height, 10 of 0 to 20, so this strip low on the left stays
    // clear of it. It also shows that the area beside the line is not filled.
    EXPECT_TRUE (rendersEqual (drawn, backgroundOnly, { 10, 45, 20, 5 }, 0));
}

TEST_F (ChainPanelDrawingTest, GradientBoxEndHueDriftsWithTheWidth)
{
    // A saturated colour of its own, so that the hue reads exactly from the pixels.
    auto panel = sized (1500, 40);
    panel->setColour (StyleSheet::blendColourId, juce::Colour (0xffcc3333));
    const auto image = renderWith (1500, 40, [&] (juce::Graphics& g) { paintGradientBox (g, *panel); });

    const auto start = panel->findColour (StyleSheet::blendColourId);
    const auto expectedEnd = start.withMultipliedBrightness (0.75f);
    const auto end = image.getPixelAt (1498, 20);

    auto hueDelta = end.getHue() - expectedEnd.getHue();
    // Hue is a circle from 0 to 1, so the difference is brought into the range from -0.5 to 0.5.
    // With hues of 0.05 and 0.95 it is -0.9, floor (-0.4) is -1, and the result is 0.1. A plain
    // 0.1 stays as it is.
    hueDelta -= std::floor (hueDelta + 0.5f);
    EXPECT_NEAR (hueDelta, 0.1f, 0.005f);
    EXPECT_NEAR (end.getBrightness(), expectedEnd.getBrightness(), 0.02f);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (3, 20), start, 3));
}
