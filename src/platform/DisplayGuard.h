#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The screen areas the program lays its windows out in and tints its colours by. JUCE answers these
// only while it has a display; without one (no X server) JUCE's own look-ups dereference a missing
// display, so every caller asks here and gets a fixed 1920 x 1080 area at the origin instead.
namespace DisplayGuard
{
// True when JUCE knows a display, so that components can become windows of their own.
bool hasDisplay();

// The area used when JUCE knows no display.
juce::Rectangle<int> getDefaultArea() noexcept;

// The user (work) area of the display that holds most of the component's screen bounds.
juce::Rectangle<int> userAreaFor (const juce::Component& component);

// The user area of the main display.
juce::Rectangle<int> mainUserArea();

// The user areas of every display, the main one first; the default area alone without a display.
juce::Array<juce::Rectangle<int>> allUserAreas();
} // namespace DisplayGuard
