/*
 * Times the harmonic shaper alone, and the overdrive, bit crusher and reverb as complete
 * processors. The shaper is handed to timeBlocks as two functions, one that fills the buffer and
 * one that processes it. The processors get their parameters set first and then go through
 * runEffectBlocks.
 */
#include "BlockTiming.h"
#include "EffectBlockBench.h"

#include "effects/motion/reverb/ReverbProcessor.h"
#include "effects/tone/bitcrusher/BitCrusherProcessor.h"
#include "effects/tone/overdrive/HarmonicShaper.h"
#include "effects/tone/overdrive/OverdriveProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void BM_HarmonicShaper (benchmark::State& state)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;

    HarmonicShaper shaper;
    shaper.setOrder (5);
    shaper.prepare (block);

    juce::AudioBuffer<float> buffer (2, block);
    // Runs on from block to block, so the sine stays continuous; starting at 0 each time would put
    // a jump at the block borders.
    juce::int64 position = 0;

    const auto fill = [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.142 * (double) (position + i)));
        position += block;
    };

    timeBlocks (state, block, rate, fill, [&] {
        shaper.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}

void BM_Overdrive (benchmark::State& state)
{
    OverdriveProcessor overdrive;
    overdrive.enabledParam.setValueInUnits (1.0f);
    // Relies on the stage parameters following one another from distBIndex on.
    for (int i = 0; i < OverdriveProcessor::numStages; ++i)
        overdrive.getParam (OverdriveProcessor::distBIndex + i)->setValueInUnits (50.0f);
    overdrive.getParam (OverdriveProcessor::fattenIndex)->setValueInUnits (25.0f);
    runEffectBlocks (state, overdrive);
}

void BM_BitCrusher (benchmark::State& state)
{
    BitCrusherProcessor crusher;
    crusher.getParam (BitCrusherProcessor::bitsIndex)->setValueInUnits (8.0f);
    crusher.getParam (BitCrusherProcessor::rateReductionIndex)->setValueInUnits (4.0f);
    crusher.getParam (BitCrusherProcessor::noiseIndex)->setValueInUnits (-40.0f);
    crusher.filter.enabledParam.setValueInUnits (1.0f);
    runEffectBlocks (state, crusher);
}

void BM_Reverb (benchmark::State& state)
{
    ReverbProcessor reverb;
    // Only the switch is set; the other parameters keep the values they were constructed with.
    reverb.enabledParam.setValueInUnits (1.0f);
    runEffectBlocks (state, reverb);
}
} // namespace

BENCHMARK (BM_HarmonicShaper)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Overdrive)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_BitCrusher)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Reverb)->Unit (benchmark::kMicrosecond);
