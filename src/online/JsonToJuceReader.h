#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

// Turns one JSON reply into a value tree: objects and arrays become child trees, scalars properties (the
// rules are JsonToTree's). Made on the caller's stack for one reply; its thread is never started and it
// never broadcasts.
class JsonToJuceReader : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    JsonToJuceReader();
    ~JsonToJuceReader() override;

    // Parses the text and converts it into the tree, which is filled in place. False on a syntax error
    // (an HTML page, a bare word, nesting deeper than 64 levels); the tree is then untouched.
    bool parse (const juce::String& text, juce::ValueTree tree);

    // False when the value is neither an object nor an array (nothing added).
    bool convertObject (const juce::var& value, juce::ValueTree tree);
    // Always true.
    bool convertArray (const juce::var& value, juce::ValueTree tree);
    // Appends a new empty child of that type at the end of the tree's children.
    void addChild (const juce::String& type, juce::ValueTree tree);
    // Sets the property to the value's text.
    void setProperty (const juce::String& name, const juce::var& value, juce::ValueTree tree);

    // Converts the held parse result into the held tree, under the optional lock.
    void run() override;

    juce::CriticalSection* lock = nullptr;

private:
    juce::ValueTree target;
    juce::var result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JsonToJuceReader)
};
