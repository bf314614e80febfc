/*
 * Checks the envelope- and LFO-modulated filter effect, both in a slot of the effect rig and as a
 * processor on its own. Sines go in, and the level of the same frequency in the output tells how
 * much of the dry and filtered signal passed. Parameter changes reach the processor through
 * delivered notifications, so the tests call deliverParameterChanges before they read or render
 * what depends on them. The remaining tests cover the parameter list, the two follower modes and
 * loading.
 */
#include "effects/motion/madmod/MadModProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "support/EffectConformance.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

using namespace rivetta::test;

namespace
{
class MadModTest : public DataRootTest
{
protected:
    FakePlayHead head { 120.0, 0.0 };
};

// The level in dBFS of a sine of the given amplitude after 0.3 s through the slot.
double slotLevelDb (EffectSlotRig& rig, double hz, double amplitude)
{
    std::vector<float> out;
    const auto blocks = rig.blocksFor (0.8);
    for (int b = 0; b < blocks; ++b)
    {
        // The phase comes from the running sample index, so the sine continues across blocks
        // without a jump.
        auto& buffer = rig.run ([&] (int, juce::int64 i) { return (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rig.rate)); });
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + rig.block);
    }
    // Of the 0.8 s rendered, 0.5 s is left to measure after the start has settled.
    const auto skip = (int) (0.3 * rig.rate);
    return toDb (toneAmplitude (out.data() + skip, (int) out.size() - skip, hz, rig.rate));
}
} // namespace

TEST_F (MadModTest, ANewOneHasTwentyEntriesAndPassesItsInputInASlot)
{
    auto made = createInternalPlugin (MadModProcessor::id);
    ASSERT_NE (dynamic_cast<MadModProcessor*> (made.get()), nullptr);
    EXPECT_EQ (made->getName(), "MadMod");
    ASSERT_EQ (made->getNumParams(), 20);

    const char* names[] = { "Mix", "Track Mode", "Threshold", "Attack", "Decay", "Sustain", "Release", "Attack Slope",
                            "Release Slope", "Mix Mod", "Freq Mod", "Res Mod", "LFO F Mod", "LFO Amp Mod", "Freq",
                            "Res", "LFO Freq", "LFO %", "Warp", "Phase" };
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (made->getParam (i)->getName (100), names[i]) << i;
    // The parameter shown as "Freq" has the ID "Base": the displayed name and the ID are separate
    // and must not be matched to each other.
    EXPECT_EQ (made->getParam (MadModProcessor::baseIndex)->paramID, "Base");
    EXPECT_NEAR (made->getParam (MadModProcessor::mixModIndex)->getNormalisedValue(), 0.75f, 1.0e-6f);
    EXPECT_NEAR (made->getParam (MadModProcessor::resModIndex)->getNormalisedValue(), 0.5f, 1.0e-6f);
    EXPECT_EQ (made->enabledParam.getValueInUnits(), 0.0f);

    EffectSlotRig rig (MadModProcessor::id, 44100.0, 512);
    // The effect starts disabled, so an amplitude of 0.1 must come out as the same -20 dB.
    EXPECT_NEAR (slotLevelDb (rig, 5000.0, 0.1), -20.0, 0.01);
}

TEST_F (MadModTest, ModeSwitchesTheDecayAndHoldsDecayAndSustain)
{
    MadModProcessor m;
    auto* mode = m.getParam (MadModProcessor::modeIndex);
    EXPECT_FALSE (m.follower.envelope.decayEnabled);

    mode->setValueInUnits (1.0f);
    deliverParameterChanges();
    EXPECT_EQ (mode->getName (100), "Trigger Mode");
    EXPECT_TRUE (m.follower.envelope.decayEnabled);
    // In trigger mode decay and sustain count as held. Going back to track mode has to release the
    // decay again, or it would stay held for good.
    EXPECT_TRUE (m.getParam (MadModProcessor::decayIndex)->isHeldOrInGesture());
    EXPECT_TRUE (m.getParam (MadModProcessor::sustainIndex)->isHeldOrInGesture());

    mode->setValueInUnits (0.0f);
    deliverParameterChanges();
    EXPECT_EQ (mode->getName (100), "Track Mode");
    EXPECT_FALSE (m.follower.envelope.decayEnabled);
    EXPECT_FALSE (m.getParam (MadModProcessor::decayIndex)->isHeldOrInGesture());
}

TEST_F (MadModTest, ALoadedThresholdKeepsItsValueInsideItsRange)
{
    MadModProcessor saved;
    // Written through the value object, and well inside the range of -100 to -6 dB that the loaded
    // parameter must still have.
    saved.getParam (MadModProcessor::thresholdIndex)->getValueObject()->setValue (-30.0f);
    saved.getParam (MadModProcessor::freqModIndex)->setValueInUnits (-20.0f);

    MadModProcessor loaded;
    ASSERT_TRUE (loadStateInto (loaded, stateOf (saved)));
    auto* threshold = loaded.getParam (MadModProcessor::thresholdIndex);
    EXPECT_NEAR (threshold->getValueInUnits(), -30.0f, 1.0e-3f);
    EXPECT_EQ (threshold->getUnits(), "dB");
    EXPECT_EQ (threshold->getOuterRange().start, -100.0f);
    EXPECT_EQ (threshold->getOuterRange().end, -6.0f);
    EXPECT_NEAR (loaded.getParam (MadModProcessor::freqModIndex)->getValueInUnits(), -20.0f, 1.0e-3f);
    // The filter member stays fully wet after a load, since the effect blends dry and filtered
    // sound itself.
    EXPECT_EQ (loaded.filter.mixParam.getNormalisedValue(), 1.0f);
}

TEST_F (MadModTest, TheMixIsAppliedOnce)
{
    EffectSlotRig rig (MadModProcessor::id, 44100.0, 512);
    auto* m = rig.getEffect();
    m->enabledParam.setValueInUnits (1.0f);
    m->getParam (MadModProcessor::mixIndex)->setNormalisedValue (0.5f, false, 0.0);
    // With the modulation amounts and the LFO at zero, neither the mix nor the cutoff moves, and a
    // base of 20 keeps the cutoff far below the 5 kHz tone.
    m->getParam (MadModProcessor::mixModIndex)->setValueInUnits (0.0f);
    m->getParam (MadModProcessor::freqModIndex)->setValueInUnits (0.0f);
    m->getParam (MadModProcessor::lfoAmpIndex)->setValueInUnits (0.0f);
    m->getParam (MadModProcessor::baseIndex)->setValueInUnits (20.0f);
    deliverParameterChanges();

    // half the dry sine and nothing of the low-passed one; a second mix would give -22.50
    EXPECT_NEAR (slotLevelDb (rig, 5000.0, 0.1), -26.02, 0.2);
}

TEST_F (MadModTest, TheEnvelopeMovesTheCutoff)
{
    const auto levelThrough = [this] (float freqMod) {
        // A new processor for each call, so no envelope or filter state carries over from one
        // amount to the other.
        MadModProcessor m;
        m.enabledParam.setValueInUnits (1.0f);
        m.getParam (MadModProcessor::sustainIndex)->setValueInUnits (100.0f);
        m.getParam (MadModProcessor::freqModIndex)->setValueInUnits (freqMod);
        m.getParam (MadModProcessor::baseIndex)->setValueInUnits (200.0f);
        m.getParam (MadModProcessor::lfoAmpIndex)->setValueInUnits (0.0f);
        m.getParam (MadModProcessor::resIndex)->setValueInUnits (1.0f);
        deliverParameterChanges();
        prepareEffect (m, head, 44100.0, 512);

        // 0.5 s for the envelope and the 1024-sample glide, then 0.5 s measured
        const auto out = runSine (m, 4125.7, 44100.0, 44100);
        const auto level = toDb (toneAmplitude (out.data() + 22050, 22050, 4125.7, 44100.0) / 0.5);
        // With a sustain of 100 the envelope must have reached its full 1, so the whole modulation
        // amount applies to the level just measured.
        EXPECT_NEAR (m.getEnvelope(), 1.0f, 1.0e-6f);
        return level;
    };

    // At its cutoff a low pass has a gain equal to its Q, and 20 * log10 (0.8642) is -1.27 dB: the
    // envelope has lifted the cutoff from 200 exactly to the tone. Without modulation the tone
    // lies some 20 times above the cutoff and nearly vanishes.
    EXPECT_NEAR (levelThrough (50.0f), -1.27, 0.15); // the low pass's Q of 0.8642 at its cutoff
    EXPECT_LT (levelThrough (0.0f), -40.0);
}
