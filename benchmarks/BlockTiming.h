#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

// Times one processing call per benchmark iteration, leaving out the filling of the block, and reports
// realtime_factor: seconds of audio processed per second of processing.
template <typename Fill, typename Process>
void timeBlocks (benchmark::State& state, int blockSize, double sampleRate, Fill&& fill, Process&& process)
{
    double elapsed = 0.0;

    for (auto _ : state)
    {
        fill();
        const auto begin = std::chrono::steady_clock::now();
        process();
        elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
    }

    const auto audioSeconds = (double) blockSize / sampleRate * (double) state.iterations();
    state.counters["realtime_factor"] = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
}
