/*
 * Checks a sixteen-step sequence in which every step has its own chance of firing. Chances are set
 * or restored from a value tree, each trigger query draws against the chance of its step, and the
 * last step that fired is remembered until another one fires. Chances of 0 and 1 must be certain
 * over many draws, while values between are tested by their frequency.
 */
#include "dsp/ChanceSequence.h"

#include <gtest/gtest.h>

TEST (ChanceSequence, FreshSequenceNeverFires)
{
    ChanceSequence sequence;
    EXPECT_EQ (sequence.getNumSteps(), 16);
    EXPECT_EQ (sequence.getLastFiredStep(), -1);

    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE (sequence.shouldTrigger (i % 16));
    EXPECT_EQ (sequence.getLastFiredStep(), -1);
}

TEST (ChanceSequence, ChanceOneAlwaysFiresAndZeroNever)
{
    ChanceSequence sequence;
    for (int step = 0; step < 16; step += 2)
        sequence.setChance (step, 1.0f);

    for (int i = 0; i < 20000; ++i)
    {
        const auto step = i % 16;
        ASSERT_EQ (sequence.shouldTrigger (step), step % 2 == 0) << step;
    }
    // The loop ends on step 15, which has no chance and so leaves the last fired step at 14.
    EXPECT_EQ (sequence.getLastFiredStep(), 14);
}

TEST (ChanceSequence, StepsOutsideTheBarNeverFireAndKeepTheLastFired)
{
    ChanceSequence sequence;
    for (int step = 0; step < 16; ++step)
        sequence.setChance (step, 1.0f);
    // Setting a chance outside 0 to 15 must have no effect, as the loop below confirms by reading
    // 0 there.
    sequence.setChance (16, 1.0f);
    sequence.setChance (-1, 1.0f);

    ASSERT_TRUE (sequence.shouldTrigger (5));
    for (const int step : { -1, 16, 17, -100 })
    {
        EXPECT_FALSE (sequence.shouldTrigger (step));
        EXPECT_EQ (sequence.getLastFiredStep(), 5);
        EXPECT_EQ (sequence.getChance (step), 0.0f);
    }
}

TEST (ChanceSequence, HalfChanceFiresAboutHalfTheTime)
{
    ChanceSequence sequence;
    sequence.setChance (3, 0.5f);

    int fired = 0;
    constexpr int trials = 20000;
    for (int i = 0; i < trials; ++i)
        fired += sequence.shouldTrigger (3) ? 1 : 0;

    // For 20000 fair draws the standard deviation of the share is about 0.0035, so a limit of 0.03
    // practically never fails by chance.
    EXPECT_NEAR ((double) fired / trials, 0.5, 0.03);
}

TEST (ChanceSequence, SavesAllStepsAndRestoresMissingOnesAsZero)
{
    ChanceSequence source;
    for (int step = 0; step < 16; ++step)
        source.setChance (step, (float) step / 16.0f);

    juce::ValueTree saved ("extra");
    source.saveState (saved);
    EXPECT_EQ (saved.getNumProperties(), 16);
    // Sixteenths are exact in both float and double, so saving and restoring must not change them
    // at all.
    for (int step = 0; step < 16; ++step)
        EXPECT_DOUBLE_EQ ((double) saved.getProperty ("prob" + juce::String (step)), step / 16.0);

    ChanceSequence restored;
    restored.restoreState (saved);
    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (restored.getChance (step), (float) step / 16.0f);

    juce::ValueTree onlyThree ("extra");
    onlyThree.setProperty ("prob3", 0.7, nullptr);
    // Restored over the values from before: steps without a property must be set to 0, not keep
    // their old chance.
    restored.restoreState (onlyThree);
    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (restored.getChance (step), step == 3 ? 0.7f : 0.0f) << step;
}

TEST (ChanceSequence, BrokenStoredValuesAreLimited)
{
    juce::ValueTree tree ("extra");
    tree.setProperty ("prob0", 5.0, nullptr);
    tree.setProperty ("prob1", -1.0, nullptr);
    tree.setProperty ("prob2", "nonsense", nullptr);
    tree.setProperty ("prob4", std::numeric_limits<double>::quiet_NaN(), nullptr);

    ChanceSequence sequence;
    // Values above 1 become 1; negative numbers, text and NaN become 0.
    sequence.restoreState (tree);
    EXPECT_EQ (sequence.getChance (0), 1.0f);
    EXPECT_EQ (sequence.getChance (1), 0.0f);
    EXPECT_EQ (sequence.getChance (2), 0.0f);
    EXPECT_EQ (sequence.getChance (4), 0.0f);
}
