#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// Converts JSON replies into value trees: objects and arrays become child trees, scalars properties.
namespace JsonToTree
{
// Objects and arrays nested deeper than this are a syntax error: JUCE's parser and the conversion both
// recurse once per level.
constexpr int maxNestingDepth = 64;

// True when the text nests objects and arrays deeper than maxNestingDepth (brackets inside strings do not
// count). A scan of the text alone, made before any parser sees it.
bool isNestedTooDeeply (const juce::String& text);

// Parses JSON text; false on a syntax error or too deep a nesting, leaving the result alone.
bool parseText (const juce::String& text, juce::var& result);

// Parses the text into the tree (filled in place); false on a syntax error, leaving the tree untouched.
bool parse (const juce::String& text, juce::ValueTree& tree);
bool convertObject (const juce::var& value, juce::ValueTree& tree);
void convertArray (const juce::var& value, juce::ValueTree& tree);

// Removes every "password" property and member, at any depth.
void removePasswords (juce::ValueTree& tree);
void removePasswords (juce::var& value);
// The JSON text without any "password" member. A text that names a password but cannot be parsed comes
// back empty; any other text comes back unchanged.
juce::String withoutPasswords (const juce::String& jsonText);
} // namespace JsonToTree
