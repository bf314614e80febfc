#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// One learned MIDI message of a parameter's MIDI map, with the values seen for it.
struct MidiMapEntry
{
    MidiMapEntry() = default;
    // A message learned from the named input device.
    MidiMapEntry (const juce::MidiMessage& message, const juce::String& device);
    // A message picked by hand (no device): controller values of 3 or less count as 0.
    explicit MidiMapEntry (const juce::MidiMessage& message);

    MidiMapEntry (const MidiMapEntry&) = default;
    MidiMapEntry& operator= (const MidiMapEntry&) = default;

    // True when an incoming message is the one this entry stands for (any value of its controller,
    // either state of its note).
    bool matches (const juce::MidiMessage& other) const noexcept;

    // "NoteOn", "Control", "Program", "PitchWheel" or empty, as stored in a MIDI map.
    juce::String getTypeName() const;

    // The value a message carries, in the scale of `value`.
    static float valueOf (const juce::MidiMessage& message) noexcept;

    juce::String device;
    juce::MidiMessage message;
    int deviceMode = 0;
    float value = 0.0f;
    float lastValue = -1.0f;
    bool hasMatched = false;
    bool fine = false;
    float scale = 1.0f;
    float offset = 0.0f;
    juce::int64 lastEventTime = 0;
};
