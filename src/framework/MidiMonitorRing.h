#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>

// The last MIDI messages received. The audio thread writes with push(); views on other threads read
// with read(), which uses a lock-free copy of each slot's bytes, so the audio thread never waits.
struct MidiMonitorRing
{
    static constexpr int size = 20;

    MidiMonitorRing() { reset(); }

    // Fills every slot with a note-on (0x90 0x01 0x7F) and sets the write index to 0.
    void reset()
    {
        const auto noteOn = juce::MidiMessage::noteOn (1, 1, 1.0f);
        for (int i = 0; i < size; ++i)
            store (i, noteOn);
        writeIndex.store (0);
    }

    // Audio thread: overwrites the slot at the write index and advances it. Only messages that fit in
    // JUCE's inline storage (up to 8 bytes) are kept, so nothing is allocated; longer ones are skipped.
    void push (const juce::MidiMessage& m) noexcept
    {
        if (m.getRawDataSize() <= 0 || m.getRawDataSize() > 8)
            return;
        const auto i = writeIndex.load (std::memory_order_relaxed);
        store (i, m);
        writeIndex.store ((i + 1) % size, std::memory_order_release);
    }

    int getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_acquire); }

    // A copy of the message in a slot (up to its first three bytes), safe from any thread.
    juce::MidiMessage read (int slot) const
    {
        const auto packed = packedSlots[(size_t) juce::jlimit (0, size - 1, slot)].load (std::memory_order_acquire);
        const auto bytes = (int) (packed >> 24);
        const juce::uint8 data[3] = { (juce::uint8) (packed >> 16), (juce::uint8) (packed >> 8), (juce::uint8) packed };
        if (bytes <= 0)
            return {};
        return juce::MidiMessage (data, juce::jmin (bytes, 3));
    }

    // The newest message, the one just before the write index.
    juce::MidiMessage readNewest() const { return read ((getWriteIndex() - 1 + size) % size); }

    std::array<juce::MidiMessage, size> messages; // audio thread's copies, for the audio thread
    std::atomic<int> writeIndex { 0 };

private:
    void store (int i, const juce::MidiMessage& m) noexcept
    {
        messages[(size_t) i] = m;
        const auto* d = m.getRawData();
        const auto n = m.getRawDataSize();
        const juce::uint32 packed = ((juce::uint32) juce::jmin (n, 3) << 24) | ((juce::uint32) d[0] << 16)
                                    | ((juce::uint32) (n > 1 ? d[1] : 0) << 8) | (juce::uint32) (n > 2 ? d[2] : 0);
        packedSlots[(size_t) i].store (packed, std::memory_order_release);
    }

    std::array<std::atomic<juce::uint32>, size> packedSlots {};
};
