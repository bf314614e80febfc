#include "OutputRingBuffer.h"

void OutputRingBuffer::prepare (int newSegmentLength)
{
    segmentLength = newSegmentLength;
    const auto length = juce::jmax (0, newSegmentLength) * numSegments;

    if (ring.getNumChannels() != 2 || ring.getNumSamples() != length)
        ring.setSize (2, length, false, false, false);

    ring.clear();
    readPosition = length > 0 ? readPosition % length : 0;
}

void OutputRingBuffer::readBlock (juce::AudioBuffer<float>& block) noexcept
{
    const auto length = ring.getNumSamples();
    if (length <= 0 || readPosition >= length)
        return;

    const auto channels = juce::jmin (block.getNumChannels(), ring.getNumChannels());
    auto remaining = block.getNumSamples();
    auto blockPosition = 0;

    // At most two runs for a block that fits the ring; a longer block only meets cleared samples.
    while (remaining > 0)
    {
        const auto run = juce::jmin (remaining, length - readPosition);

        for (int c = 0; c < channels; ++c)
            block.addFrom (c, blockPosition, ring, c, readPosition, run);

        if (run == length)
            ring.clear();
        else
            for (int c = 0; c < ring.getNumChannels(); ++c)
                ring.clear (c, readPosition, run);

        blockPosition += run;
        remaining -= run;
        readPosition = (readPosition + run) % length;
    }
}
