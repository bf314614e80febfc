#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginReferencer;

// The menu of known effects that effect rows and the rack's selectors show: the effect types grouped by
// the shared sort method (item ids PluginReferencer::menuIdBase + the type's index), "Manage Plugins"
// (the program's command 204) and a "Sort By" submenu (1000 + sort method).
juce::PopupMenu createEffectMenu();

// 0 and 204 do nothing (the command manager runs 204 itself); 1000..1100 set the sort method to the
// result - 1000; anything else loads the effect type it names into the slot.
void handleEffectMenuResult (int result, PluginReferencer* slot);

// Shows the menu asynchronously at the target; the slot is kept alive until the result arrives.
void showEffectMenu (juce::Component& target, PluginReferencer* slot);
