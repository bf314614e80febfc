#pragma once

#include <juce_core/juce_core.h>
#include <functional>

// Shows a short notice from any thread, the audio thread included: the text is posted to the message
// thread and the call returns at once. It never takes the message-manager lock.
void showMessage (const juce::String& text);

// Where notices go instead of a DisplayWindow (tests and headless runs record them). Called on the
// message thread; an empty function restores the window.
void setMessageSink (std::function<void (const juce::String&)> sink);
