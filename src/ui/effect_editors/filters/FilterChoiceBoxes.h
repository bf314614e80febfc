#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The filter chooser's two combo boxes: the eight design families, and the types of one family, with
// the item ids of the kit's family and type lists (a type id keeps its meaning across families).
// Both clear the box first, notifying its listeners asynchronously.
void fillFilterFamilyBox (juce::ComboBox& box);
void fillFilterTypeBox (juce::ComboBox& typeBox, int familyId);
