/*
 * Supplies the two things a dragged library record needs, a text that identifies it and a small
 * picture, both read straight from the record's properties.
 */
#include "ui/library/LibraryRowDrag.h"

#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

juce::String libraryRowDragDescription (const juce::ValueTree& record)
{
    // A missing property converts to an empty text, so absent and blank keys are both passed over
    // for the next one.
    for (auto* key : { "path", "download_link", "preview_link" })
        if (const auto text = record.getProperty (key).toString(); text.isNotEmpty())
            return text;
    return {};
}

juce::Image libraryRowDragImage (const juce::Component& painter, const juce::ValueTree& record)
{
    auto label = record.getProperty ("title").toString();
    if (label.isEmpty())
        label = record.getProperty ("name").toString();

    juce::Image image (juce::Image::RGB, 200, 20, true);
    juce::Graphics g (image);
    drawRoundedFrame (g, image.getBounds().toFloat(), painter.findColour (StyleSheet::blendColourId));
    g.setColour (painter.findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (12.0f));
    // 192 pixels leave a margin of 4 on both sides of the 200-pixel image; longer titles end in an
    // ellipsis.
    g.drawText (label, 4, 4, 192, 12, juce::Justification::centredLeft, true);
    g.setColour (painter.findColour (StyleSheet::panelColourId));
    g.drawRect (image.getBounds(), 1);
    return image;
}
