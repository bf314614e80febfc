#include "framework/MidiMonitorRing.h"
#include "framework/CustomPlayHead.h"
#include <benchmark/benchmark.h>

// The play head moves once per block on the audio thread.
static void BM_PlayHeadAdvance (benchmark::State& state)
{
    CustomPlayHead head;
    for (auto _ : state)
    {
        head.advance (512, 44100.0f);
        benchmark::DoNotOptimize (head.getBeatInBar());
    }
}
BENCHMARK (BM_PlayHeadAdvance);

static void BM_PlayHeadCopyFromHost (benchmark::State& state)
{
    struct Host : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    } host;
    host.info.setBpm (128.0);
    host.info.setPpqPosition (16.0);
    CustomPlayHead head;
    for (auto _ : state)
    {
        head.copyPositionFrom (&host);
        benchmark::DoNotOptimize (head.getPpqPosition());
    }
}
BENCHMARK (BM_PlayHeadCopyFromHost);

// Every incoming MIDI message of the main processor lands in the ring.
static void BM_MidiRingPush (benchmark::State& state)
{
    MidiMonitorRing ring;
    const auto message = juce::MidiMessage::controllerEvent (1, 7, 64);
    for (auto _ : state)
    {
        ring.push (message);
        benchmark::DoNotOptimize (ring.getWriteIndex());
    }
}
BENCHMARK (BM_MidiRingPush);
