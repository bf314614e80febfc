/*
 * Checks reading and writing blocks in a ring buffer with a gain that moves linearly over the
 * block, and the fading resampled copy that goes into an output ring. Most blocks are placed
 * across the end of the ring, so each operation has to split in two and carry its gain on through
 * the split. Positions outside the ring and blocks longer than it must leave both sides unchanged.
 * The last tests cover the limits of the fading copy and the wrapping of negative and fractional
 * positions.
 */
#include "dsp/CircularBuffer.h"
#include "dsp/OutputRingBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::AudioBuffer<float> filled (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
    return b;
}

// Each channel holds its sample index plus 1000 * channel, so any misplaced sample shows.
juce::AudioBuffer<float> ramped (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, (float) (i + 1000 * c));
    return b;
}
} // namespace

TEST (CircularBuffer, WriteSplitsAtRingEndWithTheGainAtTheSplitOnTheRamp)
{
    constexpr int L = 16;
    auto ring = filled (2, L, 9.0f);
    const auto block = filled (2, 4, 1.0f);

    // Only one of the four samples fits before the end. The gain of sample i is i / 4, so the part
    // written at index 0 has to begin at 0.25, not at 0 again, and the end gain of 1 is not
    // reached within the block.
    CircularBuffer::writeWithGainRamp (ring, L - 1, block, 0.0f, 1.0f);

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FLOAT_EQ (ring.getSample (c, L - 1), 0.0f);
        EXPECT_FLOAT_EQ (ring.getSample (c, 0), 0.25f);
        EXPECT_FLOAT_EQ (ring.getSample (c, 1), 0.5f);
        EXPECT_FLOAT_EQ (ring.getSample (c, 2), 0.75f);
        for (int i = 3; i < L - 1; ++i)
            EXPECT_EQ (ring.getSample (c, i), 9.0f) << "untouched sample " << i;
    }
}

TEST (CircularBuffer, ReadsFollowTheRingAcrossItsEnd)
{
    constexpr int L = 10;
    const auto ring = ramped (2, L);
    auto dest = filled (2, 5, 0.0f);

    // From 7 in a ring of 10, three samples come from the end and two from the start.
    CircularBuffer::readReplacingWithGainRamp (dest, ring, 7, 1.0f, 1.0f);

    const float expected[] = { 7, 8, 9, 0, 1 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (dest.getSample (0, i), expected[i]);
        EXPECT_EQ (dest.getSample (1, i), expected[i] + 1000.0f);
    }
}

TEST (CircularBuffer, EqualGainsGiveAPlainScaledCopyOrAdd)
{
    constexpr int L = 32;
    const auto ring = ramped (2, L);

    for (const float gain : { 0.0f, 1.0f, 0.5f, -2.0f })
    {
        // Presets of 3 and 7 tell the operations apart: replacing and writing must lose them,
        // while adding must keep the 3 even at a gain of 0.
        auto replaced = filled (2, 8, 3.0f);
        auto added = filled (2, 8, 3.0f);
        auto written = filled (2, L, 7.0f);
        const auto block = ramped (2, 8);

        // Position 28 in a ring of 32 splits the eight samples into four and four.
        CircularBuffer::readReplacingWithGainRamp (replaced, ring, 28, gain, gain);
        CircularBuffer::readWithGainRamp (added, ring, 28, gain, gain);
        CircularBuffer::writeWithGainRamp (written, 28, block, gain, gain);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 8; ++i)
            {
                const auto ringValue = ring.getSample (c, (28 + i) % L);
                EXPECT_FLOAT_EQ (replaced.getSample (c, i), gain * ringValue) << gain;
                EXPECT_FLOAT_EQ (added.getSample (c, i), 3.0f + gain * ringValue) << gain;
                EXPECT_FLOAT_EQ (written.getSample (c, (28 + i) % L), gain * block.getSample (c, i)) << gain;
            }
    }
}

TEST (CircularBuffer, NearlyEqualGainsCountAsConstant)
{
    // 1.0e-39 is below the smallest normal float, about 1.2e-38, and counts as zero, while 1.0e-30
    // does not. Around 1, two adjacent floats count as equal.
    EXPECT_TRUE (CircularBuffer::gainsAreEqual (0.0f, 1.0e-39f));
    EXPECT_TRUE (CircularBuffer::gainsAreEqual (1.0f, std::nextafter (1.0f, 2.0f)));
    EXPECT_FALSE (CircularBuffer::gainsAreEqual (1.0f, 1.001f));
    EXPECT_FALSE (CircularBuffer::gainsAreEqual (0.0f, 1.0e-30f));
}

TEST (CircularBuffer, ReadWithGainRampAddsOnTopOfTheBlock)
{
    const auto ring = filled (2, 64, 1.0f);
    auto dest = filled (2, 4, 0.5f);

    CircularBuffer::readWithGainRamp (dest, ring, 62, 0.0f, 1.0f);

    // Each value is the 0.5 already there plus i / 4 of the ring's 1.0; the split falls between
    // the second and the third sample.
    const float expected[] = { 0.5f, 0.75f, 1.0f, 1.25f };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ (dest.getSample (c, i), expected[i]);
}

TEST (CircularBuffer, AddWithGainRampAddsIntoTheRingAcrossItsEnd)
{
    constexpr int L = 16;
    auto ring = filled (2, L, 9.0f);
    const auto block = filled (2, 4, 1.0f);

    CircularBuffer::addWithGainRamp (ring, L - 1, block, 0.0f, 1.0f);

    for (int c = 0; c < 2; ++c)
    {
        // The first sample of the ramp has gain 0, so the old 9 stays here, where a replacing
        // write would have left 0.
        EXPECT_FLOAT_EQ (ring.getSample (c, L - 1), 9.0f);
        EXPECT_FLOAT_EQ (ring.getSample (c, 0), 9.25f);
        EXPECT_FLOAT_EQ (ring.getSample (c, 1), 9.5f);
        EXPECT_FLOAT_EQ (ring.getSample (c, 2), 9.75f);
        for (int i = 3; i < L - 1; ++i)
            EXPECT_EQ (ring.getSample (c, i), 9.0f) << "untouched sample " << i;
    }

    // a constant gain adds a scaled copy; positions outside the ring and overlong blocks add nothing
    CircularBuffer::addWithGainRamp (ring, 4, block, 0.5f, 0.5f);
    CircularBuffer::addWithGainRamp (ring, L, block, 1.0f, 1.0f);
    CircularBuffer::addWithGainRamp (ring, -1, block, 1.0f, 1.0f);
    CircularBuffer::addWithGainRamp (ring, 0, filled (2, L + 1, 1.0f), 1.0f, 1.0f);

    // Only samples 4 to 7 gain 0.5 * 1.0. Had one of the three refused calls written anything,
    // more of the samples would differ from 9.
    for (int c = 0; c < 2; ++c)
        for (int i = 3; i < L - 1; ++i)
            EXPECT_EQ (ring.getSample (c, i), i >= 4 && i < 8 ? 9.5f : 9.0f) << "sample " << i;
}

TEST (CircularBuffer, OutOfRangePositionsAndOverlongBlocksTouchNothing)
{
    constexpr int L = 8;
    // The ring refers into the middle of a larger array: sentinels on both sides must stay.
    float storage[2][L + 4];
    for (auto& channel : storage)
        for (auto& s : channel)
            s = -5.0f;
    float* channels[] = { storage[0] + 2, storage[1] + 2 };
    // Built on existing pointers, the buffer uses this memory without copying it, so a write past
    // either end would land in the sentinels.
    juce::AudioBuffer<float> ring (channels, 2, L);

    struct Case
    {
        int position;
        int blockLength;
    };
    // L is the first position past the ring. A block of L + 1 is refused at any position, because
    // it would overwrite its own beginning.
    for (const auto& [position, blockLength] : { Case { L, 4 }, Case { -1, 4 }, Case { 0, L + 1 }, Case { 3, L + 1 } })
    {
        auto block = filled (2, blockLength, 2.0f);

        CircularBuffer::writeWithGainRamp (ring, position, block, 1.0f, 1.0f);
        CircularBuffer::readWithGainRamp (block, ring, position, 1.0f, 1.0f);
        // A refused read must not even clear the block, so its 2.0 has to survive although this
        // call normally replaces.
        CircularBuffer::readReplacingWithGainRamp (block, ring, position, 0.0f, 1.0f);

        for (int c = 0; c < 2; ++c)
        {
            // Runs over the whole storage, so the ring itself is checked along with the sentinels
            // around it.
            for (const auto s : storage[c])
                EXPECT_EQ (s, -5.0f) << "position " << position << " length " << blockLength;
            for (int i = 0; i < blockLength; ++i)
                EXPECT_EQ (block.getSample (c, i), 2.0f);
        }
    }

    // A block that fits writes inside the ring only.
    const auto block = filled (2, L, 1.0f);
    // A block as long as the ring is still allowed: from 5 it fills 5 to 7 and then 0 to 4,
    // covering each sample once.
    CircularBuffer::writeWithGainRamp (ring, 5, block, 1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (storage[c][0], -5.0f);
        EXPECT_EQ (storage[c][1], -5.0f);
        EXPECT_EQ (storage[c][L + 2], -5.0f);
        EXPECT_EQ (storage[c][L + 3], -5.0f);
        for (int i = 0; i < L; ++i)
            EXPECT_EQ (ring.getSample (c, i), 1.0f);
    }
}

TEST (CircularBuffer, WorksOverTheSmallerChannelCount)
{
    auto ring = filled (2, 8, 0.0f);
    const auto mono = filled (1, 4, 1.0f);

    CircularBuffer::writeWithGainRamp (ring, 0, mono, 1.0f, 1.0f);

    EXPECT_EQ (ring.getSample (0, 0), 1.0f);
    // The mono block has nothing for the second channel, which therefore keeps its old content.
    EXPECT_EQ (ring.getSample (1, 0), 0.0f);
}

TEST (CircularBuffer, FadingResampledCopyFallsLinearlyInDecibels)
{
    OutputRingBuffer tails;
    tails.prepare (2205);
    const auto source = ramped (2, 10000);
    constexpr double start = 100.0;

    // Starts at 100 with full gain, one source sample per step and no offset from the read
    // position.
    CircularBuffer::writeFadingResampledCopy (tails, start, source, 1.0f, 1.0f, 0);

    const auto& ring = tails.getBuffer();
    for (const int i : { 0, 1, 1000, 2204 })
    {
        // The fade covers 100 dB over the 2205 samples of a segment, so sample 1000 is about 45.4
        // dB down and the last one just short of 100.
        const auto expectedDb = -100.0 * i / 2205.0;
        const auto expectedGain = std::pow (10.0, expectedDb / 20.0);
        // The first sample is read at start + 1.
        const auto left = expectedGain * (start + 1 + i);
        const auto right = expectedGain * (1000 + start + 1 + i);
        // The tolerance shrinks with the expected value, because near the end the samples are tiny
        // and a fixed one would hide errors.
        EXPECT_NEAR (ring.getSample (0, i), left, 1.0e-4 * left + 1.0e-7) << i;
        EXPECT_NEAR (ring.getSample (1, i), right, 1.0e-4 * right + 1.0e-7) << i;
    }
    // Exactly one segment is written.
    EXPECT_EQ (ring.getSample (0, 2205), 0.0f);
    EXPECT_EQ (ring.getSample (0, ring.getNumSamples() - 1), 0.0f);
}

TEST (CircularBuffer, FadingResampledCopyInterpolatesAndWrapsAroundTheReadPosition)
{
    OutputRingBuffer tails;
    tails.prepare (4); // ring of 40
    const auto source = ramped (2, 100);

    // Move the read position to 38, then write with offset 1: the copy starts at ring index 39.
    juce::AudioBuffer<float> block (2, 38);
    block.clear();
    // Called only for its side effect: reading 38 samples moves the read position on by 38.
    tails.readBlock (block);
    ASSERT_EQ (tails.getReadPosition(), 38);

    // The step of 0.5 is added before the first read, which is why the copy begins at 10.5 and not
    // at 10.
    CircularBuffer::writeFadingResampledCopy (tails, 10.0, source, 1.0f, 0.5f, 1);

    const auto& ring = tails.getBuffer();
    // First value is read at 10.5 at full gain, the second (index 0 after wrapping) at 11.0.
    EXPECT_NEAR (ring.getSample (0, 39), 10.5f, 1.0e-4f);
    // With a segment of 4 the fade drops 100 / 4 = 25 dB per sample, a factor of about 0.056.
    EXPECT_NEAR (ring.getSample (0, 0), 11.0f * std::pow (10.0f, -25.0f / 20.0f), 1.0e-4f);
}

TEST (CircularBuffer, FadingResampledCopyLimitsAndSilence)
{
    const auto source = filled (2, 3000, 1.0f);

    struct Case
    {
        double start;
        float gain;
    };
    // Nothing is written for a start of 0 or below, for a start at the source length of 3000, or
    // for a gain of 0.
    for (const auto& [start, gain] : { Case { 0.0, 1.0f }, Case { -3.0, 1.0f }, Case { 3000.0, 1.0f }, Case { 5.0, 0.0f } })
    {
        OutputRingBuffer tails;
        tails.prepare (2205);
        CircularBuffer::writeFadingResampledCopy (tails, start, source, gain, 1.0f, 0);

        const auto& ring = tails.getBuffer();
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (juce::FloatVectorOperations::findMaximum (ring.getReadPointer (c), ring.getNumSamples()), 0.0f);
        // Together with the maximum of 0 checked above, a minimum of 0 means that the whole
        // channel is silent.
        EXPECT_EQ (juce::FloatVectorOperations::findMinimum (ring.getReadPointer (0), ring.getNumSamples()), 0.0f);
    }

    // A step that is not a number writes nothing.
    {
        OutputRingBuffer tails;
        tails.prepare (2205);
        CircularBuffer::writeFadingResampledCopy (tails, 10.0, source, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0);
        // JUCE drops this flag as soon as a buffer is opened for writing, so the copy must give up
        // before it touches the ring.
        EXPECT_TRUE (tails.getBuffer().hasBeenCleared());
    }

    // Near the source's end the copy stops short of it and never reads past it.
    OutputRingBuffer tails;
    tails.prepare (2205);
    CircularBuffer::writeFadingResampledCopy (tails, 2990.0, source, 1.0f, 1.0f, 0);
    const auto& ring = tails.getBuffer();
    // The first sample is read at 2991 with full gain. Index 8 would be read at 2999, the last
    // source sample, and is already left empty.
    EXPECT_GT (ring.getSample (0, 0), 0.9f);
    EXPECT_EQ (ring.getSample (0, 8), 0.0f);
}

TEST (CircularBuffer, PositionsWrapByATrueModulo)
{
    struct Case
    {
        juce::int64 position;
        int expected;
    };
    // The % of C++ keeps the sign, so -21 % 10 is -1, but a ring index has to be 9.
    for (const auto& c : { Case { 0, 0 }, Case { 9, 9 }, Case { 10, 0 }, Case { 23, 3 }, Case { -1, 9 }, Case { -10, 0 }, Case { -21, 9 } })
        EXPECT_EQ (CircularBuffer::wrapPosition (c.position, 10), c.expected) << c.position;

    // A ring of length zero gives position 0 instead of a division by zero.
    EXPECT_EQ (CircularBuffer::wrapPosition (5, 0), 0);
    // rounded down: just short of -22050 counts from the sample before it
    EXPECT_EQ (CircularBuffer::wrapFractionalPosition (-22049.999, 100000), 100000 - 22050);
    EXPECT_EQ (CircularBuffer::wrapFractionalPosition (12.7, 10), 2);
    // Converting NaN to an integer is undefined in C++, so it has to be caught first and gives 0.
    EXPECT_EQ (CircularBuffer::wrapFractionalPosition (std::nan (""), 10), 0);
}
