#include "effects/motion/chancegate/GaterProcessor.h"
#include "effects/motion/envfollower/EnvFollowerProcessor.h"
#include "effects/motion/madmod/MadModProcessor.h"

#include "framework/ParameterAutomator.h"
#include "support/AllocationCounter.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <cfloat>
#include <limits>
#include <memory>

using namespace rivetta::test;

namespace
{
// The three envelope effects with steady, audible settings: the follower as it is (it passes its input),
// the gate open on every step, and MadMod holding its envelope at 1 on a lowered cutoff.
std::unique_ptr<InternalPlugin> makeEnvelopeEffect (int id)
{
    if (id == EnvFollowerProcessor::id)
        return std::make_unique<EnvFollowerProcessor>();

    if (id == GaterProcessor::id)
    {
        auto g = std::make_unique<GaterProcessor>();
        for (int s = 0; s < 16; ++s)
            g->chances.setChance (s, 1.0f);
        return g;
    }

    auto m = std::make_unique<MadModProcessor>();
    m->enabledParam.setValueInUnits (1.0f);
    m->getParam (MadModProcessor::thresholdIndex)->getValueObject()->setValue (-100.0f);
    m->getParam (MadModProcessor::sustainIndex)->setValueInUnits (100.0f);
    m->getParam (MadModProcessor::mixModIndex)->setValueInUnits (0.0f);
    m->getParam (MadModProcessor::baseIndex)->setValueInUnits (300.0f);
    m->getParam (MadModProcessor::lfoAmpIndex)->setValueInUnits (0.0f);
    return m;
}

// "Attack" and one more control a user moves on each effect.
std::vector<MidiParam*> attackAndAnother (InternalPlugin& effect)
{
    if (dynamic_cast<GaterProcessor*> (&effect) != nullptr)
        return { effect.getParam (GaterProcessor::attackIndex), effect.getParam (GaterProcessor::releaseIndex) };
    if (dynamic_cast<MadModProcessor*> (&effect) != nullptr)
        return { effect.getParam (MadModProcessor::attackIndex), effect.getParam (MadModProcessor::freqModIndex) };
    return { effect.getParam (EnvFollowerProcessor::attackIndex), effect.getParam (EnvFollowerProcessor::thresholdIndex) };
}

void fillSine (juce::AudioBuffer<float>& buffer, double hz, double rate, juce::int64 start)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) (start + i) / rate));
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

void poison (juce::AudioBuffer<float>& buffer)
{
    buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, buffer.getNumSamples() - 1, std::numeric_limits<float>::infinity());
}

struct Case
{
    int id;
    double rate;
    int block;
};

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    return std::to_string (info.param.id) + "_" + std::to_string ((int) info.param.rate) + "_" + std::to_string (info.param.block);
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const int id : { EnvFollowerProcessor::id, GaterProcessor::id, MadModProcessor::id })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int block : { 1, 17, 4096 })
                cases.push_back ({ id, rate, block });
    return cases;
}

class EnvelopeEffectsRobustnessTest : public DataRootTest, public testing::WithParamInterface<Case>
{
protected:
    std::unique_ptr<InternalPlugin> prepared (int block)
    {
        auto effect = makeEnvelopeEffect (GetParam().id);
        deliverParameterChanges();
        prepareEffect (*effect, head, GetParam().rate, block);
        EngineContext::getShared()->playHead.copyPositionFrom (&head);
        return effect;
    }

    FakePlayHead head { 120.0, 0.0 };
    static constexpr double hz = 900.0;
};
} // namespace

TEST_P (EnvelopeEffectsRobustnessTest, SilenceNonFiniteInputAndBlockSizeLeaveTheSoundIntact)
{
    const auto [id, rate, block] = GetParam();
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
            fillSine (buffer, hz, rate, t);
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
        fillSine (buffer, hz, rate, 0);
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
            fillSine (b, hz, rate, 0);
            poison (b);
            effect.process (b, midi);
        }

        for (juce::int64 t = 0; t < second + second / 2; t += blockSize)
        {
            fillSine (b, hz, rate, t);
            effect.processBlock (b, midi);
            finite = finite && allFinite (b);
            out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + blockSize);
        }

        EXPECT_TRUE (finite);
        return toDb (toneAmplitude (out.data() + second, second / 2, hz, rate) / 0.5);
    };

    auto clean = prepared (block);
    const auto cleanLevel = levelAfterOneSecond (*clean, false, block);
    auto poisoned = prepared (block);
    EXPECT_NEAR (levelAfterOneSecond (*poisoned, true, block), cleanLevel, 0.5);

    // steady settings sound the same whatever the block size
    auto reference = prepared (512);
    EXPECT_NEAR (cleanLevel, levelAfterOneSecond (*reference, false, 512), 0.2);
}

TEST_P (EnvelopeEffectsRobustnessTest, RunningMakesNoHeapAllocation)
{
    const auto [id, rate, block] = GetParam();
    auto effect = prepared (block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto moved = attackAndAnother (*effect);
    constexpr int blocks = 16;
    juce::int64 t = 0;

    const auto countedBlock = [&] {
        fillSine (buffer, hz, rate, t);
        t += block;
        const AllocationCounter::ScopedCount counter;
        effect->processBlock (buffer, midi);
        return counter.count();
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
    // here, so the first blocks may grow the message queue that holds them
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

INSTANTIATE_TEST_SUITE_P (EnvelopeEffects, EnvelopeEffectsRobustnessTest, testing::ValuesIn (allCases()), caseName);
