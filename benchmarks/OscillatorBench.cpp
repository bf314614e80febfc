/*
 * Times the wave oscillator in its two uses, rendering audio sample by sample and stepping once
 * per block for modulation, and then the generator processor built for low-frequency use. Each
 * benchmark prepares its object once and keeps it across iterations, so the phase carries on from
 * block to block.
 */
#include "BenchDataRoot.h"
#include "dsp/WaveOscillator.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int blockSize = 512;
constexpr double rate = 44100.0;

// Band-limited square at audio rate: the ring modulator's carrier.
void waveOscillatorRenderBlock (benchmark::State& state)
{
    WaveOscillator osc;
    osc.prepare (rate, blockSize);
    // The argument picks the wave, so the same code is timed for the square and for the sine.
    osc.setWaveType ((int) state.range (0));
    osc.correctionMode = WaveOscillator::applyOwnCorrections;
    // The increment is in radians per sample: 1000 Hz at 44.1 kHz gives about 0.1425.
    osc.setIncrement ((float) (juce::MathConstants<double>::twoPi * 1000.0 / rate));
    juce::AudioBuffer<float> out (2, blockSize);

    for (auto _ : state)
    {
        out.clear();
        osc.renderBlock (out, blockSize);
        benchmark::DoNotOptimize (out.getReadPointer (0));
    }
    // Counts sample frames, so a stereo block is 512 items and not 1024.
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (waveOscillatorRenderBlock)->Arg (WaveOscillator::square)->Arg (WaveOscillator::sine);

// One modulation value per block, as the automation oscillators read it.
void waveOscillatorAdvanceBlock (benchmark::State& state)
{
    WaveOscillator osc;
    osc.prepare (rate, blockSize);
    osc.setWaveType (WaveOscillator::sine);
    // At 2 Hz a block of 512 samples moves the phase by about 0.146 radians, so a cycle takes
    // about 43 blocks.
    osc.setIncrement ((float) (juce::MathConstants<double>::twoPi * 2.0 / rate));

    for (auto _ : state)
    {
        osc.advanceBlock (blockSize);
        benchmark::DoNotOptimize (osc.getWaveValue (osc.applySkew (osc.phase)));
    }
}
BENCHMARK (waveOscillatorAdvanceBlock);
} // namespace

#include "app/MySharedData.h"
#include "effects/motion/lfo/WaveGenProcessor.h"
#include "platform/AppFolders.h"

namespace
{
using OscillatorBenchDataRoot = BenchDataRoot;

// The low-frequency oscillator as the modulation effects run it, once per audio block.
void waveGenProcessorRenderBlock (benchmark::State& state)
{
    // Declared first so that it outlives the shared data handle and the generator, which are
    // destroyed before it.
    OscillatorBenchDataRoot root;
    auto shared = getSharedData();
    shared->deviceSetup.setSampleRate (rate);
    WaveGenProcessor generator;
    generator.setPlayHead (&shared->playHead);
    generator.prepareToPlay (rate, blockSize);

    for (auto _ : state)
    {
        generator.renderBlock (blockSize);
        benchmark::DoNotOptimize (generator.getWorkBuffer().getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (waveGenProcessorRenderBlock);
} // namespace
