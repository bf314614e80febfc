/*
 * Measures the looper's time and pitch shifting against a bare SoundTouch, and separately the
 * building of a clip's level cache. Both shifting paths loop the same four-second sine, run 32
 * blocks untimed and then go through timeBlocks, so their realtime factors can be compared. The
 * level cache is timed by the benchmark library's own clock on a one-minute clip.
 */
#include "BenchDataRoot.h"
#include "BlockTiming.h"
#include "looper/AudioClip.h"
#include "looper/BPMShifter.h"
#include "platform/AppFolders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <soundtouch/SoundTouch.h>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;


// At 440 Hz a clip of whole seconds holds whole cycles (4 s are 1760), so looping it makes no jump
// at the seam.
juce::AudioBuffer<float> sineClip (int length)
{
    juce::AudioBuffer<float> b (2, length);
    for (int i = 0; i < length; ++i)
    {
        const auto v = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate);
        b.setSample (0, i, v);
        b.setSample (1, i, v);
    }
    return b;
}

void runShifter (benchmark::State& state, float tempo, float semitones)
{
    // Declared before the shifter, so it is destroyed after it and the shared data outlives the
    // shifter.
    BenchDataRoot root;
    auto clip = sineClip ((int) (4 * rate));
    BPMShifter shifter;
    shifter.prepare (rate, block);
    shifter.setSource (&clip);
    shifter.getValueObject (BPMShifter::loopingIndex).setValue (1.0f);
    shifter.getValueObject (BPMShifter::tempoIndex).setValue (tempo);
    shifter.getValueObject (BPMShifter::pitchIndex).setValue (semitones);
    // Puts the envelope straight into sustain at full level, so the run does not pass through an
    // attack first.
    shifter.getEnvelope().level = 1.0;
    shifter.getEnvelope().state = ADSR_Generator::sustain;
    shifter.seek (0.0, 0.0, 1.0f);

    juce::Array<float> ramp;
    ramp.insertMultiple (0, 1.0f, block);
    juce::AudioBuffer<float> out (2, block);

    for (int i = 0; i < 32; ++i)
        shifter.process (ramp, out);

    timeBlocks (
        state, block, rate, [] {}, [&] {
        benchmark::DoNotOptimize (shifter.process (ramp, out));
        benchmark::ClobberMemory(); });
    state.SetItemsProcessed (state.iterations() * block);
}

// The yardstick of the read head: a bare SoundTouch on the same clip at the same settings, fed and
// drained in 512-frame pushes; realtime_factor counts its output.
void runSoundTouchAlone (benchmark::State& state, double tempo, double semitones)
{
    const auto clip = sineClip ((int) (4 * rate));
    soundtouch::SoundTouch st;
    st.setChannels (2);
    st.setSampleRate ((uint) rate);
    st.setTempo (tempo);
    st.setPitchSemiTones (semitones);

    // Samples are interleaved: frame i sits at 2 * i (left) and 2 * i + 1 (right), hence two
    // floats per frame.
    std::vector<float> in ((size_t) (2 * block)), out ((size_t) (2 * block));
    int readPosition = 0;

    // The clip's 176400 frames are not a multiple of 512: the push that starts at 176128 takes 272
    // frames from the end and 240 from the start.
    auto push = [&] {
        for (int i = 0; i < block; ++i)
        {
            const auto index = (readPosition + i) % clip.getNumSamples();
            in[(size_t) (2 * i)] = clip.getSample (0, index);
            in[(size_t) (2 * i + 1)] = clip.getSample (1, index);
        }
        readPosition = (readPosition + block) % clip.getNumSamples();
        st.putSamples (in.data(), (uint) block);
    };

    // Input and output counts differ when the tempo is not 1: at 1.5, 512 frames out use about 768
    // in, so the number of pushes varies from block to block. The inner loop feeds until the rest
    // of the block is ready, and the outer one goes on if fewer frames came back than asked for.
    auto drawBlock = [&] {
        int got = 0;
        while (got < block)
        {
            while ((int) st.numSamples() < block - got)
                push();
            got += (int) st.receiveSamples (out.data() + 2 * got, (uint) (block - got));
        }
    };

    for (int i = 0; i < 32; ++i)
        drawBlock();

    // There is no separate fill: the pushes happen inside drawBlock, so feeding the input is part
    // of the measured time.
    timeBlocks (
        state, block, rate, [] {}, [&] {
        drawBlock();
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory(); });
}

void BM_SoundTouchAlone (benchmark::State& state, double tempo, double semitones)
{
    runSoundTouchAlone (state, tempo, semitones);
}

void BM_BPMShifterBypass (benchmark::State& state) { runShifter (state, 1.0f, 0.0f); }
void BM_BPMShifterTempo150 (benchmark::State& state) { runShifter (state, 1.5f, 0.0f); }
void BM_BPMShifterPitchPlus7 (benchmark::State& state) { runShifter (state, 1.0f, 7.0f); }

void BM_AudioClipLevelCache60s (benchmark::State& state)
{
    AudioClip clip;
    clip.setSampleRate ((float) rate);
    clip.setContent (sineClip ((int) (60 * rate)));

    for (auto _ : state)
        clip.buildLevelCache (512.0f);

    // Counts frames, not samples per channel: 60 s at 44.1 kHz are 2,646,000 per iteration.
    state.SetItemsProcessed (state.iterations() * clip.getNumSamples());
}
} // namespace

BENCHMARK (BM_BPMShifterBypass);
BENCHMARK (BM_BPMShifterTempo150);
BENCHMARK (BM_BPMShifterPitchPlus7);
// These settings match the Tempo150 and PitchPlus7 runs of the shifter; the bypass run has no
// counterpart here.
BENCHMARK_CAPTURE (BM_SoundTouchAlone, tempo150, 1.5, 0.0);
BENCHMARK_CAPTURE (BM_SoundTouchAlone, pitchPlus7, 1.0, 7.0);
BENCHMARK (BM_AudioClipLevelCache60s)->Unit (benchmark::kMillisecond);
