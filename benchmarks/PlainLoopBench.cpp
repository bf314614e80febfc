#include "BlockTiming.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double benchRate = 44100.0;
constexpr int benchBlock = 512;
// two bars at 120 BPM in 4/4, the looper benchmark's loop
constexpr int loopLength = 2 * 88200;

// What a plain looping track must do and nothing more: its stereo loop read with wrap-around and linear
// interpolation at its own rate near 1, scaled by its gain and added to the mix.
struct PlainLoop
{
    // guard samples past the end (the first ones again), so the interpolation never wraps inside
    std::vector<float> samples[2];
    double position = 0.0;
    double rate = 1.0;
    float gain = 0.8f;

    void addTo (float* const* mix, int numSamples) noexcept
    {
        const auto* left = samples[0].data();
        const auto* right = samples[1].data();
        auto* outLeft = mix[0];
        auto* outRight = mix[1];
        const auto length = (double) loopLength;
        auto pos = position;
        int done = 0;

        while (done < numSamples)
        {
            // the samples before the read passes the end of the loop
            const auto untilWrap = (int) std::ceil ((length - pos) / rate);
            const auto count = std::min (numSamples - done, std::max (1, untilWrap));

            for (int i = 0; i < count; ++i)
            {
                const auto p = pos + rate * (double) i;
                const auto index = (int) p;
                const auto frac = (float) (p - (double) index);
                const auto l = left[index] + frac * (left[index + 1] - left[index]);
                const auto r = right[index] + frac * (right[index + 1] - right[index]);
                outLeft[done + i] += gain * l;
                outRight[done + i] += gain * r;
            }

            pos += rate * (double) count;
            if (pos >= length)
                pos -= length;
            done += count;
        }

        position = pos;
    }
};

// The yardstick for BM_MainProcessorBlock: the same number of two-bar stereo loops, each at its own rate
// near 1, read, scaled and mixed into a cleared 512-sample stereo block at 44.1 kHz.
void BM_PlainLoopLimit (benchmark::State& state)
{
    const auto numTracks = (int) state.range (0);
    std::vector<PlainLoop> tracks ((size_t) numTracks);

    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = tracks[(size_t) t];
        track.rate = 1.0 + 0.0001 * (double) (t + 1);

        for (int c = 0; c < 2; ++c)
        {
            auto& s = track.samples[c];
            s.resize ((size_t) loopLength + 2);
            for (int i = 0; i < loopLength; ++i)
                s[(size_t) i] = 0.2f * std::sin ((float) i * 0.0125f * (float) (t + 1 + c));
            s[(size_t) loopLength] = s[0];
            s[(size_t) loopLength + 1] = s[1];
        }
    }

    juce::AudioBuffer<float> buffer (2, benchBlock);

    timeBlocks (
        state, benchBlock, benchRate, [] {},
        [&] {
            buffer.clear();
            for (auto& track : tracks)
                track.addTo (buffer.getArrayOfWritePointers(), benchBlock);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        });

    state.counters["us_per_track"] = 0.0;
    if (state.iterations() > 0 && numTracks > 0)
        state.counters["us_per_track"] = (double) benchBlock / benchRate / state.counters["realtime_factor"] * 1.0e6 / (double) numTracks;
}
} // namespace

BENCHMARK (BM_PlainLoopLimit)->Arg (8)->Arg (64)->Unit (benchmark::kMicrosecond);
