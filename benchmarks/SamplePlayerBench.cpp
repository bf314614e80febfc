#include <benchmark/benchmark.h>

#include "app/MySharedData.h"
#include "looper/SamplePlayer.h"
#include "platform/AppFolders.h"

namespace
{
// Keeps the shared data object (and so every file it touches) inside a temporary folder.
struct TrackBenchDataRoot
{
    TrackBenchDataRoot()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("rivetta-bench-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        AppFolders::setOverride (folder);
        shared = getSharedData();
        shared->deviceSetup.sampleRate = 44100.0;
        shared->deviceSetup.bufferSize = 512;
    }

    ~TrackBenchDataRoot()
    {
        shared.reset();
        AppFolders::clearOverride();
        folder.deleteRecursively();
    }

    juce::File folder;
    std::shared_ptr<MySharedData> shared;
};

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
    track.getClip().getBuffer().setSize (2, 88200);
    track.getClip().getBuffer().clear();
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
