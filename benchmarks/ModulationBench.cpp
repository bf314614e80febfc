/*
 * Times five modulation effects through one template, so they all meet the same signal, tempo and
 * block size. The template creates the effect, applies the optional set-up, attaches the play head
 * and prepares it, in that order. After a few untimed blocks it passes timeBlocks two callbacks,
 * one that refills the input and one that processes it.
 */
#include "BlockTiming.h"

#include <benchmark/benchmark.h>

#include "app/MySharedData.h"
#include "effects/motion/chorus/ChorusProcessor.h"
#include "effects/motion/flanger/FlangerProcessor.h"
#include "effects/motion/ringmod/RingModProcessor.h"
#include "effects/motion/tremolo/TremoloProcessor.h"
#include "effects/motion/vibrato/VibratoProcessor.h"

#include <chrono>
#include <cmath>
#include <functional>

namespace
{
constexpr double benchRate = 44100.0;
constexpr int benchBlock = 512;

// One modulation effect's complete block processing on 512-sample stereo blocks of a sine at 44.1 kHz and
// 120 bpm in 4/4; realtime_factor is seconds of audio per second of processing.
template <typename Effect>
void runModulationBench (benchmark::State& state, const std::function<void (Effect&)>& setUp = {})
{
    auto shared = getSharedData();
    shared->deviceSetup.set (benchRate, benchBlock);

    auto& head = shared->getEngineContext()->playHead;
    head.setBpm (120.0f);

    Effect effect;
    // The default argument is an empty std::function, and calling that would throw, so effects
    // without a set-up skip this step.
    if (setUp)
        setUp (effect);
    effect.setPlayHead (&head);
    effect.prepareToPlay (benchRate, benchBlock);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    auto fill = [&] {
        // The phase counts from position, which moves on by a block per fill, so the sine runs on
        // without a jump at block edges. A step of 0.142 radians is about 997 Hz at 44.1 kHz.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < benchBlock; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.142 * (double) (position + i)));
        position += benchBlock;
        midi.clear();
    };

    // Ten blocks, about 116 ms of audio, pass before timing, so first-block work stays out of the
    // result.
    for (int warmUp = 0; warmUp < 10; ++warmUp)
    {
        fill();
        effect.processBlock (buffer, midi);
    }

    // fill and the processing are passed separately, and both capture the local buffers by
    // reference, so they are valid only within this call.
    timeBlocks (state, benchBlock, benchRate, fill, [&] {
        effect.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}

void BM_Flanger (benchmark::State& state) { runModulationBench<FlangerProcessor> (state); }
void BM_Chorus (benchmark::State& state) { runModulationBench<ChorusProcessor> (state); }
void BM_Tremolo (benchmark::State& state) { runModulationBench<TremoloProcessor> (state); }
void BM_Vibrato (benchmark::State& state) { runModulationBench<VibratoProcessor> (state); }

// All three sections on.
void BM_RingMod (benchmark::State& state)
{
    // Runs before prepareToPlay, so the effect is prepared with its three sections already
    // switched on.
    runModulationBench<RingModProcessor> (state, [] (RingModProcessor& ringMod) {
        for (const int section : { (int) RingModProcessor::flangerEnableIndex, (int) RingModProcessor::chorusEnableIndex,
                                   (int) RingModProcessor::filterEnableIndex })
            ringMod.getParam (section)->setValueInUnits (1.0f);
    });
}
} // namespace

BENCHMARK (BM_Flanger)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Chorus)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Tremolo)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Vibrato)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RingMod)->Unit (benchmark::kMicrosecond);
