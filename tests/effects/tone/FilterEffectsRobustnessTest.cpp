/*
 * Puts the auto filter, the dynamic filter and the parametric equaliser through shared checks for
 * intact sound and for running without heap allocation. Each case selects an effect, a rate and a
 * block; the fixture configures the effect, delivers the parameter changes, prepares it and hands
 * it to the check. The sound check returns a level, which is used to make sure the chosen settings
 * do something to the signal.
 */
#include "effects/tone/autofilter/AutoFilterProcessor.h"
#include "effects/tone/dynfilter/DynFilterProcessor.h"
#include "effects/tone/parametriceq/ParametricEQProcessor.h"

#include "support/EffectRobustness.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <memory>

using namespace rivetta::test;

namespace
{
// The three filter effects with steady, audible settings: the auto filter's LFO off, the dynamic
// filter's band pass, and an equaliser whose bands all act.
std::unique_ptr<InternalPlugin> makeFilterEffect (int id)
{
    if (id == AutoFilterProcessor::id)
    {
        auto f = std::make_unique<AutoFilterProcessor>();
        // With the LFO off the cutoff stays where it is set, so runs with different blocks are not
        // compared through a moving filter.
        f->lfo.enabledParam.setValueInUnits (0.0f);
        f->getParam (AutoFilterProcessor::freqIndex)->setValueInUnits (1500.0f);
        return f;
    }

    if (id == DynFilterProcessor::id)
    {
        auto f = std::make_unique<DynFilterProcessor>();
        f->getParam (DynFilterProcessor::freqIndex)->setValueInUnits (1000.0f);
        return f;
    }

    auto eq = std::make_unique<ParametricEQProcessor>();
    const float gains[] = { -6.0f, 6.0f, 6.0f, -6.0f };
    // Each band is itself addressed with the dynamic filter's parameter indices. The gains array
    // has to cover numBands.
    for (int k = 0; k < ParametricEQProcessor::numBands; ++k)
        eq->getBand (k).getParam (DynFilterProcessor::gainIndex)->setValueInUnits (gains[k]);
    return eq;
}

// The parameters a user moves on each effect: its cutoff and its resonance (on the equaliser, band 2's).
std::vector<MidiParam*> cutoffAndResonance (InternalPlugin& effect)
{
    // The concrete type decides which index set applies. The equaliser's controls are reached
    // through a band, so it must be recognised before the last line, which assumes the dynamic
    // filter's indices on the effect itself.
    if (auto* eq = dynamic_cast<ParametricEQProcessor*> (&effect))
        return { eq->getBand (2).getParam (DynFilterProcessor::freqIndex), eq->getBand (2).getParam (DynFilterProcessor::resIndex) };

    if (dynamic_cast<AutoFilterProcessor*> (&effect) != nullptr)
        return { effect.getParam (AutoFilterProcessor::freqIndex), effect.getParam (AutoFilterProcessor::resIndex) };

    return { effect.getParam (DynFilterProcessor::freqIndex), effect.getParam (DynFilterProcessor::resIndex) };
}

struct Case
{
    int id;
    double rate;
    int block;
};

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    // Underscores and whole numbers keep the name valid for gtest, and the three parts together
    // make it unique, as in 44100_4096 after the id.
    return std::to_string (info.param.id) + "_" + std::to_string ((int) info.param.rate) + "_" + std::to_string (info.param.block);
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    // Three effects, three rates and three blocks give 27 cases.
    for (const int id : { AutoFilterProcessor::id, DynFilterProcessor::id, ParametricEQProcessor::id })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int block : { 1, 17, 4096 })
                cases.push_back ({ id, rate, block });
    return cases;
}

class FilterEffectsRobustnessTest : public DataRootTest, public testing::WithParamInterface<Case>
{
protected:
    // Returns a newly built effect on every call, for the block the check asks for and at the
    // case's rate.
    std::unique_ptr<InternalPlugin> prepared (int block)
    {
        auto effect = makeFilterEffect (GetParam().id);
        deliverParameterChanges();
        // Preparation comes after the pending changes are delivered, so it meets the final
        // settings.
        prepareEffect (*effect, head, GetParam().rate, block);
        return effect;
    }

    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_P (FilterEffectsRobustnessTest, SilenceNonFiniteInputAndBlockSizeLeaveTheSoundIntact)
{
    const auto [id, rate, block] = GetParam();
    const auto cleanLevel = robustness::checkSoundSurvivesSilenceNonFiniteAndBlockSize ([this] (int b) { return prepared (b); }, rate, block);
    // Either sign counts, since a setting may raise or lower the level. Without this, an effect
    // that leaves the signal nearly as it was could pass the check above without testing much.
    EXPECT_GT (std::abs (cleanLevel), 0.3) << "the settings should be audible";
}

TEST_P (FilterEffectsRobustnessTest, RunningMakesNoHeapAllocation)
{
    const auto [id, rate, block] = GetParam();
    // The function that picks the controls is passed along, so the check can apply it to the
    // effects it builds.
    robustness::checkRunsWithoutAllocating ([this] (int b) { return prepared (b); }, cutoffAndResonance, rate, block);
}

INSTANTIATE_TEST_SUITE_P (FilterEffects, FilterEffectsRobustnessTest, testing::ValuesIn (allCases()), caseName);
