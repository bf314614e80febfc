/*
 * Puts four equaliser and dynamics effects through two shared robustness checks, one on the sound
 * and one on heap allocation, at several rates and block sizes. A case names an effect id, a rate
 * and a block; the fixture turns it into a configured and prepared effect, and the checks receive
 * that step as a function so they can build instances for the block sizes they choose. Settings
 * are made before preparation, with pending parameter changes delivered in between.
 */
#include "effects/tone/graphiceq/GraphicEQProcessor.h"
#include "effects/tone/multibandcomp/MBandCompressorProcessor.h"
#include "effects/tone/multibandeq/MultiBandEQProcessor.h"
#include "effects/tone/picante/PicanteProcessor.h"

#include "support/EffectRobustness.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <memory>

using namespace rivetta::test;

namespace
{
// The four effects with every stage at work: the equalisers' bands all cut or boosted, the multiband
// compressor as it comes, Picante enabled with its limiter and filter on.
std::unique_ptr<InternalPlugin> makeEffect (int id)
{
    if (id == MultiBandEQProcessor::id)
    {
        auto eq = std::make_unique<MultiBandEQProcessor>();
        // One gain per band, in order from the low band; the array must have at least numBands
        // entries.
        const float gains[] = { -6.0f, 3.0f, -3.0f, 6.0f };
        for (int b = 0; b < MultiBandEQProcessor::numBands; ++b)
            eq->getParam (MultiBandEQProcessor::lowIndex + b)->setValueInUnits (gains[b]);
        return eq;
    }

    if (id == GraphicEQProcessor::id)
    {
        auto eq = std::make_unique<GraphicEQProcessor>();
        // Neighbouring bands get opposite signs, +3 on even and -3 on odd ones, so no band is left
        // flat.
        for (int k = 0; k < GraphicEQProcessor::numBands; ++k)
            eq->getParam (GraphicEQProcessor::firstBandIndex + k)->setValueInUnits (k % 2 == 0 ? 3.0f : -3.0f);
        return eq;
    }

    if (id == MBandCompressorProcessor::id)
        return std::make_unique<MBandCompressorProcessor>();

    auto picante = std::make_unique<PicanteProcessor>();
    picante->enabledParam.setValueInUnits (1.0f);
    picante->getParam (PicanteProcessor::useLimiterIndex)->setValueInUnits (1.0f);
    picante->getParam (PicanteProcessor::firstBandIndex + 12)->setValueInUnits (6.0f);
    return picante;
}

// What a user moves on each: a gain first (it gets the automator), then a second control.
std::vector<MidiParam*> movedControls (InternalPlugin& effect)
{
    if (effect.effectId == MultiBandEQProcessor::id)
        return { effect.getParam (MultiBandEQProcessor::lowIndex), effect.getParam (MultiBandEQProcessor::hiIndex) };

    if (effect.effectId == GraphicEQProcessor::id)
        return { effect.getParam (GraphicEQProcessor::firstBandIndex + 10), effect.getParam (GraphicEQProcessor::qIndex) };

    // The gain is found by adding its offset within a band's group of entries to the index where
    // the low band's group begins.
    if (effect.effectId == MBandCompressorProcessor::id)
        return { effect.getParam (MBandCompressorProcessor::loThresholdIndex + MBandCompressorProcessor::gainEntry),
                 effect.getParam (MBandCompressorProcessor::midThresholdIndex) };

    return { effect.getParam (PicanteProcessor::firstBandIndex + 15), effect.getParam (PicanteProcessor::qIndex) };
}

struct Case
{
    int id;
    double rate;
    int block;
};

// gtest prints a parameter it has no printer for byte by byte, padding included
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.id << " at " << c.rate << " Hz, blocks of " << c.block;
}

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    // Test names may hold letters, digits and underscores, so the rate is cast to int first; as a
    // double it would bring in a decimal point. A part of the name reads 48000_17, for instance.
    return std::to_string (info.param.id) + "_" + std::to_string ((int) info.param.rate) + "_" + std::to_string (info.param.block);
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    // Four effects, three rates and three blocks make 36 cases. The blocks cover a single sample,
    // an odd length and a large one.
    for (const int id : { MultiBandEQProcessor::id, GraphicEQProcessor::id, MBandCompressorProcessor::id, PicanteProcessor::id })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int block : { 1, 17, 4096 })
                cases.push_back ({ id, rate, block });
    return cases;
}

class EqualisersRobustnessTest : public DataRootTest, public testing::WithParamInterface<Case>
{
protected:
    // The block comes from the caller and may differ from the case's own, while the effect and the
    // rate come from the case. Each call builds a new effect, so nothing remains from an earlier
    // run.
    std::unique_ptr<InternalPlugin> prepared (int block)
    {
        auto effect = makeEffect (GetParam().id);
        // The changes made while configuring are delivered first, so that the effect is prepared
        // with them already in place.
        deliverParameterChanges();
        prepareEffect (*effect, head, GetParam().rate, block);
        return effect;
    }

    // A fixture member, so it exists for the whole test body, during which effects prepared with
    // it are in use.
    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_P (EqualisersRobustnessTest, SilenceNonFiniteInputAndBlockSizeLeaveTheSoundIntact)
{
    const auto [id, rate, block] = GetParam();
    robustness::checkSoundSurvivesSilenceNonFiniteAndBlockSize ([this] (int b) { return prepared (b); }, rate, block);
}

TEST_P (EqualisersRobustnessTest, RunningMakesNoHeapAllocation)
{
    // The lambda captures just the fixture and takes the block as its argument; rate and block are
    // handed to the check separately.
    const auto [id, rate, block] = GetParam();
    robustness::checkRunsWithoutAllocating ([this] (int b) { return prepared (b); }, movedControls, rate, block);
}

INSTANTIATE_TEST_SUITE_P (Equalisers, EqualisersRobustnessTest, testing::ValuesIn (allCases()), caseName);
