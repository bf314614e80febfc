/*
 * Times three parameter operations on their own: setting a value, matching incoming controllers
 * against a map, and ticking an automator. They share one lazily created data root, which each
 * benchmark requests before it builds its parameter.
 */
#include "BenchDataRoot.h"
#include <benchmark/benchmark.h>

#include "app/MySharedData.h"
#include "framework/MidiParam.h"
#include "framework/ParameterAutomator.h"
#include "platform/AppFolders.h"

namespace
{

BenchDataRoot& dataRoot()
{
    // Built on the first call and kept until the program exits, so later benchmarks reuse it.
    static BenchDataRoot root;
    return root;
}
} // namespace

static void BM_ParamSetNormalisedValue (benchmark::State& state)
{
    dataRoot();
    MidiParam p ("Bench", { 0.0f, 1.0f });
    p.setRange (20.0f, 20000.0f);
    p.setSkewForCentre (1000.0f);
    float v = 0.0f;

    for (auto _ : state)
    {
        // Sweeps from 0 to about 1 in steps of 0.01 and starts again, so each call sets a new
        // value.
        v = v > 0.99f ? 0.0f : v + 0.01f;
        p.setNormalisedValue (v, false, 0.0);
        benchmark::DoNotOptimize (p.getValueInUnits());
    }
}
BENCHMARK (BM_ParamSetNormalisedValue);

static void BM_ParamProcessMidiSixteenControllers (benchmark::State& state)
{
    dataRoot();
    MidiParam p ("Bench", { 0.0f, 1.0f });
    for (int cc = 1; cc <= 8; ++cc)
        p.addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, cc, 0), {}));

    juce::MidiBuffer in, out;
    // The 16 events use controllers 1 to 12 and then 1 to 4 again. Twelve of them carry a mapped
    // number (1 to 8) and four do not, so both outcomes are timed. The values stop at 15 * 7 =
    // 105, within the MIDI limit of 127.
    for (int i = 0; i < 16; ++i)
        in.addEvent (juce::MidiMessage::controllerEvent (1, 1 + (i % 12), i * 7), i);

    for (auto _ : state)
        benchmark::DoNotOptimize (p.processMidi (in, out, {}, p.getValue()));
}
BENCHMARK (BM_ParamProcessMidiSixteenControllers);

static void BM_AutomatorTick (benchmark::State& state)
{
    auto& root = dataRoot();
    MidiParam p ("Bench", { 0.0f, 1.0f });
    auto* automator = p.getOrCreateAutomator();
    automator->setActive (true);

    for (auto _ : state)
        automator->tick (64, &root.shared->playHead);
}
BENCHMARK (BM_AutomatorTick);
