/*
 * Holds a row of preset names that can be stored, loaded and emptied by clicks. The strip copies
 * the processor's favourites into its buttons when it is built, and the destructor copies them
 * back, so edits in between live only in the buttons. An empty name is what marks a slot as free.
 * The buttons also listen to the processor, because the highlighted slot is the one whose name
 * equals the current preset's.
 */
#include "ui/editor/PresetQuickLaunch.h"

#include "framework/InternalPlugin.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

PresetQuickLaunch::PresetButton::PresetButton (InternalPlugin& p, int slot) : processor (p), presetIndex (slot)
{
    processor.addListener (this);
    setRepaintsOnMouseActivity (true);
}

PresetQuickLaunch::PresetButton::~PresetButton()
{
    // No later change report of the processor may reach a deleted button.
    processor.removeListener (this);
}

void PresetQuickLaunch::PresetButton::mouseDown (const juce::MouseEvent& e)
{
    if (presetName.isEmpty())
    {
        presetName = processor.getCurrentPresetName();
        // The preset files are scanned at most once per processor through this path, as the flag
        // lives there and outlasts the button. The scan precedes the lookup below, which yields -1
        // for a name that is not in the list.
        if (! processor.presetListScanned)
        {
            processor.presetListScanned = true;
            processor.rescanPresetFiles (true);
            processor.rescanPresetFiles (false);
        }
        presetIndex = processor.getPresetNames().indexOf (presetName);
    }
    else if (e.x <= getWidth() - clearWidth)
    {
        // In a button 120 pixels wide, a press at x up to 95 loads the preset and one from 96 on
        // empties the slot.
        processor.loadPresetFile (presetName);
    }
    else
    {
        presetName.clear();
        presetIndex = -1;
    }
    repaint();
}

void PresetQuickLaunch::PresetButton::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto filled = presetName.isNotEmpty();
    const auto over = isMouseOver (true);

    auto c = findColour (StyleSheet::panelColourId);
    if (over)
        c = c.withMultipliedBrightness (1.5f);
    // The factors multiply, so a filled slot under the mouse gets 1.5 * 1.2 = 1.8 times the
    // brightness.
    if (filled)
        c = c.withMultipliedBrightness (1.2f);
    g.setColour (c);
    g.fillRoundedRectangle (juce::Rectangle<int> (2, 2, w - 4, h - 4).toFloat(), (float) (h / 4));

    const auto current = filled && presetName == processor.getCurrentPresetName();
    g.setColour (findColour (current ? StyleSheet::accentColourId : StyleSheet::textColourId));
    g.drawText (filled ? presetName : juce::String (" - set - "), juce::Rectangle<int> (10, 4, w - 39, h - 8), juce::Justification::centredLeft, true);

    auto markColour = juce::Colour (0xffd3d3d3);
    // This is the boundary mouseDown() uses, in screen coordinates: the mark turns red where a
    // press would empty the slot.
    if (filled && over && juce::Desktop::getMousePosition().x > getScreenBounds().getRight() - clearWidth)
        markColour = juce::Colour (0xff8b0000);
    g.setColour (markColour);
    g.setFont (15.0f);
    g.drawText (filled ? "x" : "+", juce::Rectangle<int> ((int) (w - 23), (int) ((float) (h / 2) - 7.5f), 15, 15), juce::Justification::centred, false);

    paintGraphBackground (g, *this);
}

void PresetQuickLaunch::PresetButton::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // Processor reports can come from another thread, so the repaint is posted to the message
    // thread. The safe pointer is null by then if the button has been deleted.
    juce::MessageManager::callAsync ([safe = SafePointer<PresetButton> (this)] {
        if (auto* button = safe.getComponent())
            button->repaint();
    });
}

PresetQuickLaunch::PresetQuickLaunch (InternalPlugin& processorToUse) : processor (processorToUse)
{
    const auto& favourites = processor.favouritePresets;

    for (int i = 0; i < numSlots; ++i)
    {
        auto* button = buttons.add (new PresetButton (processor, i));
        addAndMakeVisible (button);

        // Slots past the end of the list stay empty, while an empty entry within it takes the
        // processor's program name of that index.
        if (i < favourites.size())
            button->setPresetName (favourites[i].isNotEmpty() ? favourites[i] : processor.getProgramName (i));
    }
}

PresetQuickLaunch::~PresetQuickLaunch()
{
    auto& favourites = processor.favouritePresets;

    // Existing entries are overwritten and missing ones appended, so the list ends with at least
    // ten; entries beyond the tenth are kept.
    for (int i = 0; i < numSlots; ++i)
    {
        const auto& name = buttons[i]->getPresetName();
        if (i < favourites.size())
            favourites.set (i, name);
        else
            favourites.add (name);
    }
}

int PresetQuickLaunch::slotsFor (int width)
{
    // One slot per 100 pixels, from four to ten: 250 gives 4, 650 gives 6 and 1200 gives 10.
    const auto count = width / 100;
    return count <= 3 ? 4 : juce::jmin (count, numSlots);
}

void PresetQuickLaunch::resized()
{
    const auto count = slotsFor (getWidth());
    const auto w = (float) (getWidth() - 8) / (float) count;

    for (int i = 0; i < numSlots; ++i)
    {
        auto* button = buttons[i];
        button->setVisible (i < count);
        // Each x is computed from the fractional width, so rounding does not add up. A strip 500
        // wide has five slots of 98.4, starting at 4, 102, 200, 299 and 397.
        if (i < count)
            button->setBounds ((int) ((float) i * w + 4.0f), 4, (int) w, getHeight() - 8);
    }
}

void PresetQuickLaunch::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (findColour (StyleSheet::blendColourId));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (findColour (StyleSheet::panelColourId));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}
