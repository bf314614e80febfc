/*
 * Checks the limiter as a block built from three compressor stages, compress, expand and gate,
 * whose settings it exposes again as its own 14 parameters. The first test takes the effect from
 * the plugin factory and compares identifiers, names and shared values with the stages. The other
 * two construct it directly, run sines through a DynamicsRig and judge the output level or its
 * equality with the input.
 */
#include "effects/tone/limiter/LimiterProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "support/DynamicsTestSupport.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

class LimiterProcessorTest : public DataRootTest
{
protected:
    std::shared_ptr<EngineContext> context = EngineContext::getShared();
};

TEST_F (LimiterProcessorTest, ExposesTheStagesUnderItsOwnIdentifiers)
{
    // The factory hands back a base pointer, so the cast also proves that id 16 is mapped to this
    // class; the assertion stops the test before a null pointer is used.
    auto made = createInternalPlugin (16);
    auto* limiter = dynamic_cast<LimiterProcessor*> (made.get());
    ASSERT_NE (limiter, nullptr);
    EXPECT_EQ (limiter->getName(), "Limiter");
    EXPECT_EQ (limiter->effectId, 16);
    ASSERT_EQ (limiter->getNumParams(), 14);
    ASSERT_EQ (limiter->getParameters().size(), 14);

    // Entry 0 is the pre-gain, then come four settings per stage in the order compress, expand,
    // gate, and 13 is the post gain. Setting k of stage s sits at 1 + 4s + k, so the gate's attack
    // is 1 + 8 + 2 = 11.
    const char* ids[] = { "PreGain", "CompThreshold", "CompRatio", "CompAttack", "CompRelease", "ExpThreshold", "ExpRatio",
                          "ExpAttack", "ExpRelease", "GateThreshold", "GateRatio", "GateAttack", "GateRelease", "PostGain" };
    const char* shown[] = { "Threshold", "Ratio", "Attack", "Release" };

    for (int i = 0; i < 14; ++i)
        EXPECT_EQ (limiter->getParam (i)->getIdentifier().toString(), ids[i]) << i;

    // Shown names leave out the stage and so repeat: entry 7 gives (7 - 1) % 4 = 2, "Attack",
    // while its identifier is ExpAttack.
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ (limiter->getParam (i)->getName (100), shown[(i - 1) % 4]) << i;

    EXPECT_EQ (limiter->getParam (0)->getName (100), "Pregain");
    EXPECT_EQ (limiter->getParam (13)->getName (100), "Post Gain");

    // one value: moving either entry moves the other
    auto* stageThreshold = limiter->compressStage.getParam (CompressorProcessor::thresholdIndex);
    limiter->getParam (1)->setValueInUnits (-30.0f);
    EXPECT_FLOAT_EQ (stageThreshold->getValueInUnits(), -30.0f);
    stageThreshold->setValueInUnits (-6.0f);
    EXPECT_FLOAT_EQ (limiter->getParam (1)->getValueInUnits(), -6.0f);

    // Comparing the value objects proves the sharing without moving anything; the post gain at 13
    // belongs to the compress stage.
    EXPECT_EQ (limiter->getParam (6)->getValueObject(), limiter->expandStage.getParam (CompressorProcessor::ratioIndex)->getValueObject());
    EXPECT_EQ (limiter->getParam (11)->getValueObject(), limiter->gateStage.getParam (CompressorProcessor::attackIndex)->getValueObject());
    EXPECT_EQ (limiter->getParam (13)->getValueObject(), limiter->compressStage.getParam (CompressorProcessor::postGainIndex)->getValueObject());

    // the stages' own settings
    EXPECT_EQ (limiter->compressStage.getCompressorMode(), 0);
    EXPECT_EQ (limiter->expandStage.getCompressorMode(), 1);
    EXPECT_EQ (limiter->gateStage.getCompressorMode(), 2);
    EXPECT_NEAR (limiter->compressStage.getParam (CompressorProcessor::ratioIndex)->getValueInUnits(), 0.6f, 1.0e-6f);
    EXPECT_NEAR (limiter->compressStage.getParam (CompressorProcessor::kneeIndex)->getNormalisedValue(), 0.7f, 1.0e-6f);
    EXPECT_NEAR (limiter->compressStage.getParam (CompressorProcessor::releaseIndex)->getValueInUnits(), 70.0f, 1.0e-3f);
    EXPECT_EQ (limiter->compressStage.getParam (CompressorProcessor::autoReleaseIndex)->getValueInUnits(), 1.0f);
    EXPECT_TRUE (limiter->compressStage.isMemberEffect);
    EXPECT_FALSE (limiter->gateStage.loadDefaultPresetOnStart);
}

TEST_F (LimiterProcessorTest, QuietAndLoudSinesComeOutAtTheStagesLevels)
{
    struct Case
    {
        // RMS levels. A sine of amplitude 1 has -3.01 dB, so the cases expect the quiet sine 6.25
        // dB louder and the full-scale one 7.31 dB quieter.
        double inputDb, expectedDb;
    };

    for (const auto& c : { Case { -40.0, -33.75 }, Case { -3.01, -10.32 } })
    {
        LimiterProcessor limiter;
        DynamicsRig rig (limiter, 44100.0, 512);
        EXPECT_EQ (limiter.getLatencySamples(), 0);

        const auto out = rig.run (1.5, sineAt (44100.0, sineAmplitudeForRmsDb (c.inputDb)), true);
        // 22050 samples are the last 0.5 s, which leaves about the first second of the run for the
        // stages to settle.
        const auto start = out.getNumSamples() - 22050;

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (rmsDb (out, ch, start, out.getNumSamples()), c.expectedDb, 0.4) << c.inputDb;
    }
}

TEST_F (LimiterProcessorTest, SwitchedOffTheBlockPassesUntouched)
{
    LimiterProcessor limiter;
    limiter.enabledParam.setValueInUnits (0.0f);
    DynamicsRig rig (limiter, 44100.0, 512);
    const auto sine = sineAt (44100.0, 1.0);
    EXPECT_TRUE (isUnchanged (rig.run (0.2, sine), sine));
}
