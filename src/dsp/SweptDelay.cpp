/*
 * Keeps a stereo ring of past audio and reads it back at a moving position, turning changes of
 * delay and modulation into one playback rate per sample. A block goes through write first, which
 * leaves the write position alone, then through read with the same length, which fetches the
 * delayed samples and only then moves that position on. The last delay and modulation values carry
 * over, so consecutive blocks join without a jump.
 */
#include "dsp/SweptDelay.h"

#include "dsp/CircularBuffer.h"

#include <cmath>
#include <limits>

SweptDelay::SweptDelay()
{
    ring.clear();
    wet.clear();
    ensureRates (512);
}

void SweptDelay::prepare (int ringLength, int blockSize)
{
    ringLength = juce::jmax (1, ringLength);
    blockSize = juce::jmax (1, blockSize);

    if (ring.getNumChannels() != 2 || ring.getNumSamples() != ringLength)
        ring.setSize (2, ringLength);

    wet.setSize (2, blockSize, false, false, true);
    ring.clear();
    wet.clear();
    ensureRates (blockSize);

    // The position must stay below the ring's length: 3000 in a ring of 2048 becomes 952.
    writePosition = std::fmod (writePosition, (double) ringLength);
}

void SweptDelay::growTo (int ringLength)
{
    if (ringLength > ring.getNumSamples())
        ring.setSize (2, ringLength, true, true, false);
}

void SweptDelay::resizeTo (int ringLength)
{
    ringLength = juce::jmax (1, ringLength);

    if (ringLength == ring.getNumSamples())
        return;

    ring.setSize (2, ringLength, true, true, true);
    writePosition = std::fmod (writePosition, (double) ringLength);
}

void SweptDelay::ensureRates (int n)
{
    for (auto& r : rates)
    {
        r.ensureStorageAllocated (n);
        r.resize (n);
    }
}

void SweptDelay::write (const juce::AudioBuffer<float>& block, double longestDelay)
{
    const int n = block.getNumSamples();

    // Otherwise the block would overwrite the delayed samples it is about to read.
    const auto needed = (double) n + (std::isfinite (longestDelay) ? juce::jmax (0.0, longestDelay) : 0.0) + 2.0;
    if (needed > (double) ring.getNumSamples() && needed < (double) std::numeric_limits<int>::max())
        growTo ((int) std::ceil (needed));

    CircularBuffer::writeWithGainRamp (ring, (int) writePosition, block, 1.0f, 1.0f);
}

void SweptDelay::read (const juce::AudioBuffer<float>& modulation, float scale, double newDelay, int n)
{
    if (n <= 0)
        return;

    if (wet.getNumSamples() != n)
        wet.setSize (2, n, false, false, true);
    wet.clear();

    if (rates[0].size() != n)
        ensureRates (n);

    const auto length = (double) ring.getNumSamples();
    // A shrinking delay reads faster: from 100 to 36 over 64 samples the glide is 1, which makes
    // the rate 2.
    const auto glide = (previousDelay - newDelay) / (double) n;
    double starts[2];

    for (int c = 0; c < 2; ++c)
    {
        const int source = juce::jmin (c, modulation.getNumChannels() - 1);
        const float* m = source >= 0 && modulation.getNumSamples() >= n ? modulation.getReadPointer (source) : nullptr;
        auto* r = rates[c].getRawDataPointer();

        auto start = writePosition - previousDelay + previousModulation[c];
        start -= std::floor (start / length) * length;
        // For a tiny negative start the wrap can round up to the length itself, one past the last
        // valid position, hence the limit just below it.
        starts[c] = juce::jlimit (0.0, std::nextafter (length, 0.0), start);

        auto previous = previousModulation[c];
        for (int k = 0; k < n; ++k)
        {
            const auto value = m != nullptr ? (double) m[k] * (double) scale : 0.0;
            // Over the block these rates add up to n plus the whole change in modulation and
            // delay, so the read ends where the next block's start is computed.
            r[k] = (float) (value - previous + 1.0 + glide);
            previous = value;
        }
        previousModulation[c] = previous;
    }

    resampler.readVariableRate (ring, wet, rates, starts, n);

    previousDelay = newDelay;
    writePosition += (double) n;
    writePosition -= std::floor (writePosition / length) * length;
}

void SweptDelay::clear()
{
    ring.clear();
    wet.clear();
}
