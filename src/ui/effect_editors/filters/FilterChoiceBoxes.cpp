/*
 * Replaces a combo box's items with a list from the filter kit under the kit's own ids; clearing
 * also drops the selection, so callers must select again.
 */
#include "ui/effect_editors/filters/FilterChoiceBoxes.h"

#include "dsp/filters/FilterFactory.h"

namespace
{
void fill (juce::ComboBox& box, const std::vector<Dsp::FilterListItem>& items)
{
    box.clear (juce::sendNotificationAsync);

    for (const auto& item : items)
        box.addItem (item.text, item.id);
}
} // namespace

void fillFilterFamilyBox (juce::ComboBox& box)
{
    fill (box, Dsp::getFilterFamilyItems());
}

void fillFilterTypeBox (juce::ComboBox& typeBox, int familyId)
{
    fill (typeBox, Dsp::getFilterTypeItems (familyId));
}
