/*
 * Checks that pushing MIDI into the ring never touches the heap, with short messages and sysex
 * alternating. The messages are built before the counted scope, so their own allocations stay out
 * of the total.
 */
#include "framework/MidiMonitorRing.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

TEST (MidiMonitorRing, WritingAllocatesNothingWhateverTheLength)
{
    MidiMonitorRing ring;
    std::vector<juce::uint8> body (60, 0x11);
    const auto sysex = juce::MidiMessage::createSysExMessage (body.data(), (int) body.size());
    const auto cc = juce::MidiMessage::controllerEvent (1, 7, 100);

    long allocations = 0;
    {
        rivetta::test::AllocationCounter::ScopedCount count;
        for (int i = 0; i < 100; ++i)
        {
            ring.push (cc);
            ring.push (sysex.getRawData(), sysex.getRawDataSize());
        }
        allocations = count.count();
    }
    EXPECT_EQ (allocations, 0);

    // The sysex went in last. Its raw size is 62: 60 body bytes plus 0xF0 and 0xF7.
    const auto newest = ring.readEntry (ring.getWriteIndex() - 1);
    EXPECT_TRUE (newest.truncated);
    EXPECT_EQ (newest.originalLength, sysex.getRawDataSize());
    EXPECT_EQ (ring.readEntry (ring.getWriteIndex() - 2).message.getControllerValue(), 100);
}
