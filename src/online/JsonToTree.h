#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// Converts JSON replies into value trees: objects and arrays become child trees, scalars properties.
namespace JsonToTree
{
// Parses the text into the tree (filled in place); false on a syntax error or a text nested deeper
// than outside text may be, leaving the tree untouched.
bool parse (const juce::String& text, juce::ValueTree& tree);
bool convertObject (const juce::var& value, juce::ValueTree& tree);
void convertArray (const juce::var& value, juce::ValueTree& tree);

// Removes every "password" property and member, at any depth.
void removePasswords (juce::ValueTree& tree);
void removePasswords (juce::var& value);
// The JSON text without any "password" member; a text that is not JSON comes back unchanged, one
// holding "password" but nested too deeply to parse comes back empty.
juce::String withoutPasswords (const juce::String& jsonText);
} // namespace JsonToTree
