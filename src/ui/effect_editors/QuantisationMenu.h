#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The quantisation choices of a parameter. The beat menu (pitch false) offers the beat types as ids
// 50000 + type, ticking the current one ("none" also for a type of 0 or less); the pitch menu offers
// scales as ids 40000 + the scale's 12-bit mask, ticking the one whose mask is current.
juce::PopupMenu createQuantisationMenu (int currentTypeOrMask, bool pitch);
