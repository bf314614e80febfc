#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/ObjectWithParamArray.h"

#include <functional>

// Keeps an effect node's mirror entries and an external plug-in's parameters in step: entry i stands
// for the plug-in's parameter i (its flat list, in order). Entries are never removed; the node appends
// the ones it lacks through the callback (and listens to them).
namespace ExternalParamMirror
{
// The name of an entry appended for a parameter position (10 and up): "plugEffectParam" + (position + 1).
juce::String entryNameFor (int position);

// Whether the texts of a parameter at 0 and 1 are numbers rising from lo to hi, so that its entry can
// take the plug-in's own range and units.
bool readNumericRange (const juce::AudioProcessorParameter& param, float& lo, float& hi);

// Shapes the entries after the plug-in's parameters (names, ranges, units, defaults, values), appending
// entries through appendEntry where the list is short. Holds the plug-in's callback lock.
void rebuild (ObjectWithParamArray& list, juce::AudioProcessor& plugin,
              const std::function<MidiParam*(int position)>& appendEntry);

// Plug-in to entry, from any thread: sets the entry without host notification when it differs.
void pluginParameterChanged (ObjectWithParamArray& list, int index, float normalisedValue);

// Entry to plug-in (message thread): the plug-in parameter at the entry's position takes the
// entry's value when it differs. Answers whether it was set.
bool entryChanged (const ObjectWithParamArray& list, juce::AudioProcessor& plugin, const MidiParam& entry);

// Every entry takes its plug-in parameter's current value (after the plug-in's state was replaced).
void takeValuesFromPlugin (ObjectWithParamArray& list, juce::AudioProcessor& plugin);
} // namespace ExternalParamMirror
