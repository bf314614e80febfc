/*
 * Draws the program's panels, frames and buttons from a few base colours, shifted in brightness by
 * state and in hue by size or position, so that large or distant components differ slightly in
 * tint. Most hue shifts divide a pixel length by 15000, which keeps them small: 600 pixels turn
 * the hue by 0.04. The functions do not call one another and keep nothing between calls. Each
 * leaves its last colour or gradient set in the graphics context, so a caller that draws
 * afterwards must set its own.
 */
#include "ui/toolkit/PanelPainters.h"

#include "platform/DisplayGuard.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
juce::Colour colourOf (const juce::Component& c, int id) { return c.findColour (id, false); }
} // namespace

void paintButtonBody (juce::Graphics& g, const juce::Component& c, bool highlighted, bool down, bool toggled)
{
    const auto w = c.getWidth(), h = c.getHeight();
    if (w < 10 || h < 10)
        return;

    // The caps come before the state steps, so a bright base colour still leaves room to show
    // them. From a brightness of 0.5, an enabled button that is off ends at (0.5 + 0.2) * 0.75 =
    // 0.525, and one that is on at 0.9. With the highlight added, the latter reaches 1.1, which
    // the limit below cuts to 1.
    const auto base = colourOf (c, down ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    auto brightness = juce::jmin (base.getBrightness(), 0.5f);
    auto saturation = juce::jmin (base.getSaturation(), 0.3f);
    auto alpha = juce::jmin (base.getFloatAlpha(), 0.6f);

    if (highlighted)
        brightness += 0.2f;
    if (c.isEnabled())
        brightness += 0.2f;

    // The presence of "alwaysOn" decides, not its value: a component with the property set to
    // false is still drawn as on.
    if (toggled || c.getProperties().contains ("alwaysOn"))
    {
        saturation += 0.4f;
        brightness += 0.2f;
    }
    else
    {
        alpha *= 0.5f;
        brightness *= 0.75f;
    }

    // The position is relative to the parent, so buttons in a row shade gradually into one
    // another: at (300, 150) the hue moves by 450 / 15000 = 0.03.
    const auto c3 = base.withHue (base.getHue() + (float) (c.getX() + c.getY()) / 15000.0f)
                        .withSaturation (juce::jlimit (0.0f, 0.7f, saturation))
                        .withBrightness (juce::jlimit (0.0f, 1.0f, brightness))
                        .withAlpha (alpha);
    const auto c4 = c3.withMultipliedBrightness (0.7f);

    // A missing property reads as false, so rounded is the default.
    const bool square = (bool) c.getProperties()["square"];
    const juce::Rectangle<float> body (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f);
    // Integer division: a height of 20 gives 6 - 2 = 4, and the smallest height let through above,
    // 10, gives 1, so the radius stays positive.
    const auto corner = (float) (h / 3 - 2);

    juce::Path shape;
    if (square)
        shape.addRectangle (body);
    else
        shape.addRoundedRectangle (body, corner);

    // The last argument makes the gradient radial: it is centred on the top-left corner and
    // reaches the darker colour at the distance of the bottom-right one.
    g.setGradientFill (juce::ColourGradient (c3, 0.0f, 0.0f, c4, (float) w, (float) h, true));
    g.fillPath (shape);
    g.setGradientFill (juce::ColourGradient (c3, 0.0f, 0.0f, c3.withMultipliedBrightness (0.3f), (float) w, (float) h, true));
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

void drawComboBoxArrows (juce::Graphics& g, const juce::Component& c)
{
    // The side of the arrows' square. At 100 by 20, k is 20 and x is 80: the upper triangle has
    // its tip at (90, 5) and its base at y = 9 from 86 to 94, and the lower one mirrors it with
    // its base at 11 and its tip at 15.
    const auto k = (float) juce::jmin (c.getWidth(), c.getHeight());
    const auto x = (float) c.getWidth() - k;

    juce::Path arrows;
    arrows.addTriangle (x + 0.5f * k, 0.25f * k, x + 0.7f * k, 0.45f * k, x + 0.3f * k, 0.45f * k);
    arrows.addTriangle (x + 0.5f * k, 0.75f * k, x + 0.7f * k, 0.55f * k, x + 0.3f * k, 0.55f * k);

    auto colour = colourOf (c, StyleSheet::textColourId);
    if (! c.isEnabled())
        colour = colour.withMultipliedAlpha (0.3f);

    g.setColour (colour);
    g.fillPath (arrows);
}

void paintRoundedPanel (juce::Graphics& g, const juce::Component& c)
{
    const auto w = c.getWidth(), h = c.getHeight();
    if (w < 8 || h < 8)
        return;

    const auto panel = colourOf (c, StyleSheet::panelColourId);
    auto outer = panel.withMultipliedBrightness (0.5f);
    auto tip = panel.withRotatedHue ((float) w / 15000.0f);

    // Hover and focus multiply when both hold: the tip gets 1.25 * 1.5 = 1.875 times its
    // brightness, the outer colour 0.5 * 1.2 * 1.4 = 0.84 times the panel's.
    if (c.isMouseOver (true))
    {
        outer = outer.withMultipliedBrightness (1.2f);
        tip = tip.withMultipliedBrightness (1.25f);
    }

    if (c.hasKeyboardFocus (true))
    {
        tip = tip.withMultipliedBrightness (1.5f);
        outer = outer.withMultipliedBrightness (1.4f);
    }

    g.setGradientFill (juce::ColourGradient (outer, 0.0f, 0.0f, tip, (float) w, (float) (2 * h) / 3.0f, true));
    g.drawRect (juce::Rectangle<float> (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f), 1.0f);
}

void paintGraphBackground (juce::Graphics& g, const juce::Component& c)
{
    const auto d = colourOf (c, StyleSheet::textColourId).interpolatedWith (juce::Colours::white, 0.5f);
    const auto e = d.withAlpha ((juce::uint8) 0x1a);
    // Keeps the red, green and blue of d, so only the opacity changes along the fade.
    const auto z = d.withAlpha ((juce::uint8) 0);
    const auto w = (float) c.getWidth(), h = (float) c.getHeight();

    juce::Path bracket;
    bracket.startNewSubPath (6.0f, h - 6.0f);
    bracket.lineTo (6.0f, 12.0f);
    bracket.quadraticTo (4.0f, 4.0f, 12.0f, 6.0f);
    bracket.lineTo (w - 6.0f, 6.0f);
    bracket.lineTo (w - 6.0f, 18.0f);
    bracket.lineTo (w / 3.0f, 18.0f);
    bracket.quadraticTo (12.0f, 12.0f, 18.0f, h);
    bracket.lineTo (18.0f, h - 6.0f);
    bracket.closeSubPath();

    // The path spans the component, but the gradients confine what is seen to the corner. This one
    // runs mostly downwards and is fully transparent past (6, 24) along its axis; on the path's
    // top edge, y = 6, that happens at about x = 78. The second fill mirrors it for the left edge,
    // and the two add up where they overlap.
    g.setGradientFill (juce::ColourGradient (e, 0.0f, 0.0f, z, 6.0f, 24.0f, false));
    g.fillPath (bracket);
    g.setGradientFill (juce::ColourGradient (e, 0.0f, 0.0f, z, 24.0f, 6.0f, false));
    g.fillPath (bracket);
}

void drawRoundedFrame (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour (colour);
    // Sizes are held at zero, so an area narrower than the insets does not produce a negative
    // width or height.
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 4.0f);

    const auto light = colour.withMultipliedBrightness (1.35f).withRotatedHue (x / 15000.0f);
    const auto shade = colour.withMultipliedBrightness (0.75f).withRotatedHue ((w + x) / 15000.0f);

    g.setGradientFill (juce::ColourGradient (light, 0.2f * w, 0.2f * h, shade, 0.9f * w, 0.9f * h, true));
    // The two strokes run their gradients in opposite directions, which gives the bevel. Being 1.5
    // thick and centred on its path, this one covers 0.75 to 2.25 pixels from the edge; the next
    // covers 0 to 1.5 and is drawn over it where they meet, so their order matters.
    g.drawRoundedRectangle (x + 1.5f, y + 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f), 4.0f, 1.5f);
    g.setGradientFill (juce::ColourGradient (shade, 0.2f * w, 0.2f * h, light, 0.9f * w, 0.9f * h, true));
    g.drawRoundedRectangle (x + 0.75f, y + 0.75f, juce::jmax (w - 1.5f, 0.0f), juce::jmax (h - 1.5f, 0.0f), 4.0f, 1.5f);
}

void paintShadedPanel (juce::Graphics& g, const juce::Component& c)
{
    const auto w = (float) c.getWidth(), h = (float) c.getHeight();
    const auto d = w / 15000.0f;
    const auto blend = colourOf (c, StyleSheet::blendColourId);
    const auto outline = colourOf (c, StyleSheet::outlineColourId);

    g.setGradientFill (juce::ColourGradient (blend, 0.0f, 0.0f, blend.withMultipliedBrightness (0.75f).withRotatedHue (d), w, 0.0f, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setGradientFill (juce::ColourGradient (outline, 0.0f, 0.0f, outline.withRotatedHue (d), w, 0.0f, false));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 4.0f, 1.0f);
}

void paintPanelBackground (juce::Graphics& g, const juce::Component& c, juce::Colour colour)
{
    if (colour == juce::Colour())
        colour = colourOf (c, StyleSheet::panelColourId);

    const auto w = (float) c.getWidth(), h = (float) c.getHeight();
    // Rim width, a 25th of the shorter side held between 2 and 5.32: a side of 100 gives 4, one of
    // 40 gives 2 instead of 1.6.
    auto k = juce::jmin (h, w) / 25.0f;
    k = k < 2.0f ? 2.0f : juce::jmin (k, 5.32f);

    // Lit from a point at screen height 0 above the middle of the monitor.
    const auto screen = c.getScreenPosition();
    const auto centreX = screen.x + c.getWidth() / 2;
    const auto centreY = screen.y + c.getHeight() / 2;
    const auto monitor = DisplayGuard::userAreaFor (c);
    const auto monitorCentreX = monitor.getX() + monitor.getWidth() / 2;
    // After the half turn and the negated sine and cosine, across and down are the parts of a unit
    // vector from the light to the panel, with down negative below the light. Both stay within -1
    // to 1, so the factors passed to bevel stay within 0.2 and 1. Straight below the light, across
    // is 0 and down is -1: the top edge gets 0.2, the bottom 1 and the sides 0.6, like the walls
    // of a recess.
    const auto angle = std::atan2 ((double) (centreX - monitorCentreX), (double) -centreY) + juce::MathConstants<double>::pi;
    const auto across = (float) -std::sin (angle);
    const auto down = (float) -std::cos (angle);

    auto bevel = [&] (std::initializer_list<juce::Point<float>> corners, juce::Point<float> from, juce::Point<float> to, float f) {
        const auto lit = colour.withMultipliedBrightness (f);
        juce::ColourGradient gradient (lit, from, lit.withAlpha ((juce::uint8) 0), to, false);
        // The edge stays solid for the outer 60 % of its depth and fades out over the rest, so the
        // rim blends into what is already drawn inside it.
        gradient.addColour (0.6, lit);

        juce::Path p;
        auto it = corners.begin();
        p.startNewSubPath (*it);
        while (++it != corners.end())
            p.lineTo (*it);
        p.closeSubPath();

        g.setGradientFill (gradient);
        g.fillPath (p);
    };

    using P = juce::Point<float>;
    // Neighbouring edges share the diagonal from a corner to the point k pixels inside it, so they
    // meet in a mitre without overlapping.
    bevel ({ P (0, 0), P (k, k), P (w - k, k), P (w, 0) }, P (0, 0), P (0, k), 0.6f + 0.4f * down);
    bevel ({ P (0, h), P (k, h - k), P (w - k, h - k), P (w, h) }, P (0, h), P (0, h - k), 0.6f - 0.4f * down);
    bevel ({ P (w, 0), P (w - k, k), P (w - k, h - k), P (w, h) }, P (w, 0), P (w - k, 0), 0.6f + 0.4f * across);
    bevel ({ P (0, 0), P (k, k), P (k, h - k), P (0, h) }, P (0, 0), P (k, 0), 0.6f - 0.4f * across);
}

void drawHighlightedPanelBackground (juce::Graphics& g, const juce::Component& c)
{
    const auto w = (float) c.getWidth(), h = (float) c.getHeight();
    const auto hueStep = (w + h) / 15000.0f;

    auto fill = colourOf (c, StyleSheet::blendColourId), outline = colourOf (c, StyleSheet::outlineColourId);
    // The end colours are taken before any brightening, so hovering lightens only the start of
    // each gradient. On the desktop the outline's end is lightened too, but the fill's end is not.
    const auto fillEnd = fill.withRotatedHue (hueStep);
    auto outlineEnd = outline.withRotatedHue (hueStep);

    const auto brighten = [] (juce::Colour colour, float factor) {
        return colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * factor));
    };

    if (c.isMouseOverOrDragging (true))
    {
        fill = brighten (fill, 1.3f);
        outline = brighten (outline, 1.3f);
    }

    // a torn-off window stands out from the desktop behind it
    if (c.isOnDesktop())
    {
        // Adds to the hover step: a brightness of 0.4 becomes 0.52 and then 0.78, with 1 as the
        // ceiling.
        fill = brighten (fill, 1.5f);
        outline = brighten (outline, 1.5f);
        outlineEnd = brighten (outlineEnd, 1.5f);
    }

    g.setGradientFill (juce::ColourGradient (fill, 0.0f, 0.0f, fillEnd, w, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    g.setGradientFill (juce::ColourGradient (outline, 0.0f, 0.0f, outlineEnd, w, h, false));
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 1.0f);
}
