#pragma once

#include "BenchDataRoot.h"
#include "BenchInput.h"
#include "BlockTiming.h"

#include "framework/InternalPlugin.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

// An effect's block run on 512-sample stereo blocks at 44.1 kHz of a sine (or the file BenchInput names); beforeBlock (untimed) may
// move a control. realtime_factor is seconds of audio per second of processing.
inline void runEffectBlocks (benchmark::State& state, InternalPlugin& effect, const std::function<void (int)>& beforeBlock = {})
{
    constexpr double benchRate = 44100.0;
    constexpr int benchBlock = 512;

    BenchDataRoot root;
    root.shared->deviceSetup.set (benchRate, benchBlock);
    effect.setPlayHead (&root.shared->playHead);
    effect.prepareToPlay (benchRate, benchBlock);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    int block = 0;

    const auto fill = [&] {
        BenchInput::get().fill (buffer, position);
        position += benchBlock;

        if (beforeBlock)
            beforeBlock (block++);
    };

    timeBlocks (state, benchBlock, benchRate, fill, [&] {
        effect.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    });
}
