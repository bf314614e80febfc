/*
 * Wraps JsonToTree in an object: parse keeps the parsed value and the tree as members and converts
 * at once, and run repeats that conversion from the same members.
 */
#include "online/JsonToJuceReader.h"
#include "online/JsonToTree.h"

JsonToJuceReader::JsonToJuceReader() : juce::Thread ("json reader thread") {}

JsonToJuceReader::~JsonToJuceReader() = default;

bool JsonToJuceReader::parse (const juce::String& text, juce::ValueTree tree)
{
    // The handle shares the caller's data, so filling target fills the caller's tree.
    target = tree;

    juce::var parsed;
    if (! JsonToTree::parseText (text, parsed))
        return false;

    result = std::move (parsed);
    convertObject (result, target);
    return true;
}

bool JsonToJuceReader::convertObject (const juce::var& value, juce::ValueTree tree)
{
    return JsonToTree::convertObject (value, tree);
}

bool JsonToJuceReader::convertArray (const juce::var& value, juce::ValueTree tree)
{
    JsonToTree::convertArray (value, tree);
    return true;
}

void JsonToJuceReader::addChild (const juce::String& type, juce::ValueTree tree)
{
    tree.appendChild (juce::ValueTree (type), nullptr);
}

void JsonToJuceReader::setProperty (const juce::String& name, const juce::var& value, juce::ValueTree tree)
{
    // Stores text whatever the type, so 5 becomes "5"; JsonToTree's object members keep their type
    // instead.
    tree.setProperty (name, value.isVoid() ? juce::String() : value.toString(), nullptr);
}

void JsonToJuceReader::run()
{
    if (lock == nullptr)
    {
        convertObject (result, target);
        return;
    }

    const juce::ScopedLock sl (*lock);
    convertObject (result, target);
}
