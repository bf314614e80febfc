/*
 * Puts three envelope-driven effects through the shared robustness checks at three rates and three
 * block sizes. Each case is an effect id, a rate and a block size; the fixture turns the id into
 * an effect with steady settings, delivers the pending parameter changes, and only then prepares
 * it. The tests give the checks a callback to that builder, and the allocation test adds a
 * function that picks the controls to move.
 */
#include "effects/motion/chancegate/GaterProcessor.h"
#include "effects/motion/envfollower/EnvFollowerProcessor.h"
#include "effects/motion/madmod/MadModProcessor.h"

#include "support/EffectRobustness.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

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
        // Chance 1 on all 16 steps takes randomness out of the result, so runs at different block
        // sizes can be compared.
        for (int s = 0; s < 16; ++s)
            g->chances.setChance (s, 1.0f);
        return g;
    }

    // MadMod is the fallback for any id not matched above, so a new effect needs a branch before
    // this point.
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
    // The indices belong to one class each, so the effect's type must be settled first. Whatever
    // is neither of the two types above is taken to be the follower.
    return { effect.getParam (EnvFollowerProcessor::attackIndex), effect.getParam (EnvFollowerProcessor::thresholdIndex) };
}

struct Case
{
    int id;
    double rate;
    int block;
};

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    // The cast drops the decimals: to_string on the double would give 44100.000000, and GoogleTest
    // does not accept a dot in a test name. The three parts together keep each name unique.
    return std::to_string (info.param.id) + "_" + std::to_string ((int) info.param.rate) + "_" + std::to_string (info.param.block);
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    // Three effects, three rates and three block sizes give 27 cases, from single samples to
    // blocks of 4096.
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
        // The shared context gets the same 120 bpm position as the local head, so an effect
        // reading either one sees the same transport.
        EngineContext::getShared()->playHead.copyPositionFrom (&head);
        return effect;
    }

    // Being a fixture member, the head outlives the effects that a check builds and drops within
    // the test body.
    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_P (EnvelopeEffectsRobustnessTest, SilenceNonFiniteInputAndBlockSizeLeaveTheSoundIntact)
{
    const auto [id, rate, block] = GetParam();
    robustness::checkSoundSurvivesSilenceNonFiniteAndBlockSize ([this] (int b) { return prepared (b); }, rate, block);
}

TEST_P (EnvelopeEffectsRobustnessTest, RunningMakesNoHeapAllocation)
{
    const auto [id, rate, block] = GetParam();
    robustness::checkRunsWithoutAllocating ([this] (int b) { return prepared (b); }, attackAndAnother, rate, block);
}

INSTANTIATE_TEST_SUITE_P (EnvelopeEffects, EnvelopeEffectsRobustnessTest, testing::ValuesIn (allCases()), caseName);
