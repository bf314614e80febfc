/*
 * Times built-in effects one at a time inside a real chain, with one benchmark registered per
 * eligible catalogue row before main runs. A run loads the effect into slot 0 by pumping the
 * message loop, gives it its working settings, then prepares the chain and warms it up. Filling
 * the block and moving the transport stay outside the clock, so the figure covers the chain's
 * processBlock alone. A failed load or setting ends the run with an error in place of a time.
 */
#include <benchmark/benchmark.h>

#include "app/MySharedData.h"
#include "effects/BuiltInCatalogue.h"
#include "effects/InternalPluginFactory.h"
#include "fxchain/EffectsHost.h"
#include "support/WorkingSettings.h"

#include <chrono>
#include <cmath>

namespace
{
constexpr double benchRate = 44100.0;
constexpr int benchBlock = 512;

// One catalogue effect at its working settings (the conformance suite's, named in the label) in slot 0 of
// a chain, 512-sample stereo blocks of a sine at 44.1 kHz on a transport playing at 120 BPM;
// realtime_factor is seconds of audio per second of processing.
void BM_BuiltInEffect (benchmark::State& state)
{
    const auto id = (int) state.range (0);
    auto shared = getSharedData();
    shared->deviceSetup.set (benchRate, benchBlock);

    const auto* row = BuiltInCatalogue::find (id);
    EffectsHost host;
    auto* slot = host.getSlot (0);
    slot->setEffect (BuiltInCatalogue::describe (row->listName != nullptr ? row->listName : row->processorName, id), true);

    // Loading finishes through messages, so they are dispatched here in turns of 10 ms; after 500
    // turns, about 5 seconds, the wait gives up.
    for (int i = 0; i < 500 && slot->isRequestPending(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    if (host.getPluginInSlot (0) == nullptr)
    {
        state.SkipWithError ("the effect did not load");
        return;
    }

    auto* effect = host.getExistingSlot (0)->getNode()->getNativeEffect();

    if (effect == nullptr || ! rivetta::test::applyWorkingSettings (*effect))
    {
        state.SkipWithError ("the working settings did not apply");
        return;
    }

    state.SetLabel (rivetta::test::describeWorkingSettings (*effect).toStdString());

    shared->playHead.setBpm (120.0f);
    host.setPlayHead (&shared->playHead);
    host.prepareToPlay (benchRate, benchBlock);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    juce::MidiBuffer midi;
    juce::int64 position = 0;

    // The position runs on from the warm-up into the timed loop, so the sine has no jump at block
    // edges.
    auto fill = [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < benchBlock; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.142 * (double) (position + i)));
        position += benchBlock;
        midi.clear();
        shared->playHead.advance (benchBlock, (float) benchRate);
    };

    for (int warmUp = 0; warmUp < 10; ++warmUp)
    {
        fill();
        host.processBlock (buffer, midi);
    }

    double elapsed = 0.0;

    for (auto _ : state)
    {
        fill();
        const auto begin = std::chrono::steady_clock::now();
        host.processBlock (buffer, midi);
        elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // One block lasts 512 / 44100 = 11.6 ms, so 1000 iterations are 11.6 s of audio; done in 0.116
    // s they give a factor of 100.
    const auto audioSeconds = (double) benchBlock / benchRate * (double) state.iterations();
    state.counters["realtime_factor"] = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
}

// One benchmark per catalogue row that the factory makes.
[[maybe_unused]] const bool registered = [] {
    // The row's id travels as the benchmark's argument, so the lookup by id in the benchmark finds
    // a row of this same table.
    for (const auto& row : BuiltInCatalogue::getRows())
        if (row.slotEffect && row.create != nullptr)
            benchmark::RegisterBenchmark ("BM_BuiltInEffect", BM_BuiltInEffect)->Arg (row.id)->Unit (benchmark::kMicrosecond);
    return true;
}();
} // namespace
