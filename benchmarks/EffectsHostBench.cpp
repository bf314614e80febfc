/*
 * Measures a chain with four loaded effects, from filling the slots to running blocks through the
 * whole host. The effects arrive through the message loop, so the set-up pumps it until the four
 * slots are filled or five seconds have passed, and prepares the host only afterwards.
 */
#include <benchmark/benchmark.h>

#include "GainDescription.h"
#include "app/MySharedData.h"
#include "fxchain/EffectsHost.h"

#include <cmath>

namespace
{
// Four occupied slots of the built-in Gain effect at 0 dB, 512-sample stereo blocks at 44.1 kHz.
void BM_EffectsHostFourSlots (benchmark::State& state)
{
    auto shared = getSharedData();
    shared->deviceSetup.set (44100.0, 512);

    EffectsHost host;

    for (int i = 0; i < 4; ++i)
        host.getSlot (i)->setEffect (gainDescription(), false);

    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (juce::Time::getMillisecondCounter() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        bool all = true;
        for (int i = 0; i < 4; ++i)
            all = all && host.getPluginInSlot (i) != nullptr;
        if (all)
            break;
    }

    // An error set before the timed loop makes that loop run no iterations, so the function can
    // carry on to its end.
    for (int i = 0; i < 4; ++i)
        if (host.getPluginInSlot (i) == nullptr)
            state.SkipWithError ("the Gain effect did not load");

    host.setPlayHead (&shared->playHead);
    host.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    int block = 0;

    // The library's own clock covers the loop body, so writing the sine counts towards the time as
    // well as processBlock.
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.1425f * (float) (block * 512 + i)));

        midi.clear();
        host.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        ++block;
    }

    state.SetItemsProcessed (state.iterations() * 512);
}
} // namespace

BENCHMARK (BM_EffectsHostFourSlots);
