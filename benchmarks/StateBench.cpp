#include <benchmark/benchmark.h>

#include "framework/StrictValueTreeReader.h"

namespace
{
// A tree shaped like a looper state: per track a record of parameters.
juce::MemoryBlock makeStateStream (int numTracks)
{
    juce::ValueTree root ("Rivetta");
    root.setProperty ("name", "Deep Space", nullptr);

    for (int t = 0; t < numTracks; ++t)
    {
        juce::ValueTree track ("player" + juce::String (t));
        track.setProperty ("path", "/media/loops/track" + juce::String (t) + ".wav", nullptr);

        for (int p = 0; p < 30; ++p)
        {
            juce::ValueTree param ("Param" + juce::String (p));
            for (int k = 0; k < 10; ++k)
                param.setProperty ("key" + juce::String (k), (double) k * 0.5, nullptr);
            track.appendChild (param, nullptr);
        }
        root.appendChild (track, nullptr);
    }

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

void BM_StrictRead (benchmark::State& state)
{
    const auto block = makeStateStream ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (StrictValueTreeReader::read (block));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}

void BM_JuceRead (benchmark::State& state)
{
    const auto block = makeStateStream ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::ValueTree::readFromData (block.getData(), block.getSize()));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}
} // namespace

BENCHMARK (BM_StrictRead)->Arg (1)->Arg (16);
BENCHMARK (BM_JuceRead)->Arg (1)->Arg (16);
