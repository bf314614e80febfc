/*
 * Runs the plain convolution and the reverb that contains one through the shared robustness
 * checks, once for each case that casesFor yields. The fixture builds a ready effect for a given
 * block size, and the tests pass that builder on as a callback, so a check can make fresh effects
 * itself. Both effects expose a convolution, which is why one load, prepare and wait sequence
 * serves them both.
 */
#include "effects/motion/convolution/ConvolutionProcessor.h"
#include "effects/motion/echothief/EchoThiefProcessor.h"

#include "support/EffectRobustness.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/ResponseFileSupport.h"

#include <memory>

using namespace rivetta::test;

namespace
{
// Both with a short two-tap response playing: the convolution alone, and the reverb at half mix with a
// pre-delay.
class ConvolutionRobustnessTest : public DataRootTest, public testing::WithParamInterface<robustness::Case>
{
protected:
    std::unique_ptr<InternalPlugin> prepared (int block)
    {
        const auto rate = GetParam().rate;
        // The second tap sits on index 30, the last of the 31 samples, so the wait further down
        // names the same length.
        const auto file = writeResponse (dataRoot.getAppData().getChildFile ("r.wav"), { { 0, 1.0f }, { 30, -0.5f } }, 31, rate);
        std::unique_ptr<InternalPlugin> effect;
        ConvolutionProcessor* convolution = nullptr;

        if (GetParam().id == ConvolutionProcessor::id)
        {
            auto p = std::make_unique<ConvolutionProcessor>();
            convolution = p.get();
            effect = std::move (p);
        }
        else
        {
            auto p = std::make_unique<EchoThiefProcessor>();
            p->getParam (EchoThiefProcessor::mixIndex)->setValueInUnits (50.0f);
            p->getParam (EchoThiefProcessor::preDelayIndex)->setValueInUnits (12.0f);
            // Points into the reverb itself. Moving the unique_ptr below hands over ownership but
            // leaves the object in place, so the pointer stays valid.
            convolution = &p->convolution;
            effect = std::move (p);
        }

        EXPECT_TRUE (convolution->loadImpulseResponse (file.getFullPathName()));
        deliverParameterChanges();
        prepareEffect (*effect, head, rate, block);
        EXPECT_TRUE (waitForResponse (*convolution, 0.1118f, 31));
        // Clearing comes after the wait, once the response has arrived, so the returned effect
        // starts without earlier convolution state.
        convolution->clearConvolutionState();
        return effect;
    }

    FakePlayHead head { 120.0, 0.0 };
};

std::vector<MidiParam*> movedControls (InternalPlugin& effect)
{
    if (effect.effectId == ConvolutionProcessor::id)
        return { effect.getParam (ConvolutionProcessor::mixIndex) };

    // Reached for every id but the plain convolution's; a third effect needs its own branch above.
    return { effect.getParam (EchoThiefProcessor::mixIndex), effect.getParam (EchoThiefProcessor::preDelayIndex),
             effect.getParam (EchoThiefProcessor::volumeIndex) };
}
} // namespace

TEST_P (ConvolutionRobustnessTest, SilenceNonFiniteInputAndBlockSizeLeaveTheSoundIntact)
{
    const auto [id, rate, block] = GetParam();
    EXPECT_GT (robustness::checkSoundSurvivesSilenceNonFiniteAndBlockSize ([this] (int b) { return prepared (b); }, rate, block), -30.0);
}

TEST_P (ConvolutionRobustnessTest, RunningMakesNoHeapAllocation)
{
    const auto [id, rate, block] = GetParam();
    robustness::checkRunsWithoutAllocating ([this] (int b) { return prepared (b); }, movedControls, rate, block);
}

INSTANTIATE_TEST_SUITE_P (Convolution, ConvolutionRobustnessTest, testing::ValuesIn (robustness::casesFor ({ ConvolutionProcessor::id, EchoThiefProcessor::id })), robustness::caseName);
