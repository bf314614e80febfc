/*
 * Times two ways of reading audio at a given speed: one with a start and a rate curve for each
 * channel, and one that carries a single position from block to block. The noise and the rates are
 * built before the loop. Throughput counts 512 items per block, whatever the number of channels.
 */
#include "dsp/BufferResampler.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int blockSize = 512;

juce::AudioBuffer<float> noise (int length)
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return b;
}

// A modulated delay line read, as the flanger and chorus do once per block.
void readVariableRate (benchmark::State& state)
{
    BufferResampler resampler;
    const auto ring = noise (44100);
    juce::AudioBuffer<float> out (2, blockSize);
    juce::Array<float> rates[2];
    // The rates swing between 0.99 and 1.01, the second channel one radian ahead of the first.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            rates[c].add (1.0f + 0.01f * std::sin ((float) i * 0.01f + (float) c));
    double starts[2] = { 100.25, 200.75 };

    for (auto _ : state)
    {
        resampler.readVariableRate (ring, out, rates, starts, blockSize);
        // Moves on by the nominal block length, and fmod keeps the start inside the ring: 43700.25
        // + 512 becomes 112.25.
        starts[0] = std::fmod (starts[0] + blockSize, 44100.0);
        starts[1] = std::fmod (starts[1] + blockSize, 44100.0);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (readVariableRate);

// Rate-driven resampling at a given speed (percent), anti-aliased as the stutter runs it.
void resampleAtRate (benchmark::State& state)
{
    BufferResampler resampler;
    resampler.setSampleRate (44100);
    const auto source = noise (44100 * 4);
    juce::AudioBuffer<float> out (2, blockSize);
    juce::Array<float> rates;
    rates.insertMultiple (0, (float) state.range (0) / 100.0f, blockSize);
    float position = 0.0f;

    for (auto _ : state)
    {
        out.clear();
        position = resampler.resampleAtRate (source, out, rates, position);
        // Starting over after three of the four seconds leaves enough source ahead, as a block at
        // 200 % covers about 1024 samples.
        if (position > 44100.0f * 3.0f)
            position = 0.0f;
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (resampleAtRate)->Arg (75)->Arg (100)->Arg (200);
} // namespace
