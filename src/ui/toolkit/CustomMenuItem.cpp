/*
 * Draws one popup-menu row in layers: hover highlight, tick highlight, then the icon with or
 * without text. The constructor copies the path, fills and stroke style into its own drawable, so
 * painting does not touch the source again. Colours are looked up at each paint.
 */
#include "ui/toolkit/CustomMenuItem.h"

#include "ui/toolkit/StyleSheet.h"

CustomMenuItem::CustomMenuItem (const juce::DrawablePath& source, const juce::String& textToShow, bool isTicked)
    : text (textToShow), ticked (isTicked)
{
    const auto& stroke = source.getStrokeType();
    icon.setPath (source.getPath());
    // The joint and end styles are kept, but the width is set to 1 whatever the source had.
    icon.setStrokeType (juce::PathStrokeType (1.0f, stroke.getJointStyle(), stroke.getEndStyle()));
    icon.setStrokeFill (source.getStrokeFill());
    icon.setFill (source.getFill());
}

void CustomMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 100;
    idealHeight = 25;
}

void CustomMenuItem::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const juce::Rectangle<int> highlight (2, 2, w - 4, h - 4);
    const auto outline = findColour (StyleSheet::outlineColourId);

    // Both highlights have alpha 128, so a ticked row under the mouse shows the two mixed.
    if (isMouseOverOrDragging (true) || isItemHighlighted())
    {
        g.setColour (outline.withAlpha ((juce::uint8) 128));
        g.fillRect (highlight);
    }

    if (ticked)
    {
        g.setColour (outline.withRotatedHue (0.15f).withAlpha ((juce::uint8) 128));
        g.fillRect (highlight);
    }

    if (text.isNotEmpty())
    {
        // At the ideal height of 25 the icon gets a 13 pixel square at (6, 6) and the text starts
        // at x = 25. Rows lower than 12 pixels give a side of 0, not a negative one.
        const auto side = (float) juce::jmax (0, h - 12);
        icon.drawWithin (g, { 6.0f, 6.0f, side, side }, juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid, 1.0f);
        g.setColour (findColour (StyleSheet::textColourId));
        g.drawText (text, h, 0, w - h, h, juce::Justification::left, true);
    }
    else
    {
        icon.drawWithin (g,
                         { 10.0f, 3.0f, (float) juce::jmax (0, w - 20), (float) juce::jmax (0, h - 6) },
                         juce::RectanglePlacement::stretchToFit,
                         1.0f);
    }
}
