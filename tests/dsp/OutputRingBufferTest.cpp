/*
 * Follows samples through a ring that is added into output blocks and cleared as it is read. The
 * tests write straight into the ring's buffer at chosen slots, then call readBlock, which moves
 * the read position on by the block's length and wraps it at the ring's end. Preparing sets the
 * length to ten segments and clears the contents, but carries the read position over. Most
 * expectations are therefore slot numbers worked out from the blocks read before.
 */
#include "dsp/OutputRingBuffer.h"

#include <gtest/gtest.h>

namespace
{
float peak (const juce::AudioBuffer<float>& b)
{
    auto m = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        m = juce::jmax (m, b.getMagnitude (c, 0, b.getNumSamples()));
    return m;
}

juce::AudioBuffer<float> silence (int n)
{
    // A new buffer's samples are undefined until cleared, and the ring adds to what it finds.
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    return b;
}
} // namespace

TEST (OutputRingBuffer, PrepareGivesTenClearedSegments)
{
    OutputRingBuffer ring;
    // The segment length has a default before prepare, while the ring itself is still empty.
    EXPECT_EQ (ring.getSegmentLength(), 2000);
    EXPECT_EQ (ring.getLength(), 0);

    for (const auto& [rate, length] : { std::pair { 44100, 22050 }, std::pair { 48000, 24000 } })
    {
        // A twentieth of a second per segment: 44100 / 20 = 2205, and ten of them make 22050.
        ring.prepare (rate / 20);
        EXPECT_EQ (ring.getBuffer().getNumChannels(), 2);
        EXPECT_EQ (ring.getLength(), length);
        EXPECT_EQ (peak (ring.getBuffer()), 0.0f);
    }
}

TEST (OutputRingBuffer, PreparingAgainKeepsTheAllocationAndClears)
{
    OutputRingBuffer ring;
    ring.prepare (2205);
    const auto* before = ring.getBuffer().getReadPointer (0);
    ring.getBuffer().setSample (1, 100, 0.5f);

    ring.prepare (2205);
    EXPECT_EQ (ring.getBuffer().getReadPointer (0), before);
    EXPECT_EQ (peak (ring.getBuffer()), 0.0f);
}

TEST (OutputRingBuffer, MaterialAddedAheadIsHeardOnceAtItsOffset)
{
    OutputRingBuffer ring;
    ring.prepare (2205);

    auto first = silence (512);
    ring.readBlock (first);
    const auto r = ring.getReadPosition();
    ASSERT_EQ (r, 512);

    ring.getBuffer().setSample (0, r + 10, 0.25f);
    ring.getBuffer().setSample (1, r + 10, -0.5f);

    auto block = silence (512);
    block.setSample (0, 10, 1.0f); // the ring adds, it does not replace
    ring.readBlock (block);
    EXPECT_EQ (block.getSample (0, 10), 1.25f);
    EXPECT_EQ (block.getSample (1, 10), -0.5f);
    EXPECT_EQ (block.getSample (0, 9), 0.0f);
    EXPECT_EQ (block.getSample (0, 11), 0.0f);
    EXPECT_EQ (peak (ring.getBuffer()), 0.0f);

    // Once the ring has come round, the same place is silent.
    for (int i = 0; i < 43; ++i)
    {
        // Two reads left the position at 1024. 43 more advance it by 22016 to 23040, or 990 after
        // the wrap at 22050, so slot 522 is passed a second time.
        auto later = silence (512);
        ring.readBlock (later);
        ASSERT_EQ (peak (later), 0.0f);
    }
}

TEST (OutputRingBuffer, ReadsWrapAtTheRingEnd)
{
    OutputRingBuffer ring;
    ring.prepare (100); // ring of 1000
    auto skip = silence (900);
    ring.readBlock (skip);

    // A read ending exactly at the ring's end clears nothing at the start and leaves r = 0.
    ring.getBuffer().setSample (0, 999, 1.0f);
    // Slot 0 is the next one to be read, so clearing one sample too many at the wrap would lose
    // this value.
    ring.getBuffer().setSample (0, 0, 2.0f);
    auto toEnd = silence (100);
    ring.readBlock (toEnd);
    EXPECT_EQ (ring.getReadPosition(), 0);
    EXPECT_EQ (toEnd.getSample (0, 99), 1.0f);
    EXPECT_EQ (ring.getBuffer().getSample (0, 0), 2.0f);

    // A read across the end takes the tail and then the start.
    auto skipMore = silence (990);
    ring.readBlock (skipMore);
    EXPECT_EQ (skipMore.getSample (0, 0), 2.0f);
    // The position is 990, so slot 995 falls at block index 5. The first ten samples use up the
    // tail, which puts slot 4 at index 10 + 4 = 14.
    ring.getBuffer().setSample (1, 995, 3.0f);
    ring.getBuffer().setSample (1, 4, 4.0f);
    auto across = silence (20);
    ring.readBlock (across);
    EXPECT_EQ (across.getSample (1, 5), 3.0f);
    EXPECT_EQ (across.getSample (1, 14), 4.0f);
    EXPECT_EQ (ring.getReadPosition(), 10);
    EXPECT_EQ (peak (ring.getBuffer()), 0.0f);
}

TEST (OutputRingBuffer, ShorterRingTakesTheReadPositionModuloItsLength)
{
    OutputRingBuffer ring;
    ring.prepare (2400); // 24000
    auto block = silence (23000);
    ring.readBlock (block);
    ASSERT_EQ (ring.getReadPosition(), 23000);

    ring.prepare (2205); // 22050
    // 23000 lies outside the shorter ring and becomes 950, the slot filled below.
    EXPECT_EQ (ring.getReadPosition(), 23000 % 22050);

    ring.getBuffer().setSample (0, 950, 1.0f);
    auto next = silence (8);
    ring.readBlock (next);
    EXPECT_EQ (next.getSample (0, 0), 1.0f);
}

TEST (OutputRingBuffer, MonoBlocksAndUnpreparedRingsAreSafe)
{
    OutputRingBuffer unprepared;
    auto block = silence (64);
    unprepared.readBlock (block);
    EXPECT_EQ (peak (block), 0.0f);

    OutputRingBuffer ring;
    ring.prepare (10);
    ring.getBuffer().setSample (0, 1, 1.0f);
    ring.getBuffer().setSample (1, 1, 1.0f);
    juce::AudioBuffer<float> mono (1, 4);
    mono.clear();
    ring.readBlock (mono);
    EXPECT_EQ (mono.getSample (0, 1), 1.0f);
    // The right channel is cleared although a mono block has no place for it; otherwise it would
    // sound a lap later in a stereo block.
    EXPECT_EQ (ring.getBuffer().getSample (1, 1), 0.0f);
}
