/*
 * Measures what one block of the complete looper costs as tracks are added, with or without effect
 * chains. A run builds the processor, adds tracks through its parameters, gives each a clip and
 * launches it, then pumps messages until the processor is no longer busy. Untimed blocks follow to
 * reach a steady state, and the timed loop then feeds the counters from its own clock around
 * processBlock.
 */
#include <benchmark/benchmark.h>

#include "BenchMessages.h"
#include "GainDescription.h"
#include "app/MySharedData.h"
#include "fxchain/EffectsHost.h"
#include "looper/PostedCallDispatcher.h"
#include "looper/RivettaProcessor.h"
#include "looper/SamplePlayer.h"

#include <chrono>
#include <cmath>

namespace
{
constexpr double benchRate = 44100.0;
constexpr int benchBlock = 512;

// Four Gain slots on the track's chain, each enabled and mixed in at 50 %.
bool addGainChain (SamplePlayer& track)
{
    auto* host = track.getEffectsHost();
    if (host == nullptr)
        return false;

    constexpr int slots = 4;
    for (int i = 0; i < slots; ++i)
        host->getSlot (i)->setEffect (gainDescription(), false);

    // Loading is polled against a five-second limit, so an effect that does not appear makes the
    // function return false instead of hanging the benchmark.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    auto loaded = [host] {
        for (int i = 0; i < slots; ++i)
            if (host->getPluginInSlot (i) == nullptr)
                return false;
        return true;
    };

    // The message loop has to run between polls: this thread would otherwise block the messages
    // that loading may wait for.
    while (! loaded() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    if (! loaded())
        return false;

    for (int i = 0; i < slots; ++i)
    {
        auto* node = host->getSlot (i)->getNode();
        node->enabled.setValueInUnits (1.0f);
        node->mix.setValueInUnits (50.0f);
    }

    return true;
}

// The looper at 44.1 kHz with 512-sample stereo blocks and the given number of tracks, each holding a
// two-bar stereo loop, looping and playing, the transport running; with chains, each track runs four
// Gain slots at 50 % mix.
void runMainProcessor (benchmark::State& state, bool withChains)
{
    const auto numTracks = (int) state.range (0);
    // Declared before the processor and so destroyed after it: the processor is given a pointer to
    // the play head inside.
    auto shared = getSharedData();
    shared->deviceSetup.set (benchRate, benchBlock);

    RivettaProcessor processor;
    processor.createEffectsHost();
    processor.finishConstruction();
    processor.prepareToPlay (benchRate, benchBlock);
    processor.setPlayHead (&shared->playHead);
    // With master sync off the looper runs on its own transport and does not follow the host's.
    processor.getParam (RivettaProcessor::masterSyncIndex)->setValueNotifyingHost (0.0f);
    deliverMessages();

    // each press and release delivered before the next, as a host's or a screen's would be
    while (processor.getNumTracks() < numTracks)
    {
        processor.getParam (RivettaProcessor::addNewLoopIndex)->setValueNotifyingHost (1.0f);
        deliverMessages();
        processor.getParam (RivettaProcessor::addNewLoopIndex)->setValueNotifyingHost (0.0f);
        deliverMessages();
    }

    // Read after the device rate is set. At 120 bpm in 4/4 a bar is 4 * 22050 = 88200 samples,
    // which makes the loop 176400 samples long.
    const int loopLength = shared->getSamplesPerBar() * 2;

    for (int t = 0; t < processor.getNumTracks(); ++t)
    {
        auto* track = processor.getTrack (t);
        juce::AudioBuffer<float> clip (2, loopLength);

        // The sine's step depends on track and channel, so a track's two sides differ: track 0
        // advances 0.0125 radians a sample on the left and 0.025 on the right.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < loopLength; ++i)
                clip.setSample (c, i, 0.2f * std::sin ((float) i * 0.0125f * (float) (t + 1 + c)));

        track->getClip().setContent (clip);

        track->setLooping (true);
        track->setValueOf (SamplePlayer::syncedLengthIndex, 2.0f);
        track->launchAt (0, 1.0f);

        if (withChains && ! addGainChain (*track))
        {
            // Marks the run as failed before the timed loop is entered, so no timing is reported
            // for a looper without its chains.
            state.SkipWithError ("the Gain effect did not load");
            return;
        }
    }

    // The first prepareToPlay ran before the Gain effects were in their slots, so the processor is
    // prepared again with the chains complete.
    if (withChains)
        processor.prepareToPlay (benchRate, benchBlock);

    // Bounded to 200 rounds, so a processor that stays busy cannot stall the run.
    for (int i = 0; i < 200 && processor.isBusy(); ++i)
        deliverMessages();

    deliverMessages();

    juce::AudioBuffer<float> buffer (2, benchBlock);
    juce::MidiBuffer midi;

    // processBlock works in place, so the input has to be written afresh before each block.
    auto fill = [&buffer] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < benchBlock; ++i)
                buffer.setSample (c, i, 0.1f * std::sin ((float) i * 0.05f));
    };

    // past the gain and mix ramps, and the envelopes' attack
    for (int warmUp = 0; warmUp < 200; ++warmUp)
    {
        // The 200 blocks come to 102400 samples, about 2.3 seconds of audio.
        fill();
        processor.processBlock (buffer, midi);
    }

    double elapsed = 0.0;

    for (auto _ : state)
    {
        fill();
        // The clock starts after the refill, so the counters below cover processBlock alone, while
        // the benchmark's own time per iteration includes the refill.
        const auto begin = std::chrono::steady_clock::now();
        processor.processBlock (buffer, midi);
        elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // A block lasts 512 / 44100 s, about 11.6 ms. If 1000 blocks take 0.5 s to process, the factor
    // is 11.6 / 0.5, about 23, and with 8 tracks the cost is 500 / 8 = 62.5 microseconds per
    // track.
    const auto audioSeconds = (double) benchBlock / benchRate * (double) state.iterations();
    state.counters["realtime_factor"] = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
    state.counters["tracks"] = (double) processor.getNumTracks();
    state.counters["us_per_track"] = state.iterations() > 0 && numTracks > 0
                                         ? elapsed * 1.0e6 / (double) state.iterations() / (double) numTracks
                                         : 0.0;
}

void BM_MainProcessorBlock (benchmark::State& state) { runMainProcessor (state, false); }
void BM_MainProcessorBlockWithChains (benchmark::State& state) { runMainProcessor (state, true); }
} // namespace

BENCHMARK (BM_MainProcessorBlock)->Arg (1)->Arg (8)->Arg (32)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MainProcessorBlockWithChains)->Arg (8)->Unit (benchmark::kMicrosecond);
