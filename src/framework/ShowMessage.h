#pragma once

#include <juce_core/juce_core.h>
#include <functional>

// Shows a short notice from any thread, the audio thread included: the text is posted to the message
// thread and the call returns at once. It never takes the message-manager lock.
void showMessage (const juce::String& text);

// Where notices go instead of the display (tests and headless runs record them). Called on the
// message thread; an empty function restores the display.
void setMessageSink (std::function<void (const juce::String&)> sink);

// How notices are shown when no sink is set; the screens install theirs at start (a fading window).
// Without a display a notice is only logged.
void setMessageDisplay (std::function<void (const juce::String&)> display);
