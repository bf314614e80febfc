/*
 * Draws labels, curves, markers and boxes in the colours of the component it is given. Each
 * routine works from that component's size and keeps no state between calls, so they can be used
 * in any order within a paint. Derived colours come from shifting the hue or brightness of a
 * palette colour, so they follow a change of palette.
 */
#include "ui/chain/ChainPanelDrawing.h"

#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
// The false argument keeps the lookup from asking parent components for the colour.
juce::Colour colourOf (const juce::Component& c, int id) { return c.findColour (id, false); }

// Hue is counted in whole turns and wraps, so 0.9 plus 0.2 gives the same colour as 0.1.
juce::Colour withHueAdded (juce::Colour colour, float turns) { return colour.withHue (colour.getHue() + turns); }
} // namespace

void drawItalicLabel (juce::Graphics& g, const juce::Component& c, const juce::String& text, juce::Rectangle<float> area)
{
    g.setColour (colourOf (c, StyleSheet::accentShadeColourId));
    g.fillRoundedRectangle (area, 4.0f);

    g.setColour (colourOf (c, StyleSheet::accentMixColourId));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 10.0f));
    g.drawText (text.toUpperCase(), area, juce::Justification::centred, false);
}

// The path is taken by value because it is transformed below; the caller's curve keeps its own
// coordinates.
void drawCurveGrid (juce::Graphics& g, const juce::Component& c, juce::Path curve)
{
    const auto w = (float) c.getWidth(), h = (float) c.getHeight();

    if (c.getWidth() < 20)
        return;

    const auto background = colourOf (c, StyleSheet::listBackgroundColourId);
    g.setColour (background);
    g.fillRect (0.0f, 0.0f, w, h);

    const auto bounds = curve.getBounds();

    // A flat or empty path cannot be stretched; it leaves the background and the frame.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
    {
        // The order matters: move to the origin, scale, then add the margin. For x from -1 to 1 on
        // a width of 216, this gives 0 to 2, then 0 to 200, then 8 to 208.
        curve.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                                  .scaled ((w - 16.0f) / bounds.getWidth(), (h - 16.0f) / bounds.getHeight())
                                  .translated (8.0f, 8.0f));

        // Half the range away, wrapped into 0 to 1, so the curve stands out on dark and light
        // alike: 0.2 becomes 0.7 and 0.8 becomes 0.3.
        const auto brightness = background.getBrightness() + 0.5f;
        const auto a = background.withBrightness (brightness - std::floor (brightness));
        const auto e = withHueAdded (a, 0.2f).withAlpha ((juce::uint8) 0x33);

        juce::ColourGradient gradient (a, w * 0.5f, h * 0.5f, e, 0.0f, 0.0f, true);
        gradient.addColour (0.7, a.withAlpha ((juce::uint8) 0xcc));
        g.setGradientFill (gradient);
        g.strokePath (curve, juce::PathStrokeType (1.3f));
    }

    paintGraphBackground (g, c);
}

void drawXYMarker (juce::Graphics& g, const juce::Component& c, float x, float y)
{
    const auto w = c.getWidth(), h = c.getHeight();

    if (w < 10 || h < 10)
        return;

    // Restores the caller's clip region when the function returns.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (1, 1, w - 2, h - 2);

    // With x 0.25 and y 0.75 on 200 x 100, the centre is at (50, 25). Values are not limited to 0
    // to 1; the clip cuts off what falls outside.
    const auto cx = (float) w * x, cy = (float) h - (float) h * y;
    const juce::Rectangle<float> dot (cx - 5.0f, cy - 5.0f, 10.0f, 10.0f);
    const auto colour = colourOf (c, StyleSheet::accentColourId);

    g.setColour (colour.withAlpha ((juce::uint8) 0x99));
    g.fillEllipse (dot);
    g.setColour (colour);
    g.drawEllipse (dot, 1.3f);
}

void paintGradientBox (juce::Graphics& g, const juce::Component& c)
{
    const auto w = (float) c.getWidth(), h = (float) c.getHeight();
    // In turns of hue: a box 300 wide drifts by 0.02, one 1500 wide by 0.1. Fill and outline share
    // the shift.
    const auto shift = w / 15000.0f;
    const juce::Rectangle<float> box (0.0f, 0.0f, w, h);

    const auto f0 = colourOf (c, StyleSheet::blendColourId);
    const auto f1 = withHueAdded (f0.withMultipliedBrightness (0.75f), shift);
    g.setGradientFill (juce::ColourGradient (f0, 0.0f, 0.0f, f1, w, 0.0f, false));
    g.fillRoundedRectangle (box, 4.0f);

    const auto o0 = colourOf (c, StyleSheet::outlineColourId);
    g.setGradientFill (juce::ColourGradient (o0, 0.0f, 0.0f, withHueAdded (o0, shift), w, 0.0f, false));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
}
