/*
 * Checks a follower that measures the RMS level of each block, compares it with a threshold and
 * steers an ADSR envelope, while the audio itself passes unchanged. A level above the threshold
 * starts the attack, one below it starts the release, and equality leaves the state alone. The
 * envelope's value goes to both entries of output, and each block also leaves one level and one
 * envelope value in two fifos for a graph. The tests feed constant blocks of 512 samples, 11.61 ms
 * at 44.1 kHz, and work out the envelope from the elapsed time.
 */
#include "effects/motion/envfollower/EnvFollowerProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

using namespace rivetta::test;

namespace
{
class EnvFollowerTest : public DataRootTest
{
protected:
    // Sustain 100 %, attack 100 ms, release 50 ms, straight slopes, threshold -40 dB, 512 at 44.1 kHz.
    void setUpFollower()
    {
        f.getParam (EnvFollowerProcessor::sustainIndex)->setValueInUnits (100.0f);
        f.getParam (EnvFollowerProcessor::attackIndex)->setValueInUnits (100.0f);
        f.getParam (EnvFollowerProcessor::releaseIndex)->setValueInUnits (50.0f);
        f.getParam (EnvFollowerProcessor::attackSlopeIndex)->setValueInUnits (0.0f);
        f.getParam (EnvFollowerProcessor::releaseSlopeIndex)->setValueInUnits (0.0f);
        f.getParam (EnvFollowerProcessor::thresholdIndex)->getValueObject()->setValue (-40.0f);
        prepareEffect (f, head, 44100.0, 512);
    }

    // One block of a constant level (0.1 is -20 dB RMS); answers whether the audio came out unchanged.
    bool run (float value)
    {
        juce::AudioBuffer<float> b (2, 512);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (b.getWritePointer (c), value, 512);
        juce::MidiBuffer midi;
        f.processBlock (b, midi);
        // The comparisons are exact on purpose: the follower may only listen, so even a tiny gain
        // error counts as a change.
        return b.getMagnitude (0, 512) == std::abs (value) && b.getSample (1, 511) == value;
    }

    // Declared before the follower, so it is destroyed after it and the follower never outlives
    // its play head.
    FakePlayHead head { 120.0, 0.0 };
    EnvFollowerProcessor f;
};
} // namespace

TEST_F (EnvFollowerTest, ANewOneIsAnIdleFollowerWithEightEntries)
{
    auto made = createInternalPlugin (EnvFollowerProcessor::id);
    ASSERT_NE (dynamic_cast<EnvFollowerProcessor*> (made.get()), nullptr);
    EXPECT_EQ (made->getName(), "Envelope Follower");
    // A new follower starts switched off.
    EXPECT_EQ (made->enabledParam.getValueInUnits(), 0.0f);

    const char* names[] = { "Mode", "Threshold", "Attack", "Decay", "Sustain", "Release", "Attack Slope", "Release Slope" };
    ASSERT_EQ (made->getNumParams(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (made->getParam (i)->getName (100), names[i]) << i;

    EXPECT_EQ (made->getParam (EnvFollowerProcessor::sustainIndex)->getUnits(), "%");
    EXPECT_EQ (made->getParam (EnvFollowerProcessor::sustainIndex)->getValueInUnits(), 0.0f);
    EXPECT_NEAR (made->getParam (EnvFollowerProcessor::thresholdIndex)->getValueInUnits(), -40.0f, 1.0e-3f);
    EXPECT_EQ (made->getParam (EnvFollowerProcessor::modeIndex)->getLearnButtonMode(), 1);
    EXPECT_TRUE (dynamic_cast<EnvFollowerProcessor&> (*made).envelope.decayEnabled);
}

TEST_F (EnvFollowerTest, LoudBlocksAttackOnceAndASilentBlockReleasesFromTheLevelReached)
{
    setUpFollower();

    EXPECT_TRUE (run (0.1f));
    // 11.61 ms of a 100 ms straight attack gives 0.1161.
    EXPECT_NEAR (f.output[0], 0.1161f, 1.0e-3f);
    EXPECT_EQ (f.output[1], f.output[0]);

    // Four blocks in all make 46.44 ms, or 0.4644. A restart on the louder middle block would
    // leave the envelope short of that.
    for (int b = 0; b < 3; ++b)
        EXPECT_TRUE (run (b == 1 ? 0.3f : 0.1f)); // a louder block does not restart the attack
    EXPECT_NEAR (f.output[0], 0.4644f, 1.0e-3f);

    // Silence is reported as -100 dB, a finite floor in place of the minus infinity that a
    // logarithm of 0 would give.
    EXPECT_TRUE (run (0.0f));
    EXPECT_TRUE (f.envelope.isReleasing());
    EXPECT_EQ (f.getLastLevelDb(), -100.0f);
    // Falling straight over 50 ms, the release passes 0.4644 at 26.8 ms and is entered at 27.
    // After one block it stands at 38.61 ms: 1 - 38.61 / 50 = 0.2278.
    EXPECT_NEAR (f.output[0], 0.2278f, 1.0e-3f); // entered at 27 ms, 11.6 ms on

    // each block left one level and one envelope value for the graph
    float levels[8] {}, envelopes[8] {};
    // Eight are asked for and five come back, one for each of the five blocks run, oldest first.
    ASSERT_EQ (f.levelFifo.read (levels, 8), 5);
    ASSERT_EQ (f.envelopeFifo.read (envelopes, 8), 5);
    EXPECT_NEAR (levels[0], -20.0f, 1.0e-3f);
    EXPECT_EQ (levels[4], -100.0f);
    EXPECT_NEAR (envelopes[0], 0.1161f, 1.0e-3f);
    EXPECT_NEAR (envelopes[4], 0.2278f, 1.0e-3f);
}

TEST_F (EnvFollowerTest, ALevelEqualToTheThresholdChangesNothing)
{
    setUpFollower();
    run (0.1f);
    // The level is taken from the follower itself and not written as -20, because rounding in the
    // RMS and the logarithm could miss exact equality.
    const auto measured = f.getLastLevelDb();

    // idle stays idle
    EnvFollowerProcessor quiet;
    // The second follower has never run, so any movement from idle could only come from treating
    // an equal level as above the threshold.
    quiet.getParam (EnvFollowerProcessor::thresholdIndex)->getValueObject()->setValue (measured);
    prepareEffect (quiet, head, 44100.0, 512);
    juce::AudioBuffer<float> b (2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), 0.1f, 512);
    juce::MidiBuffer midi;
    quiet.processBlock (b, midi);
    EXPECT_EQ (quiet.output[0], 0.0f);
    EXPECT_FALSE (quiet.envelope.isActive());

    // a running attack keeps running
    f.getParam (EnvFollowerProcessor::thresholdIndex)->getValueObject()->setValue (measured);
    run (0.1f);
    EXPECT_EQ (f.envelope.state, ADSR_Generator::attack);
    // Two blocks of attack: 2 x 11.61 ms gives 0.2322. Had equality counted as below, the envelope
    // would now be releasing.
    EXPECT_NEAR (f.output[0], 0.2322f, 1.0e-3f);
}
