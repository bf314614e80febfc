#include <benchmark/benchmark.h>

#include "BenchMessages.h"
#include "app/MySharedData.h"
#include "looper/PostedCallDispatcher.h"
#include "looper/RivettaProcessor.h"
#include "looper/SamplePlayer.h"
#include "platform/AtomicMax.h"
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr double benchRate = 44100.0;
constexpr int benchBlock = 512;


// An audio thread of its own that calls processBlock under the callback lock, as fast as it can or at
// a multiple of real time, and keeps the longest time one block took: by the wall clock (what a device
// would wait for) and in the thread's own CPU time (what the block cost, without the machine's other
// work).
class AudioThread
{
public:
    explicit AudioThread (RivettaProcessor& p, double paceToUse = 0.0) : processor (p), pace (paceToUse)
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    void waitForBlocks (int count)
    {
        const auto target = blocks.load() + count;
        while (blocks.load() < target)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    std::atomic<double> worstMs { 0.0 }, worstCpuMs { 0.0 };
    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, benchBlock);
        juce::MidiBuffer midi;
        auto deadline = juce::Time::getMillisecondCounterHiRes();

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < benchBlock; ++i)
                    buffer.setSample (c, i, 0.1f * std::sin ((float) i * 0.05f));

            {
                const juce::ScopedLock cl (processor.getCallbackLock());
                const auto begin = std::chrono::steady_clock::now();
                const auto beginCpu = Clock::getThreadCpuMilliseconds();
                processor.processBlock (buffer, midi);
                storeMax (worstCpuMs, Clock::getThreadCpuMilliseconds() - beginCpu);
                storeMax (worstMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - begin).count());
            }

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            ++blocks;

            if (pace > 0.0)
            {
                deadline += 1000.0 * benchBlock / benchRate / pace;
                if (const auto wait = deadline - juce::Time::getMillisecondCounterHiRes(); wait > 0.5)
                    juce::Thread::sleep ((int) wait);
            }
            else
            {
                std::this_thread::yield();
            }
        }
    }

    RivettaProcessor& processor;
    const double pace;
    std::atomic<bool> running { true };
    std::thread thread;
};

// The main processor with the given number of tracks, each looping a two-bar take, the transport
// running (its own: the host's is not followed).
struct Looper
{
    Looper (MySharedData& shared, int tracks) : loop (2, shared.getSamplesPerBar() * 2)
    {
        shared.deviceSetup.set (benchRate, benchBlock);
        processor.createEffectsHost();
        processor.finishConstruction();
        processor.prepareToPlay (benchRate, benchBlock);
        processor.setPlayHead (&shared.playHead);
        processor.getParam (RivettaProcessor::masterSyncIndex)->setValueNotifyingHost (0.0f);
        deliverMessages();

        while (processor.getNumTracks() < tracks)
        {
            processor.getParam (RivettaProcessor::addNewLoopIndex)->setValueNotifyingHost (1.0f);
            deliverMessages();
            processor.getParam (RivettaProcessor::addNewLoopIndex)->setValueNotifyingHost (0.0f);
            deliverMessages();
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < loop.getNumSamples(); ++i)
                loop.setSample (c, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / benchRate));

        for (int t = 0; t < processor.getNumTracks(); ++t)
            play (*processor.getTrack (t));

        for (int i = 0; i < 200 && processor.isBusy(); ++i)
            deliverMessages();
    }

    ~Looper() { deliverMessages(); }

    void play (SamplePlayer& track)
    {
        track.getClip().setContent (loop);
        track.setLooping (true);
        track.setValueOf (SamplePlayer::syncedLengthIndex, 2.0f);
        track.launchAt (0, 1.0f);
    }

    RivettaProcessor processor;
    juce::AudioBuffer<float> loop;
};

// Eight looping tracks play while the message thread clears one of them a thousand times, giving it a
// new two-bar take and launching it again before each clear. Reports the longest block, and the longest
// of as many blocks before, with nothing cleared.
void BM_ClearPlayingTrackBesideAudio (benchmark::State& state)
{
    auto shared = getSharedData();
    Looper looper (*shared, 8);
    auto& processor = looper.processor;

    int clears = 0;
    double worst = 0.0, worstCpu = 0.0, worstIdle = 0.0;

    for (auto _ : state)
    {
        AudioThread audio (processor);
        audio.waitForBlocks (8);

        // as many blocks with nothing cleared: what the machine itself costs a block
        audio.worstMs = 0.0;
        audio.waitForBlocks (3000);
        worstIdle = juce::jmax (worstIdle, audio.worstMs.load());
        audio.worstMs = 0.0;
        audio.worstCpuMs = 0.0;

        for (int i = 0; i < 1000; ++i)
        {
            auto& track = *processor.getTrack (i % processor.getNumTracks());

            if (! track.holdsAudio())
                looper.play (track);

            audio.waitForBlocks (2);
            track.clear();
            ++clears;
            audio.waitForBlocks (1);
        }

        worst = juce::jmax (worst, audio.worstMs.load());
        worstCpu = juce::jmax (worstCpu, audio.worstCpuMs.load());
    }

    state.counters["worst_block_ms"] = worst;
    state.counters["worst_block_cpu_ms"] = worstCpu;
    state.counters["worst_block_ms_without_clears"] = worstIdle;
    state.counters["clears"] = (double) clears;
}

// A ten-minute take recorded on one track while three others loop, the audio at twenty times real time:
// the record helper keeps the take's room ahead of the write head. Reports the longest block and how
// much of the take the room held.
void BM_TenMinuteTakeBesideAudio (benchmark::State& state)
{
    auto shared = getSharedData();
    Looper looper (*shared, 4);
    auto& track = *looper.processor.getTrack (0);
    const auto bar = shared->getSamplesPerBar();
    constexpr int bars = 300; // ten minutes at 120 bpm
    double worst = 0.0, worstCpu = 0.0, held = 0.0;

    for (auto _ : state)
    {
        AudioThread audio (looper.processor, 20.0);
        audio.waitForBlocks (8);

        track.clear();
        track.setLooping (true);
        track.startRecording();
        const auto start = track.getRecordStart();

        while ((double) track.getShifter().getWritePosition() - start < (double) bars * bar)
            audio.waitForBlocks (64);

        track.stopRecording();
        while (track.isRecording() || track.isRecordHelperRunning())
            audio.waitForBlocks (8);

        worst = juce::jmax (worst, audio.worstMs.load());
        worstCpu = juce::jmax (worstCpu, audio.worstCpuMs.load());
        held = (double) track.getClipLength() / ((double) bars * bar);
    }

    state.counters["worst_block_ms"] = worst;
    state.counters["worst_block_cpu_ms"] = worstCpu;
    state.counters["take_held"] = held;
}
} // namespace

BENCHMARK (BM_ClearPlayingTrackBesideAudio)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_TenMinuteTakeBesideAudio)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
