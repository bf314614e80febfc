#pragma once

#include "framework/InternalPlugin.h"
#include "framework/ParameterAutomator.h"
#include "support/AllocationCounter.h"
#include "support/AudioThreadRunner.h"
#include "support/FilterEffectTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The robustness checks every effect table runs at one rate and block size: silence, non-finite input and
// block size leave the sound intact, and running allocates nothing. `prepared` makes a fresh effect
// prepared at the given block size; a 900 Hz sine at amplitude 0.5 is the signal.
namespace rivetta::test::robustness
{
// One case of an effect table: the effect's id, the rate and the block size.
struct Case
{
    int id;
    double rate;
    int block;
};

// gtest prints a parameter it has no printer for byte by byte, padding included
inline void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.id << " at " << c.rate << " Hz, blocks of " << c.block;
}

inline std::string caseName (const testing::TestParamInfo<Case>& info)
{
    return std::to_string (info.param.id) + "_" + std::to_string ((int) info.param.rate) + "_" + std::to_string (info.param.block);
}

// Every effect at 44.1, 48 and 96 kHz with blocks of 1, 17 and 4096 samples.
inline std::vector<Case> casesFor (std::initializer_list<int> ids)
{
    std::vector<Case> cases;
    for (const int id : ids)
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int block : { 1, 17, 4096 })
                cases.push_back ({ id, rate, block });
    return cases;
}

using PreparedEffect = std::function<std::unique_ptr<InternalPlugin> (int block)>;
constexpr double signalHz = 900.0;

inline void fillSine (juce::AudioBuffer<float>& buffer, double hz, double rate, juce::int64 start)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) (start + i) / rate));
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

inline void poison (juce::AudioBuffer<float>& buffer)
{
    buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, buffer.getNumSamples() - 1, std::numeric_limits<float>::infinity());
}

// Answers the level in dB of the clean run at the block size (for the caller's audibility check).
inline double checkSoundSurvivesSilenceNonFiniteAndBlockSize (const PreparedEffect& prepared, double rate, int block)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto second = (int) rate;

    // silence in, exact zeros out: from the start, and within 2 s of a sine (the equaliser's 22 Hz shelf
    // rings longest)
    {
        auto effect = prepared (block);
        bool silent = true, denormal = false;
        juce::int64 t = 0;

        const auto check = [&] (bool mustBeZero) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const auto v = std::abs (buffer.getSample (c, i));
                    denormal = denormal || (v > 0.0f && v < FLT_MIN);
                    silent = silent && (! mustBeZero || v == 0.0f);
                }
        };

        for (; t < second / 10; t += block)
        {
            buffer.clear();
            effect->processBlock (buffer, midi);
            check (true);
        }

        for (juce::int64 end = t + second / 5; t < end; t += block)
        {
            fillSine (buffer, signalHz, rate, t);
            effect->processBlock (buffer, midi);
        }

        for (juce::int64 end = t + 2 * second + second / 10; t < end; t += block)
        {
            buffer.clear();
            effect->processBlock (buffer, midi);
            check (t > end - second / 10);
        }

        EXPECT_TRUE (silent) << "silence does not come out as exact zeros";
        EXPECT_FALSE (denormal);
    }

    // the frame's guard: a NaN and an inf in the block never reach the filter
    {
        auto effect = prepared (block);
        fillSine (buffer, signalHz, rate, 0);
        poison (buffer);
        effect->processBlock (buffer, midi);
        EXPECT_TRUE (allFinite (buffer));
    }

    // fed past the guard, the effect recovers from the next block on and sounds as a clean one does
    const auto levelAfterOneSecond = [&] (InternalPlugin& effect, bool poisoned, int blockSize) {
        juce::AudioBuffer<float> b (2, blockSize);
        std::vector<float> out;
        bool finite = true;

        if (poisoned)
        {
            fillSine (b, signalHz, rate, 0);
            poison (b);
            effect.process (b, midi);
        }

        for (juce::int64 t = 0; t < second + second / 2; t += blockSize)
        {
            fillSine (b, signalHz, rate, t);
            effect.processBlock (b, midi);
            finite = finite && allFinite (b);
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + blockSize);
        }

        EXPECT_TRUE (finite);
        return toDb (toneAmplitude (out.data() + second, second / 2, signalHz, rate) / 0.5);
    };

    auto clean = prepared (block);
    const auto cleanLevel = levelAfterOneSecond (*clean, false, block);
    auto poisoned = prepared (block);
    EXPECT_NEAR (levelAfterOneSecond (*poisoned, true, block), cleanLevel, 0.5);

    // steady settings sound the same whatever the block size
    auto reference = prepared (512);
    EXPECT_NEAR (cleanLevel, levelAfterOneSecond (*reference, false, 512), 0.2);
    return cleanLevel;
}

// movedParams names the controls a user moves, the first of which gets a running automator.
inline void checkRunsWithoutAllocating (const PreparedEffect& prepared, const std::function<std::vector<MidiParam*> (InternalPlugin&)>& movedParams,
                                        double rate, int block)
{
    auto effect = prepared (block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto moved = movedParams (*effect);
    constexpr int blocks = 16;
    juce::int64 t = 0;

    AudioThreadRunner audio;

    const auto countedBlock = [&] {
        fillSine (buffer, signalHz, rate, t);
        t += block;
        long count = 0;
        audio.run ([&] {
            const AllocationCounter::ScopedCount counter;
            effect->processBlock (buffer, midi);
            count = counter.count();
        });
        return count;
    };

    countedBlock();

    // steady, then the cutoff and resonance moved before every block, their change handlers run on the
    // message thread in between
    for (int round = 0; round < 2; ++round)
    {
        long allocations = 0;

        for (int b = 0; b < blocks; ++b)
        {
            if (round == 1)
                for (size_t p = 0; p < moved.size(); ++p)
                    moved[p]->setValue ((float) ((b + 5 * (int) p) % 11) / 10.0f);

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            allocations += countedBlock();
        }

        EXPECT_EQ (allocations, 0) << (round == 0 ? "steady" : "moved");
        EXPECT_TRUE (allFinite (buffer));
    }

    // an automator on the cutoff; its change reports wait for the message thread, which does not run
    // here
    moved[0]->getOrCreateAutomator()->setActive (true);
    for (int b = 0; b < blocks; ++b)
        countedBlock();

    long allocations = 0;
    for (int b = 0; b < blocks; ++b)
        allocations += countedBlock();

    EXPECT_EQ (allocations, 0) << "automated";
    EXPECT_TRUE (allFinite (buffer));
    moved[0]->getOrCreateAutomator()->setActive (false);
}
} // namespace rivetta::test::robustness
