#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>
#include <thread>

// The last MIDI messages received, for the MIDI monitor. Each slot is a fixed-size record (bytes,
// length, sequence number) that the audio thread writes without allocating or locking; readers on
// any thread copy a record and keep the copy only when its sequence number did not move meanwhile, so
// they never see a half-written message. A message longer than a record is kept cut to the record's
// size and marked as truncated.
struct MidiMonitorRing
{
    static constexpr int size = 20;
    static constexpr int recordBytes = 8;

    // A copy of one slot.
    struct Entry
    {
        juce::MidiMessage message;
        int originalLength = 0; // bytes of the message as it arrived
        bool truncated = false;
    };

    MidiMonitorRing() { reset(); }

    // Fills every slot with a note-on (0x90 0x01 0x7F) and sets the write index to 0. Not while
    // another thread pushes.
    void reset()
    {
        const auto noteOn = juce::MidiMessage::noteOn (1, 1, 1.0f);
        for (int i = 0; i < size; ++i)
            write (slots[(size_t) i], noteOn.getRawData(), noteOn.getRawDataSize());
        writeIndex.store (0);
    }

    // Any audio thread: overwrites the slot at the write index and advances it. Never allocates, never
    // waits: when another writer holds that very slot the message is dropped.
    void push (const juce::MidiMessage& m) noexcept { push (m.getRawData(), m.getRawDataSize()); }

    void push (const juce::uint8* data, int numBytes) noexcept
    {
        if (data == nullptr || numBytes <= 0)
            return;

        auto i = writeIndex.load (std::memory_order_relaxed);
        while (! writeIndex.compare_exchange_weak (i, (i + 1) % size, std::memory_order_acq_rel, std::memory_order_relaxed))
        {
        }

        write (slots[(size_t) i], data, numBytes);
    }

    int getWriteIndex() const noexcept { return writeIndex.load (std::memory_order_acquire); }

    // A consistent copy of a slot (the index wraps), safe from any thread.
    Entry readEntry (int slot) const
    {
        const auto& s = slots[(size_t) (((slot % size) + size) % size)];
        juce::uint8 copy[recordBytes] = {};
        int length = 0, original = 0;

        for (int attempt = 0;; ++attempt)
        {
            const auto before = s.sequence.load (std::memory_order_acquire);
            if ((before & 1u) == 0)
            {
                // Acquire loads: a byte of a newer write makes the check below see that write's sequence.
                length = s.length.load (std::memory_order_acquire);
                original = s.originalLength.load (std::memory_order_acquire);
                for (int b = 0; b < recordBytes; ++b)
                    copy[b] = s.bytes[(size_t) b].load (std::memory_order_acquire);

                if (s.sequence.load (std::memory_order_relaxed) == before)
                    break;
            }

            if (attempt > 64)
                std::this_thread::yield(); // the writer is in the middle of this slot
        }

        Entry e;
        e.originalLength = original;
        e.truncated = original > length;
        if (length > 0)
            e.message = juce::MidiMessage (copy, length);
        return e;
    }

    // The message in a slot (cut short when it was truncated).
    juce::MidiMessage read (int slot) const { return readEntry (slot).message; }

    // The newest message, the one just before the write index.
    juce::MidiMessage readNewest() const { return read (getWriteIndex() - 1 + size); }

private:
    struct Slot
    {
        std::atomic<juce::uint32> sequence { 0 }; // odd while being written
        std::atomic<int> length { 0 }, originalLength { 0 };
        std::array<std::atomic<juce::uint8>, recordBytes> bytes {};
    };

    static void write (Slot& s, const juce::uint8* data, int numBytes) noexcept
    {
        auto seq = s.sequence.load (std::memory_order_relaxed);
        if ((seq & 1u) != 0 || ! s.sequence.compare_exchange_strong (seq, seq + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return; // another writer has this slot

        // Release stores: a reader that sees any of them also sees the odd sequence before them.
        const auto kept = juce::jmin (numBytes, recordBytes);
        for (int b = 0; b < recordBytes; ++b)
            s.bytes[(size_t) b].store (b < kept ? data[b] : (juce::uint8) 0, std::memory_order_release);
        s.length.store (kept, std::memory_order_release);
        s.originalLength.store (numBytes, std::memory_order_release);
        s.sequence.store (seq + 2, std::memory_order_release);
    }

    std::array<Slot, size> slots;
    std::atomic<int> writeIndex { 0 };
};
