/*
 * Turns the height of a press into a row index, announces it with an asynchronous change message,
 * and draws the rows as tabs whose right border is missing at the selected one.
 */
#include "ui/effect_editors/filters/BasicSelector.h"

#include "ui/toolkit/StyleSheet.h"

void BasicSelector::mouseDown (const juce::MouseEvent& e)
{
    // Integer division: y = 40 gives row 2. The index is not compared with the number of items.
    selectedIndex = e.y / rowHeight;
    sendChangeMessage();
}

void BasicSelector::paint (juce::Graphics& g)
{
    const auto n = items.size();

    if (n == 0)
        return;

    updateShiftedColours();

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto a = findColour (StyleSheet::textColourId), b = findColour (StyleSheet::panelColourId);
    // Rows that are not selected use five sevenths of the text colour at its full alpha.
    const auto dim = juce::Colour::fromFloatRGBA (a.getFloatRed() * 5.0f / 7.0f, a.getFloatGreen() * 5.0f / 7.0f,
                                                  a.getFloatBlue() * 5.0f / 7.0f, a.getFloatAlpha());
    // The right border runs on from here to the bottom; with three rows it starts at y = 51.
    const auto edge = (float) (rowHeight * n);

    for (int i = 0; i < n; ++i)
    {
        const auto top = (float) (rowHeight * i);

        g.setColour (a);
        g.drawLine (w, edge, w, h);

        if (i == selectedIndex)
        {
            g.setColour (a);
            g.drawLine (0.0f, top, 0.0f, top + rowHeight);
            g.drawLine (0.0f, top, w, top);
            g.drawLine (0.0f, top + rowHeight, w, top + rowHeight);
            g.setColour (findColour (StyleSheet::accentColourId));
        }
        else
        {
            g.setColour (b);
            g.drawLine (0.0f, top, 0.0f, top + rowHeight);
            g.drawLine (0.0f, top, w - 2.0f, top);
            g.drawLine (0.0f, top + rowHeight - 1.0f, w - 2.0f, top + rowHeight - 1.0f);
            g.setColour (a);
            g.drawLine (w, top, w, top + rowHeight);
            g.setColour (dim);
        }

        // The box is 15 high and starts 1 pixel down, so it stays within the row; text wider than
        // 50 pixels is cut without an ellipsis.
        g.drawText (items[i], juce::Rectangle<int> (5, rowHeight * i + 1, 50, 15), juce::Justification::centredLeft, false);
    }
}
