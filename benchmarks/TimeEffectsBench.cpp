#include <benchmark/benchmark.h>

#include "BenchInput.h"

#include "effects/motion/delay/DelayProcessor.h"
#include "effects/motion/glitch/GlitchProcessor.h"
#include "effects/motion/stutter/StutterProcessor.h"
#include "framework/EngineContext.h"

#include <chrono>
#include <cmath>
#include <functional>

namespace
{
constexpr double benchRate = 44100.0;
constexpr int benchBlock = 512;

// One bar-synced effect's processBlock on 512-sample stereo blocks at 44.1 kHz of a sine (or the file
// BenchInput names), the shared transport running at 120 bpm in 4/4; realtime_factor is seconds of
// audio per second of processing.
void runTimeEffect (benchmark::State& state, InternalPlugin& effect)
{
    auto shared = EngineContext::getShared();
    shared->deviceSetup.set (benchRate, benchBlock);
    shared->playHead.setBpm (120.0f);

    effect.setPlayHead (&shared->playHead);
    effect.setPlayConfigDetails (2, 2, benchRate, benchBlock);
    effect.prepareToPlay (benchRate, benchBlock);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    auto fill = [&] {
        BenchInput::get().fill (buffer, position);
        position += benchBlock;
        midi.clear();
        shared->playHead.advance (benchBlock, (float) benchRate);
    };

    // two bars first, so the rings hold a bar and the grains and glitches run
    for (int warmUp = 0; warmUp < 400; ++warmUp)
    {
        fill();
        effect.processBlock (buffer, midi);
    }

    double elapsed = 0.0;

    for (auto _ : state)
    {
        fill();
        const auto begin = std::chrono::steady_clock::now();
        effect.processBlock (buffer, midi);
        elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto audioSeconds = (double) benchBlock / benchRate * (double) state.iterations();
    state.counters["realtime_factor"] = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
}

// Every step at 50 %, four repeats, half of the glitches reversed and half transposed.
void BM_Glitch (benchmark::State& state)
{
    GlitchProcessor glitch;

    for (int step = 0; step < ChanceSequence::numSteps; ++step)
        glitch.chances.setChance (step, 0.5f);

    glitch.getParam (GlitchProcessor::repeatsIndex)->setValueInUnits (4.0f);
    glitch.getParam (GlitchProcessor::reverseChanceIndex)->setValueInUnits (50.0f);
    glitch.getParam (GlitchProcessor::pitchChanceIndex)->setValueInUnits (50.0f);
    glitch.getParam (GlitchProcessor::pitchShiftIndex)->setValueInUnits (7.0f);

    runTimeEffect (state, glitch);
}

// Both taps audible with their filters on, feedback 50 %.
void BM_Delay (benchmark::State& state)
{
    DelayProcessor delay;

    for (int tap = 0; tap < DelayProcessor::numTaps; ++tap)
    {
        delay.getParam (DelayProcessor::indexOf (tap, DelayProcessor::gainParam))->setValueInUnits (-6.0f);
        delay.getParam (DelayProcessor::indexOf (tap, DelayProcessor::feedbackParam))->setValueInUnits (50.0f);
        delay.getTap (tap).enabledParam.setValueInUnits (1.0f);
    }

    runTimeEffect (state, delay);
}

// Engaged, stepping one grain length per loop, fades over half of each grain end.
void BM_Stutter (benchmark::State& state)
{
    StutterProcessor stutter;
    stutter.getParam (StutterProcessor::enabledIndex)->setValueInUnits (1.0f);
    stutter.getParam (StutterProcessor::grainMoveIndex)->setValueInUnits (1.0f);
    stutter.getParam (StutterProcessor::fadeLengthIndex)->setValueInUnits (50.0f);

    runTimeEffect (state, stutter);
}
} // namespace

BENCHMARK (BM_Glitch)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Delay)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Stutter)->Unit (benchmark::kMicrosecond);
