/*
 * Paints one preset record as a card and places its author's box beneath. setTree stores the
 * record and starts the author lookup; paint then chooses between card and welcome text by whether
 * the record has properties. The tag row takes two steps that share one index: splitTags makes the
 * texts, and layoutTags returns one rectangle for each of them.
 */
#include "ui/library/PropertiesBox.h"

#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

const juce::String PropertiesBox::welcomeText ("Welcome to the Preset Browser! \n\n Search for the latest presets from Quillmarsh users worldwide!\n\n");

namespace
{
// Rounded up, so the whole-pixel pill is never narrower than its text.
int tagWidth (const juce::Font& font, const juce::String& tag) { return (int) std::ceil (font.getStringWidthFloat (tag)); }
} // namespace

PropertiesBox::PropertiesBox (juce::ValueTree recordToShow)
{
    addAndMakeVisible (userInfoBox);
    setTree (recordToShow);
}

void PropertiesBox::setTree (juce::ValueTree record)
{
    tree = record;
    if (! tree.isValid())
        return;

    // the author is the asset's producer; the record's own "id" numbers the preset, not a user
    const auto producer = tree.getChildWithName ("asset").getProperty ("producer_id");
    if (! producer.isVoid())
        userInfoBox.loadUserById ((int) producer);

    userInfoBox.setVisible (true);
    repaint();
}

void PropertiesBox::resized()
{
    const auto w = getWidth(), h = getHeight();
    // At a height of 300 the box starts at 220 and is 72 high, ending 8 pixels above the bottom
    // edge.
    const auto y = (2 * h) / 3 + 20;
    userInfoBox.setBounds (4, y, w - 8, h - y - 8);
}

void PropertiesBox::paint (juce::Graphics& g)
{
    updateShiftedColours();
    drawHighlightedPanelBackground (g, *this);

    if (tree.isValid() && tree.getNumProperties() > 0)
    {
        paintPresetDetails (g);
        return;
    }

    // The welcome text has no author; setTree makes the box visible again for the next valid
    // record.
    userInfoBox.setVisible (false);
    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (16.0f));
    g.drawFittedText (welcomeText, juce::Rectangle<int> (10, 45, getWidth() - 20, getHeight()), juce::Justification::centredTop, 10);
}

juce::StringArray PropertiesBox::splitTags (const juce::String& tags)
{
    juce::StringArray tokens;
    tokens.addTokens (tags, " \n\r\t", "\"");
    // Two blanks in a row produce an empty token, which would otherwise get a pill of its own.
    tokens.removeEmptyStrings (false);
    return tokens;
}

juce::Array<juce::Rectangle<int>> PropertiesBox::layoutTags (const juce::StringArray& tags, const juce::Font& font, int width)
{
    // one row that fits is centred as a group; a longer list starts at the left and wraps
    int total = 0, start = 10;
    for (const auto& tag : tags)
    {
        // With a width of 200 and tags 40 and 50 wide, the total is 50 + 60 = 110, within 180, so
        // the row starts at 100 - 55 = 45. Once the total passes 180, the start goes back to 10.
        total += tagWidth (font, tag) + 10;
        if (total > width - 20)
        {
            start = 10;
            break;
        }
        start = width / 2 - total / 2;
    }

    juce::Array<juce::Rectangle<int>> pills;
    int x = start, y = 38;
    for (const auto& tag : tags)
    {
        const auto c = tagWidth (font, tag);
        // A tag that would reach the right margin of 10 moves to the next row. In the example the
        // pills start at 45 and 45 + 40 + 5 = 90.
        if (x + c >= width - 10)
        {
            x = 10;
            y += 12;
        }
        pills.add ({ x, y - 1, c + 2, 15 });
        x += c + 5;
    }
    return pills;
}

void PropertiesBox::paintPresetDetails (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto text = findColour (StyleSheet::textColourId);

    auto name = tree.getProperty ("preset_name").toString();
    if (name.isEmpty())
        name = tree.getProperty ("name").toString();

    g.setColour (text);
    g.setFont (juce::Font (22.0f));
    g.drawText (name, juce::Rectangle<int> (10, 8, w - 20, 20), juce::Justification::centred, true);

    const auto tags = splitTags (tree.getProperty ("tags").toString());
    // The current font is still the 22-point one of the title, and the tags are drawn in it too.
    // Measuring and drawing must use the same font, so the comments' font is set after the loop.
    const auto pills = layoutTags (tags, g.getCurrentFont(), w);
    for (int i = 0; i < tags.size(); ++i)
    {
        const auto pill = pills[i];
        g.setColour (text.withAlpha (0.5f));
        g.fillRoundedRectangle (pill.toFloat(), 2.0f);
        g.setColour (text);
        g.drawText (tags[i], juce::Rectangle<int> (pill.getX(), pill.getY() + 1, pill.getWidth() - 2, 12), juce::Justification::centred, true);
    }

    const auto comments = tree.getProperty ("comments").toString();
    g.setFont (juce::Font (14.0f));
    g.setColour (text);
    // This word is the save panel's prompt for an empty field, so a record holding just that is
    // shown without comments.
    if (comments != "comments")
        g.drawFittedText (comments, juce::Rectangle<int> (10, 100, w - 20, h), juce::Justification::centredTop, 10);
}
