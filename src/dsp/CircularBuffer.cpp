/*
 * Moves audio blocks between linear buffers and rings. The four ramp functions all go through
 * moveBlock and differ only in the direction and in the run function they pass, copyRun to replace
 * or addRun to accumulate. moveBlock checks the range, cuts the block into at most two contiguous
 * runs and hands each its part of the ramp. No position is advanced here, so the caller must do
 * that, for instance with wrapPosition. writeFadingResampledCopy takes a path of its own, sample
 * by sample, because it interpolates and fades in dB.
 */
#include "CircularBuffer.h"
#include "dsp/GainMath.h"

#include "dsp/OutputRingBuffer.h"

#include <cmath>
#include <limits>

namespace CircularBuffer
{
bool gainsAreEqual (float a, float b) noexcept
{
    // The tolerance grows with the larger gain: near 1 it is about 1.2e-7, while 0 and 1e-30 still
    // count as different. A NaN fails both comparisons and so counts as unequal.
    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}

namespace
{
// Replaces dest[0..m) by gain-ramped src. Gain a + i (b - a) / m for sample i.
void copyRun (float* dest, const float* src, int m, float a, float b) noexcept
{
    if (gainsAreEqual (a, b))
    {
        // From here a stands for the whole run. Gain 0 must still clear, because this run replaces
        // what the destination held.
        if (a == 1.0f)
            juce::FloatVectorOperations::copy (dest, src, m);
        else if (a == 0.0f)
            juce::FloatVectorOperations::clear (dest, m);
        else
            juce::FloatVectorOperations::copyWithMultiply (dest, src, a, m);
        return;
    }

    // The ramp stops one step short of b: with m = 4 from 0 to 1 the gains are 0, 0.25, 0.5 and
    // 0.75. The next run or block then starts at b without repeating a gain. The division needs m
    // > 0, which moveBlock ensures by skipping empty runs.
    const auto increment = (b - a) / (float) m;
    for (int i = 0; i < m; ++i)
        dest[i] = src[i] * (a + increment * (float) i);
}

// Adds gain-ramped src on top of dest[0..m).
void addRun (float* dest, const float* src, int m, float a, float b) noexcept
{
    if (gainsAreEqual (a, b))
    {
        // Unlike in copyRun, gain 0 needs no work: adding silence leaves the destination as it is.
        if (a == 1.0f)
            juce::FloatVectorOperations::add (dest, src, m);
        else if (a != 0.0f)
            juce::FloatVectorOperations::addWithMultiply (dest, src, a, m);
        return;
    }

    const auto increment = (b - a) / (float) m;
    for (int i = 0; i < m; ++i)
        dest[i] += src[i] * (a + increment * (float) i);
}

bool fitsRing (int position, int blockLength, int ringLength) noexcept
{
    // A block no longer than the ring crosses its end at most once, which is why moveBlock needs
    // only two runs. An empty ring fails for every position.
    return position >= 0 && position < ringLength && blockLength > 0 && blockLength <= ringLength;
}

enum class Direction
{
    intoRing,
    outOfRing
};

// Splits the block where it crosses the ring's end; the gain at the split lies on the ramp.
template <typename RunFunction>
void moveBlock (juce::AudioBuffer<float>& target,
                const juce::AudioBuffer<float>& sourceBuffer,
                Direction direction,
                int position,
                float startGain,
                float endGain,
                RunFunction&& run) noexcept
{
    // The ring is whichever buffer is addressed by position, the target when writing and the
    // source when reading. The other one sets the number of samples moved.
    const auto& ring = direction == Direction::intoRing ? target : sourceBuffer;
    const auto& block = direction == Direction::intoRing ? sourceBuffer : target;
    const auto ringLength = ring.getNumSamples();
    const auto n = block.getNumSamples();

    if (! fitsRing (position, n, ringLength))
        return;

    const auto channels = juce::jmin (target.getNumChannels(), sourceBuffer.getNumChannels());
    // With a ring of 8, position 6 and a block of 4 ramped from 0 to 1, first is 2, second is 2
    // and splitGain is 0.5. The runs get gains 0, 0.25 and 0.5, 0.75, the same as an uncut ramp.
    const auto first = juce::jmin (n, ringLength - position);
    const auto second = n - first;
    const auto splitGain = second > 0 ? startGain + (endGain - startGain) * (float) first / (float) n : endGain;

    for (int c = 0; c < channels; ++c)
    {
        auto* dest = target.getWritePointer (c);
        const auto* src = sourceBuffer.getReadPointer (c);

        if (direction == Direction::intoRing)
        {
            // Only the ring side is offset by position, and its second run restarts at index 0.
            // The block side carries on at first.
            run (dest + position, src, first, startGain, splitGain);
            if (second > 0)
                run (dest, src + first, second, splitGain, endGain);
        }
        else
        {
            run (dest, src + position, first, startGain, splitGain);
            if (second > 0)
                run (dest + first, src, second, splitGain, endGain);
        }
    }
}
} // namespace

int wrapPosition (juce::int64 position, int length) noexcept
{
    // The remainder in C++ keeps the sign of the position, hence the added length: for -3 in a
    // ring of 8 it goes from -3 to 5, and 11 gives 3.
    return length > 0 ? (int) (((position % length) + length) % length) : 0;
}

int wrapFractionalPosition (double position, int length) noexcept
{
    if (length <= 0 || ! std::isfinite (position))
        return 0;

    // The floor matters below zero: -0.25 becomes -1 and wraps to the last sample, where a bare
    // cast would give 0.
    return wrapPosition ((juce::int64) std::floor (position), length);
}

void writeWithGainRamp (juce::AudioBuffer<float>& ring,
                        int writePosition,
                        const juce::AudioBuffer<float>& block,
                        float startGain,
                        float endGain) noexcept
{
    moveBlock (ring, block, Direction::intoRing, writePosition, startGain, endGain, copyRun);
}

void addWithGainRamp (juce::AudioBuffer<float>& ring,
                      int position,
                      const juce::AudioBuffer<float>& block,
                      float startGain,
                      float endGain) noexcept
{
    moveBlock (ring, block, Direction::intoRing, position, startGain, endGain, addRun);
}

void readWithGainRamp (juce::AudioBuffer<float>& destination,
                       const juce::AudioBuffer<float>& ring,
                       int readPosition,
                       float startGain,
                       float endGain) noexcept
{
    moveBlock (destination, ring, Direction::outOfRing, readPosition, startGain, endGain, addRun);
}

void readReplacingWithGainRamp (juce::AudioBuffer<float>& destination,
                                const juce::AudioBuffer<float>& ring,
                                int readPosition,
                                float startGain,
                                float endGain) noexcept
{
    moveBlock (destination, ring, Direction::outOfRing, readPosition, startGain, endGain, copyRun);
}

float writeFadingResampledCopy (OutputRingBuffer& ring,
                                double start,
                                const juce::AudioBuffer<float>& source,
                                float startGain,
                                float step,
                                int offset) noexcept
{
    auto& buffer = ring.getBuffer();
    const auto ringLength = buffer.getNumSamples();
    const auto sourceLength = source.getNumSamples();

    // A step that is not a number would make every read position one too.
    if (! (start > 0.0) || start >= (double) sourceLength || ringLength <= 0 || ! std::isfinite (step))
        return 0.0f;

    const auto segment = (double) ring.getSegmentLength();
    // The smaller of one segment and what the source holds after start: with start 900, 1000
    // source samples and a segment of 256 it is 100. It counts output samples, whatever the step.
    const auto count = (double) sourceLength <= segment + start ? (double) sourceLength - start : segment;
    const auto startDb = juce::Decibels::gainToDecibels (startGain, -100.0f);
    const auto channels = juce::jmin (2, source.getNumChannels(), buffer.getNumChannels());
    // The second modulo keeps the index inside the ring when a negative offset reaches back past
    // its start.
    const auto base = ((ring.getReadPosition() + offset) % ringLength + ringLength) % ringLength;

    auto pos = start;
    auto lastValue = 0.0f;

    for (int i = 0; (double) i < count; ++i)
    {
        pos += (double) step;
        // Keeps both interpolation neighbours inside the source, also when a negative step runs
        // backwards. A skipped sample leaves its ring slot untouched, but i still advances, so the
        // fade and the ring index stay in time.
        if (pos <= 1.0 || pos + 1.0 >= (double) (sourceLength - 1))
            continue;

        // At position 10.25 this mixes 0.75 of sample 10 with 0.25 of sample 11. At a whole
        // position both indices are the same and the weight is 0.
        const auto lower = (int) std::floor (pos);
        const auto upper = (int) std::ceil (pos);
        const auto weight = (float) (pos - std::trunc (pos));
        // Linear in dB over count: from a start gain of 1 (0 dB) with count 100, sample 50 is at
        // -50 dB.
        const auto db = (float) ((-100.0 - (double) startDb) * (double) i / count + (double) startDb);
        const auto gain = decibelsToGain (db);
        const auto index = (base + i) % ringLength;

        for (int c = 0; c < channels; ++c)
        {
            const auto* src = source.getReadPointer (c);
            // Written as a weighted sum so that weights 0 and 1 give the end samples exactly.
            const auto value = src[lower] * (1.0f - weight) + src[upper] * weight;
            // Overwritten for each channel, so the value returned belongs to the last channel of
            // the last sample written, or is 0 when none was.
            lastValue = gain * value;
            buffer.setSample (c, index, lastValue);
        }
    }

    return lastValue;
}
} // namespace CircularBuffer
