/*
 * Copies a parameter's learn menu item by item, changing only the rows that describe existing
 * mappings.
 */
#include "ui/effect_editors/ParamLinkableComponent.h"

#include "framework/MidiParam.h"

juce::PopupMenu ParamLinkableComponent::createLearnMenu (MidiParam& param)
{
    const auto full = param.createLearnMenu();
    juce::PopupMenu menu;

    for (juce::PopupMenu::MenuItemIterator it (full); it.next();)
    {
        auto item = it.getItem();
        if (item.isSectionHeader)
        {
            menu.addSectionHeader (item.text);
            continue;
        }

        // The range is half-open, so the item with addTriggerItemId itself stays as it was; a
        // disabled row cannot be chosen.
        if (item.itemID >= MidiLearner::firstMappedItemId && item.itemID < MidiLearner::addTriggerItemId)
        {
            item.isEnabled = false;
            item.colour = juce::Colour (0xff008000);
        }
        menu.addItem (item);
    }

    return menu;
}
