#include "BenchDataRoot.h"
#include <benchmark/benchmark.h>

#include "app/MySharedData.h"
#include "looper/SamplePlayer.h"
#include "platform/AppFolders.h"

namespace
{
using TrackBenchDataRoot = BenchDataRoot;

TrackBenchDataRoot& trackDataRoot()
{
    static TrackBenchDataRoot root;
    return root;
}
} // namespace

// The per-block state code of a playing looped track, as the block road asks for it.
static void BM_TrackStateCode (benchmark::State& state)
{
    trackDataRoot();
    SamplePlayer track;
    track.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> silence (2, 88200);
    silence.clear();
    track.getClip().setContent (silence);
    track.setLooping (true);
    track.launchAt (0, 1.0f);

    for (auto _ : state)
    {
        const auto code = track.computeStateCode();
        track.setState (code);
        benchmark::DoNotOptimize (code);
    }
}
BENCHMARK (BM_TrackStateCode);

// A command handed from the audio thread to the message thread.
static void BM_TrackPostCommand (benchmark::State& state)
{
    trackDataRoot();
    SamplePlayer track;
    int posted = 0;

    for (auto _ : state)
    {
        track.postCommand (SamplePlayer::Command::focus);

        // drain now and then, as the message loop would
        if (++posted == 32)
        {
            state.PauseTiming();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            posted = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK (BM_TrackPostCommand);
