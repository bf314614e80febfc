/*
 * Paints back to front, since each step covers the one before: the gradient, then the title, then
 * the rule.
 */
#include "effects/tone/compressor/SectionTitle.h"

#include "framework/ThemeIds.h"

void drawSectionTitle (juce::Graphics& g, juce::Component& component, const juce::String& text, float x, float y, float w, float h)
{
    auto colour = [&component] (int id) { return component.findColour (id, true); };

    // The radius is the distance between the two points, half the width: 100 for a width of 200.
    g.setGradientFill (juce::ColourGradient (colour (ThemeIds::panelColourId), x + w / 2.0f, y,
                                             colour (ThemeIds::blendColourId), x, y, true));
    g.fillRect (x, y, w, h);

    g.setColour (colour (10008));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), "Italic", 10.0f));
    g.drawText (text, juce::Rectangle<int> ((int) x, (int) y, (int) w, (int) h), juce::Justification::centred, true);

    g.setColour (colour (ThemeIds::textColourId).withAlpha ((juce::uint8) 128));
    // For y 10 and h 20 this is row 30, just below the fill.
    g.drawHorizontalLine ((int) (y + h), x, x + w);
}
