#include "dsp/CircularBuffer.h"

#include <benchmark/benchmark.h>

// One block in and one block out of a ten-second stereo ring, with ramps, as a delay line does.
static void BM_CircularBufferWriteReadPair (benchmark::State& state)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> ring (2, 441000);
    ring.clear();
    juce::AudioBuffer<float> block (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (c, i, std::sin ((float) i * 0.01f));
    juce::AudioBuffer<float> out (2, blockSize);

    int position = ring.getNumSamples() - 100; // the first pair splits at the ring's end
    for (auto _ : state)
    {
        out.clear();
        CircularBuffer::writeWithGainRamp (ring, position, block, 0.5f, 0.6f);
        CircularBuffer::readWithGainRamp (out, ring, (position + 1000) % ring.getNumSamples(), 0.9f, 1.0f);
        position = (position + blockSize) % ring.getNumSamples();
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (BM_CircularBufferWriteReadPair);
