#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The "Native" description the plug-in list holds for a built-in effect.
juce::PluginDescription describeBuiltInEffect (const juce::String& name, int uid);

// Adds the descriptions of the 20 built-in effects to the list.
void addBuiltInEffectTypes (juce::KnownPluginList& list);
