/*
 * Times the hex encoding and the hex decoding of preset state separately, at 4 KiB and 256 KiB.
 * Both benchmarks take their input from one generator with a fixed seed, so runs compare the same
 * bytes, and both report throughput in raw bytes rather than in hex characters.
 */
#include "framework/PresetFiles.h"
#include <benchmark/benchmark.h>

// A preset's state travels as hex text: every save encodes it and every load decodes it.
static juce::MemoryBlock makeChunk (size_t size)
{
    juce::MemoryBlock block (size);
    juce::Random random (42);
    for (size_t i = 0; i < size; ++i)
        static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random.nextInt (256);
    return block;
}

static void BM_PresetStateToHex (benchmark::State& state)
{
    const auto chunk = makeChunk ((size_t) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (PresetFiles::toHex (chunk.getData(), chunk.getSize()));
    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}
BENCHMARK (BM_PresetStateToHex)->Arg (4096)->Arg (256 * 1024);

static void BM_PresetStateFromHex (benchmark::State& state)
{
    const auto chunk = makeChunk ((size_t) state.range (0));
    const auto hex = PresetFiles::toHex (chunk.getData(), chunk.getSize());
    // Declared outside the loop, so every fromHex call decodes into the same block.
    juce::MemoryBlock decoded;
    for (auto _ : state)
    {
        PresetFiles::fromHex (hex, decoded);
        benchmark::DoNotOptimize (decoded.getData());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * state.range (0));
}
BENCHMARK (BM_PresetStateFromHex)->Arg (4096)->Arg (256 * 1024);
