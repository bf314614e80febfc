#include "effects/motion/reverb/ReverbProcessor.h"
#include "effects/tone/bitcrusher/BitCrusherProcessor.h"
#include "effects/tone/overdrive/OverdriveProcessor.h"

#include "support/EffectRobustness.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <memory>

using namespace rivetta::test;

namespace
{
// The three effects with their stages at work: the overdrive enabled with every harmonic stage and the
// fattening on, the bit crusher at 8 bits holding pairs (noise off, so runs compare), the reverb enabled
// with a pre-delay and a small room, whose tail ends within the silence the checks allow.
std::unique_ptr<InternalPlugin> makeEffect (int id)
{
    if (id == OverdriveProcessor::id)
    {
        auto p = std::make_unique<OverdriveProcessor>();
        p->enabledParam.setValueInUnits (1.0f);
        for (int i = 0; i < OverdriveProcessor::numStages; ++i)
            p->getParam (OverdriveProcessor::distBIndex + i)->setValueInUnits (50.0f);
        p->getParam (OverdriveProcessor::fattenIndex)->setValueInUnits (25.0f);
        return p;
    }

    if (id == BitCrusherProcessor::id)
    {
        auto p = std::make_unique<BitCrusherProcessor>();
        p->getParam (BitCrusherProcessor::noiseIndex)->setValueInUnits (-100.0f);
        p->getParam (BitCrusherProcessor::bitsIndex)->setValueInUnits (8.0f);
        p->getParam (BitCrusherProcessor::rateReductionIndex)->setValueInUnits (2.0f);
        return p;
    }

    auto p = std::make_unique<ReverbProcessor>();
    p->enabledParam.setValueInUnits (1.0f);
    p->getParam (ReverbProcessor::preDelayIndex)->setValueInUnits (20.0f);
    p->getParam (ReverbProcessor::sizeIndex)->setValueInUnits (0.0f);
    return p;
}

// What a user moves on each: the first gets the automator.
std::vector<MidiParam*> movedControls (InternalPlugin& effect)
{
    if (effect.effectId == OverdriveProcessor::id)
        return { effect.getParam (OverdriveProcessor::preGainIndex), effect.getParam (OverdriveProcessor::distEIndex) };

    if (effect.effectId == BitCrusherProcessor::id)
        return { effect.getParam (BitCrusherProcessor::bitsIndex), effect.getParam (BitCrusherProcessor::rateReductionIndex) };

    return { effect.getParam (ReverbProcessor::sizeIndex), effect.getParam (ReverbProcessor::preDelayIndex) };
}

class CrushDriveReverbRobustnessTest : public DataRootTest, public testing::WithParamInterface<robustness::Case>
{
protected:
    std::unique_ptr<InternalPlugin> prepared (int block)
    {
        auto effect = makeEffect (GetParam().id);
        deliverParameterChanges();
        prepareEffect (*effect, head, GetParam().rate, block);
        return effect;
    }

    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_P (CrushDriveReverbRobustnessTest, SilenceNonFiniteInputAndBlockSizeLeaveTheSoundIntact)
{
    const auto [id, rate, block] = GetParam();
    EXPECT_GT (robustness::checkSoundSurvivesSilenceNonFiniteAndBlockSize ([this] (int b) { return prepared (b); }, rate, block), -20.0);
}

TEST_P (CrushDriveReverbRobustnessTest, RunningMakesNoHeapAllocation)
{
    const auto [id, rate, block] = GetParam();
    robustness::checkRunsWithoutAllocating ([this] (int b) { return prepared (b); }, movedControls, rate, block);
}

INSTANTIATE_TEST_SUITE_P (CrushDriveReverb, CrushDriveReverbRobustnessTest, testing::ValuesIn (robustness::casesFor ({ OverdriveProcessor::id, BitCrusherProcessor::id, ReverbProcessor::id })), robustness::caseName);
