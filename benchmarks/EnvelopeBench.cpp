/*
 * Times the envelope generator on its own and three modulation effects driven by a moving
 * transport. The effects share runEffect, which writes a new beat position into the shared play
 * head before each block; the envelope has its own loop because it needs note-ons and note-offs
 * instead. In both, the clock is read around the processing call alone, and report turns the sum
 * into a realtime factor.
 */
#include "BenchDataRoot.h"

#include "effects/motion/chancegate/GaterProcessor.h"
#include "effects/motion/envelope/ADSR_Generator.h"
#include "effects/motion/envfollower/EnvFollowerProcessor.h"
#include "effects/motion/madmod/MadModProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
constexpr double benchRate = 44100.0;
constexpr int benchBlock = 512;

// A transport playing at 120 bpm that moves on by a block each time it is asked to.
class PlayingTransport : public juce::AudioPlayHead
{
public:
    // Reports the position as it stands; nothing moves on in here, and runEffect sets ppq before
    // it copies the position.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }

    // Counted in quarter notes, two of which pass per second at 120 bpm.
    double ppq = 0.0;
};

// The buffer needs at least two channels of benchBlock samples. The phase is worked out in double
// from the absolute position, so blocks join up and a long run keeps its precision, which float
// would lose as the position grows.
void fillSine (juce::AudioBuffer<float>& buffer, juce::int64 position)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < benchBlock; ++i)
            buffer.setSample (c, i, 0.5f * (float) std::sin (0.142 * (double) (position + i)));
}

// A run with no measured time reports 0 rather than dividing by zero.
void report (benchmark::State& state, double elapsed)
{
    const auto audioSeconds = (double) benchBlock / benchRate * (double) state.iterations();
    state.counters["realtime_factor"] = elapsed > 0.0 ? audioSeconds / elapsed : 0.0;
}

// The effect's block run on 512-sample stereo blocks of a sine at 44.1 kHz, the shared transport playing.
void runEffect (benchmark::State& state, InternalPlugin& effect)
{
    BenchDataRoot root;
    root.shared->deviceSetup.set (benchRate, benchBlock);
    PlayingTransport transport;
    effect.setPlayHead (&root.shared->playHead);
    effect.prepareToPlay (benchRate, benchBlock);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    double elapsed = 0.0;

    for (auto _ : state)
    {
        fillSine (buffer, position);
        position += benchBlock;
        // Seconds times two quarter notes per second. The position has already moved on, so the
        // first block sees 512 / 44100 * 2 = 0.0232.
        transport.ppq = (double) position / benchRate * 2.0;
        // The effect was given the shared play head, not this transport, so without the copy it
        // would not see the beat move.
        root.shared->playHead.copyPositionFrom (&transport);

        const auto begin = std::chrono::steady_clock::now();
        effect.processBlock (buffer, midi);
        elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    report (state, elapsed);
}

// The per-sample path with curved stages, retriggered every 40 blocks so every stage is run.
void BM_ADSRApplyToBuffer (benchmark::State& state)
{
    BenchDataRoot root;
    ADSR_Generator env;
    env.getParam (ADSR_Generator::attackIndex)->setValueInUnits (100.0f);
    env.getParam (ADSR_Generator::decayIndex)->setValueInUnits (200.0f);
    env.getParam (ADSR_Generator::sustainIndex)->setValueInUnits (-12.0f);
    env.getParam (ADSR_Generator::releaseIndex)->setValueInUnits (150.0f);
    env.getParam (ADSR_Generator::attackSlopeIndex)->setValueInUnits (-60.0f);
    env.getParam (ADSR_Generator::decaySlopeIndex)->setValueInUnits (40.0f);
    env.getParam (ADSR_Generator::releaseSlopeIndex)->setValueInUnits (70.0f);
    env.prepare (benchRate);

    juce::AudioBuffer<float> buffer (2, benchBlock);
    juce::int64 position = 0;
    int block = 0;
    double elapsed = 0.0;

    for (auto _ : state)
    {
        fillSine (buffer, position);
        position += benchBlock;

        // A cycle of 40 blocks lasts about 464 ms: the note is held for 30 blocks (348 ms) and
        // released for 10 (116 ms) before the next note-on. The note calls stay outside the
        // timing.
        if (block % 40 == 0)
            env.noteOn (true);
        else if (block % 40 == 30)
            env.noteOff (true);
        ++block;

        const auto begin = std::chrono::steady_clock::now();
        env.applyToBuffer (buffer);
        elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    report (state, elapsed);
}

// Runs with the settings the follower is constructed with.
void BM_EnvelopeFollower (benchmark::State& state)
{
    EnvFollowerProcessor follower;
    runEffect (state, follower);
}

// Steps 0 to 15 get the same chance of 0.5, set before the run so that the timed blocks do not
// include it.
void BM_ChanceGate (benchmark::State& state)
{
    GaterProcessor gate;
    for (int s = 0; s < 16; ++s)
        gate.chances.setChance (s, 0.5f);
    runEffect (state, gate);
}

// Switched on explicitly, so the measurement does not depend on the state a new instance starts
// in.
void BM_MadMod (benchmark::State& state)
{
    MadModProcessor madMod;
    madMod.enabledParam.setValueInUnits (1.0f);
    runEffect (state, madMod);
}
} // namespace

BENCHMARK (BM_ADSRApplyToBuffer)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EnvelopeFollower)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ChanceGate)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MadMod)->Unit (benchmark::kMicrosecond);
