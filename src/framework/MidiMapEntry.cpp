/*
 * Reduces a raw MIDI message to a number, a same-control test and a type name, reading bytes
 * through helpers that give 0 for a missing one.
 */
#include "framework/MidiMapEntry.h"

namespace
{
int statusOf (const juce::MidiMessage& m) noexcept { return m.getRawDataSize() > 0 ? m.getRawData()[0] : 0; }

int byteOf (const juce::MidiMessage& m, int index) noexcept
{
    return index < m.getRawDataSize() ? m.getRawData()[index] : 0;
}

int channelBitsOf (int status) noexcept { return status >= 0xF0 ? 0 : (status & 0x0F); }
} // namespace

float MidiMapEntry::valueOf (const juce::MidiMessage& m) noexcept
{
    const auto status = statusOf (m) & 0xF0;
    // Controllers stay on the raw 0 to 127 scale, unlike notes, which are divided by 127.
    if (status == 0xB0)
        return (float) byteOf (m, 2);
    // A note-on with velocity 0 means note-off in MIDI, so it falls through to 0.
    if (status == 0x90 && byteOf (m, 2) > 0)
        return (float) byteOf (m, 2) / 127.0f;
    if (status == 0xC0)
        return (float) byteOf (m, 1);
    // The second data byte is the high one: a centred wheel (0, 64) gives 8192 / 16129, about
    // 0.508.
    if (status == 0xE0)
        return (float) (byteOf (m, 2) * 128 + byteOf (m, 1)) / 16129.0f;
    return 0.0f;
}

MidiMapEntry::MidiMapEntry (const juce::MidiMessage& m, const juce::String& d) : device (d), message (m)
{
    value = valueOf (m);
}

MidiMapEntry::MidiMapEntry (const juce::MidiMessage& m) : MidiMapEntry (m, juce::String())
{
    // The delegated constructor has already stored the raw value, so 3 becomes 0 here while 4
    // stays 4.
    if ((statusOf (m) & 0xF0) == 0xB0 && byteOf (m, 2) <= 3)
        value = 0.0f;
}

bool MidiMapEntry::matches (const juce::MidiMessage& other) const noexcept
{
    const auto size = message.getRawDataSize();
    if (size != other.getRawDataSize())
        return false;

    const auto mine = statusOf (message);
    const auto theirs = statusOf (other);

    // Note-on and note-off differ in status, so only channel and key count: 0x93 60 matches 0x83
    // 60.
    if (mine < 0xA0 && theirs < 0xA0)
        return channelBitsOf (mine) == channelBitsOf (theirs) && byteOf (message, 1) == byteOf (other, 1);

    // Only the bytes both messages have are compared (a one-byte system message has no data byte).
    return mine == theirs && byteOf (message, 1) == byteOf (other, 1);
}

juce::String MidiMapEntry::getTypeName() const
{
    const auto status = statusOf (message);
    if (status < 0xA0)
        return "NoteOn";
    switch (status & 0xF0)
    {
        case 0xB0: return "Control";
        case 0xC0: return "Program";
        case 0xE0: return "PitchWheel";
        default: return {};
    }
}
