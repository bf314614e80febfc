/*
 * Feeds the envelope blocks of ones, so that each output sample reads directly as the envelope's
 * level. The stage tests run whole blocks and then look at the public state. The stage-time test
 * instead sets state and level by hand and checks the time computed from them.
 */
#include "dsp/ADSR_Generator.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> ones (int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, samples);
    return b;
}

TEST (ADSR_Generator, RunsThroughItsStagesSampleBySample)
{
    ADSR_Generator env;
    env.prepare (1000.0); // one millisecond per sample
    env.setAttackTime (10.0);
    env.setDecayTime (10.0);
    env.setSustainLevel (0.5);
    env.setReleaseTime (20.0);

    env.noteOn (true);
    auto block = ones (40);
    env.applyToBuffer (block);

    // A straight attack over 10 ms, then the decay down to the sustain level.
    EXPECT_NEAR (block.getSample (0, 0), 0.1f, 1.0e-4f);
    // Sample i holds (i + 1) / 10 during the attack, so sample 4 is 0.5 and sample 9 reaches 1.
    // Reading channel 1 here shows that both channels get the same gain.
    EXPECT_NEAR (block.getSample (1, 4), 0.5f, 1.0e-4f);
    EXPECT_NEAR (block.getSample (0, 9), 1.0f, 1.0e-4f);
    // Six samples into the decay a straight line would be at 0.7. The wide tolerance accepts that
    // as well as a somewhat curved decay.
    EXPECT_NEAR (block.getSample (0, 15), 0.75f, 0.06f);
    EXPECT_NEAR (block.getSample (0, 39), 0.5f, 1.0e-4f);
    EXPECT_EQ (env.state, ADSR_Generator::sustain);
    EXPECT_TRUE (env.isActive());

    env.noteOff (true);
    // The stage changes in noteOff() itself, before another block is processed.
    EXPECT_EQ (env.state, ADSR_Generator::release);
    block = ones (40);
    env.applyToBuffer (block);
    EXPECT_LT (block.getSample (0, 0), 0.55f);
    // The release takes 20 samples, so the level must be exactly 0, not merely small, well before
    // the block ends.
    EXPECT_EQ (block.getSample (0, 39), 0.0f);
    EXPECT_EQ (env.state, ADSR_Generator::idle);
    EXPECT_FALSE (env.isActive());

    // Idle at level 0: the block goes silent.
    block = ones (8);
    env.applyToBuffer (block);
    EXPECT_EQ (block.getMagnitude (0, 8), 0.0f);
}

TEST (ADSR_Generator, WithoutDecayTheAttackGoesStraightToSustain)
{
    ADSR_Generator env;
    env.prepare (1000.0);
    env.setAttackTime (5.0);
    env.setSustainLevel (0.25);
    // The 5-sample attack ends inside the 10-sample block, which leaves room to see the level land
    // on 0.25.
    env.setDecayEnabled (false);
    env.noteOn (true);
    auto block = ones (10);
    env.applyToBuffer (block);
    EXPECT_EQ (env.state, ADSR_Generator::sustain);
    EXPECT_NEAR (block.getSample (0, 9), 0.25f, 1.0e-6f);
}

TEST (ADSR_Generator, FindsTheStageTimeOfTheCurrentLevel)
{
    ADSR_Generator env;
    env.prepare (44100.0);
    env.setAttackTime (200.0);
    env.setReleaseTime (100.0);

    // Leaving the attack at 0.5 enters a linear release at the first 1 % step below that level.
    env.state = ADSR_Generator::attack;
    env.level = 0.5;
    env.noteOff (true);
    // One percent of 100 ms is 1 ms: the release passes 0.50 at 50 and 0.49 at 51.
    EXPECT_NEAR (env.stageTime, 51.0, 1.0e-9);

    // Restarting the attack from 0.5 picks up where its curve passes that level.
    env.level = 0.5;
    // Here a step is 2 ms, and the first one above 0.5 is 51 %, hence 102. The start level stays
    // at 0.5, so the restart does not drop to 0.
    EXPECT_NEAR (env.noteOn (false), 102.0, 1.0e-9);
    EXPECT_EQ (env.startLevel, 0.5);

    env.level = 1.0;
    // Full level is the end of the attack, so its whole time is returned; sustain has no timed
    // curve and gives 0.
    EXPECT_EQ (env.findTimeForCurrentLevel(), 200.0);
    env.state = ADSR_Generator::sustain;
    EXPECT_EQ (env.findTimeForCurrentLevel(), 0.0);
}

TEST (ADSR_Generator, IgnoresRatesBelowOneAndDisabledEnvelopesLeaveAudioAlone)
{
    ADSR_Generator env;
    env.prepare (48000.0);
    // The refused rate must leave the earlier one in force.
    env.prepare (0.5);
    EXPECT_EQ (env.getSampleRate(), 48000.0);

    env.enabled = false;
    auto block = ones (16);
    env.applyToBuffer (block);
    EXPECT_EQ (block.getSample (1, 15), 1.0f);
    EXPECT_FALSE (env.isActive());
}
} // namespace
