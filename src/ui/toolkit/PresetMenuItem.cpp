/*
 * Paints a preset's row straight from its value tree, so name, price and ownership are read at
 * each paint. One colour from getBaseColour() serves both the text and, at a fifth of its
 * lightness, the background.
 */
#include "ui/toolkit/PresetMenuItem.h"

#include "ui/toolkit/StyleSheet.h"

// Passing true to the base lets a click on the row choose the item and close the menu.
PresetMenuItem::PresetMenuItem (juce::ValueTree presetTree, std::shared_ptr<EngineContext> c)
    : juce::PopupMenu::CustomComponent (true), preset (std::move (presetTree)), context (std::move (c))
{
    preset.addListener (this);
}

PresetMenuItem::~PresetMenuItem() { preset.removeListener (this); }

juce::Colour PresetMenuItem::getBaseColour() const
{
    // Off screen the origin stands in, which leaves the hue unturned; at (600, 400) it turns by
    // 0.1.
    const auto screen = isShowing() ? getScreenPosition() : juce::Point<int>();
    auto colour = findColour (StyleSheet::textColourId)
                      .withSaturation (0.1f)
                      .withRotatedHue (((float) screen.x / 1000.0f + (float) screen.y / 1000.0f) / 10.0f)
                      .interpolatedWith (juce::Colour (0xff808080), 0.5f);

    // A preset without a price gets no green, even when it is marked as owned.
    if (preset.hasProperty ("price") && ((bool) preset.getProperty ("owned", false) || (int) preset.getProperty ("price", 1) == 0))
        colour = colour.interpolatedWith (juce::Colour (0xff008000), 0.25f);

    return colour;
}

juce::String PresetMenuItem::getText() const
{
    auto text = preset.getProperty ("name").toString();
    if (context != nullptr && context->sharedFlag.load() != 0)
        text << " : " << preset.getProperty ("product_version").toString();
    return text;
}

void PresetMenuItem::paint (juce::Graphics& g)
{
    const auto colour = getBaseColour();
    g.fillAll (colour.withMultipliedLightness (0.2f));
    g.setColour (colour);
    g.drawText (getText(), 2, 2, getWidth() - 4, getHeight() - 4, juce::Justification::centredLeft, true);
}

void PresetMenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 170;
    idealHeight = 20;
}
