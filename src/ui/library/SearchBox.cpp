/*
 * Draws and edits a one-line label whose text doubles as its state: paint() asks showsHint()
 * whether to draw the magnifier hint or the text with its clear mark. A press may replace the text
 * before the base label handles it, and textWasChanged() puts the default back once the text is
 * empty.
 */
#include "ui/library/SearchBox.h"

#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
constexpr int magnifierIcon = 61;
constexpr int tintColourId = 10034;

juce::Path magnifierPath (const juce::Component& c)
{
    // The component's own style sheet is tried first, then the current one. With neither, the
    // empty path makes paint() leave the magnifier out.
    if (auto* sheet = dynamic_cast<const StyleSheet*> (&c.getLookAndFeel()))
        return sheet->getIconPath (magnifierIcon);
    if (auto* sheet = StyleSheet::getCurrent())
        return sheet->getIconPath (magnifierIcon);
    return {};
}
} // namespace

SearchBox::SearchBox (const juce::String& nameOfBox, const juce::String& defaultTextToUse)
    : juce::Label (nameOfBox, defaultTextToUse), defaultText (defaultTextToUse)
{
    setJustificationType (juce::Justification::centred);
    // A single click opens the editor, a double click adds nothing, and losing the focus keeps
    // what was typed.
    setEditable (true, false, false);
    setColour (juce::Label::textColourId, findColour (StyleSheet::textColourId));
    setText (defaultText, juce::dontSendNotification);
}

SearchBox::~SearchBox() = default;

bool SearchBox::showsHint (const juce::String& text) { return text.contains ("Search") || text.trim().isEmpty(); }

void SearchBox::textWasChanged()
{
    // an emptied box never stays empty: the search always has something to show
    if (getText().isEmpty())
        setText (defaultText, juce::sendNotificationSync);
}

void SearchBox::editorShown (juce::TextEditor* shownEditor)
{
    if (shownEditor != nullptr)
    {
        shownEditor->setColour (juce::TextEditor::backgroundColourId, findColour (StyleSheet::baseColourId));
        // Read from the label's own colour entry, which paint() refreshes from the style sheet.
        shownEditor->setColour (juce::TextEditor::textColourId, findColour (juce::TextEditor::textColourId));
    }
    juce::Label::editorShown (shownEditor);
}

void SearchBox::mouseDown (const juce::MouseEvent& e)
{
    // the default text is a prompt, not a search: the editor opens on a blank instead
    if (getText() == defaultText)
        setText (" ", juce::dontSendNotification);

    // Emptying the text runs textWasChanged() inside setText(), so the box ends on its default. In
    // a box of 200 by 20 the presses from x = 181 on count.
    if (isOnClearSquare (e.x, getWidth(), getHeight()))
        setText ({}, juce::sendNotificationSync);

    juce::Label::mouseDown (e);
}

void SearchBox::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    setColour (juce::TextEditor::textColourId, findColour (StyleSheet::textColourId));

    if (! isBeingEdited())
        g.setFont (getFont());

    g.setColour (findColour (tintColourId));
    g.fillRect (1, 1, w - 2, h - 2);

    g.setColour (findColour (StyleSheet::baseColourId).withBrightness (0.8f));

    const auto text = getText();
    const juce::Rectangle<int> textArea (4, 2, w - 8, h - 4);
    if (showsHint (text))
    {
        auto magnifier = magnifierPath (*this);
        const auto side = (float) (h - 10);
        if (! magnifier.isEmpty() && side > 0.0f)
        {
            // In a box of 200 by 30 the side is 20 and the icon starts at x = 175, which leaves 5
            // pixels to its right.
            magnifier.applyTransform (magnifier.getTransformToScaleToFit ((float) (w - (h - 10) - 5), 5.0f, side, side, true));
            g.strokePath (magnifier, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved));
        }
        g.drawText ("Search", textArea, juce::Justification::centredLeft, false);
    }
    else
    {
        g.drawText (text, textArea, juce::Justification::centredLeft, false);
        g.setColour (juce::Colour (0xff8b0000).interpolatedWith (juce::Colour (0xff555555), 0.66f));
        g.setFont (juce::Font ((float) (h - 4), juce::Font::plain));
        g.drawText ("X", w - h, 0, h, h, juce::Justification::centred, false);
    }

    paintRoundedPanel (g, *this);
}
