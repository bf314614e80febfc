/*
 * These tests pin down how a MIDI message becomes a mapping entry and which later messages that
 * entry answers to. Construction turns the message into a stored value, with a conversion that
 * depends on the message type, and getTypeName reports the type as text. Matching then compares a
 * live message with the stored one by size, type, channel and number, so a control keeps matching
 * while its value moves.
 */
#include "framework/MidiMapEntry.h"
#include <gtest/gtest.h>

TEST (MidiMapEntry, DefaultsAndLearnedValues)
{
    const MidiMapEntry fresh;
    EXPECT_EQ (fresh.lastValue, -1.0f);
    EXPECT_EQ (fresh.value, 0.0f);
    EXPECT_FALSE (fresh.fine);
    EXPECT_EQ (fresh.deviceMode, 0);
    EXPECT_EQ (fresh.scale, 1.0f);
    EXPECT_EQ (fresh.offset, 0.0f);

    struct Case
    {
        juce::MidiMessage message;
        float value;
        const char* type;
    };
    // Controllers and program changes keep their raw number, while note velocity 127 becomes 1.
    // The wheel's 14-bit position is divided by 16129 (127 * 127), so full deflection, 16383,
    // gives about 1.016 and not exactly 1. Pressure messages yield 0 and an empty type name.
    const Case cases[] = {
        { juce::MidiMessage::controllerEvent (2, 7, 100), 100.0f, "Control" },
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 1.0f, "NoteOn" },
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 0.0f, "NoteOn" }, // velocity 0 is a note-off
        { juce::MidiMessage::noteOff (1, 60), 0.0f, "NoteOn" },
        { juce::MidiMessage::programChange (1, 12), 12.0f, "Program" },
        { juce::MidiMessage::pitchWheel (1, 16383), 16383.0f / 16129.0f, "PitchWheel" },
        { juce::MidiMessage::channelPressureChange (1, 50), 0.0f, "" },
        { juce::MidiMessage::aftertouchChange (1, 60, 50), 0.0f, "" },
    };
    for (const auto& c : cases)
    {
        const MidiMapEntry e (c.message, "Keys");
        EXPECT_FLOAT_EQ (e.value, c.value) << c.message.getDescription();
        EXPECT_EQ (e.getTypeName(), c.type) << c.message.getDescription();
        EXPECT_EQ (e.device, "Keys");
    }

    // Controller values have a dead zone at the bottom: 3 is stored as 0, while 4 is kept as 4.
    EXPECT_EQ (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 3)).value, 0.0f);
    EXPECT_EQ (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 4)).value, 4.0f);
}

TEST (MidiMapEntry, Matching)
{
    const MidiMapEntry cc (juce::MidiMessage::controllerEvent (3, 7, 10), {});
    EXPECT_TRUE (cc.matches (juce::MidiMessage::controllerEvent (3, 7, 99)));
    EXPECT_FALSE (cc.matches (juce::MidiMessage::controllerEvent (4, 7, 10)));
    EXPECT_FALSE (cc.matches (juce::MidiMessage::controllerEvent (3, 8, 10)));
    EXPECT_FALSE (cc.matches (juce::MidiMessage::programChange (3, 7))); // sizes differ

    // A learned note has to answer to its own release, so note-off matches as well and velocity is
    // ignored; channel and note number still count.
    const MidiMapEntry note (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), {});
    EXPECT_TRUE (note.matches (juce::MidiMessage::noteOff (1, 60)));
    EXPECT_TRUE (note.matches (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1)));
    EXPECT_FALSE (note.matches (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100)));
    EXPECT_FALSE (note.matches (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100)));

    const MidiMapEntry clock (juce::MidiMessage::midiClock(), {});
    EXPECT_TRUE (clock.matches (juce::MidiMessage::midiClock()));
    EXPECT_FALSE (clock.matches (juce::MidiMessage::midiStart()));

    auto copy = cc;
    copy.lastValue = 0.5f;
    EXPECT_TRUE (copy.matches (juce::MidiMessage::controllerEvent (3, 7, 0)));
    EXPECT_EQ (cc.lastValue, -1.0f);
}

TEST (MidiMapEntry, PitchWheelMatchesOnItsLowBitsAndPressureHasNoTypeName)
{
    // The first data byte holds the wheel's low 7 bits and the second the high 7, so 0x00, 0x40 is
    // 64 * 128 = 8192.
    const juce::uint8 wheel[] = { 0xE0, 0x00, 0x40 }, otherWheel[] = { 0xE0, 0x01, 0x40 };
    const MidiMapEntry entry (juce::MidiMessage (wheel, 3));
    EXPECT_FLOAT_EQ (entry.value, 8192.0f / 16129.0f);
    EXPECT_FALSE (entry.matches (juce::MidiMessage (otherWheel, 3)));
    EXPECT_TRUE (entry.matches (juce::MidiMessage (wheel, 3)));

    const juce::uint8 pressure[] = { 0xD0, 0x20 };
    EXPECT_EQ (MidiMapEntry (juce::MidiMessage (pressure, 2)).getTypeName(), "");
    EXPECT_EQ (MidiMapEntry (juce::MidiMessage::noteOff (1, 60)).getTypeName(), "NoteOn");
}
