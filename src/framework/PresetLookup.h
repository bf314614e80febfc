#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Full path of the processor's preset file of that name: a file "<name>.fx" (name compared whole,
// ignoring case, never as a pattern) anywhere below the user presets folder's child named after
// the processor. Empty when there is none, when the folder is missing, or when the file found
// resolves (through links) to a place outside that folder.
juce::String findPresetFile (const juce::AudioProcessor& processor, const juce::String& presetName);

// The same search below an explicit presets root.
juce::String findPresetFileIn (const juce::File& presetsRoot,
                               const juce::String& processorName,
                               const juce::String& presetName);
