/*
 * Checks an envelope generator that moves through attack, decay, sustain and release and back to
 * idle, driven by noteOn and noteOff. It can be advanced in two ways: applyToBuffer multiplies
 * audio by the level sample by sample, while advance moves on by a whole block and returns the
 * level reached. Both work on the same state, level and stage time, which the tests read and
 * sometimes set directly. Buffers of ones make each output sample equal to the gain, and a rate of
 * 1000 Hz makes one sample equal to one millisecond. Further tests cover tempo-based times, saved
 * state, the curve tables and freedom from allocation.
 */
#include "effects/motion/envelope/ADSR_Generator.h"

#include "framework/EngineContext.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
// Filled with 1.0, so after applyToBuffer each sample is the envelope's gain at that moment.
juce::AudioBuffer<float> ones (int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, samples);
    return b;
}

void setParam (ADSR_Generator& env, int index, float valueInUnits)
{
    env.getParam (index)->setValueInUnits (valueInUnits);
}

// An envelope at the given rate with the three stage times in ms, the sustain in dB and straight slopes.
void setUp (ADSR_Generator& env, double rate, float attack, float decay, float sustainDb, float release)
{
    setParam (env, ADSR_Generator::attackIndex, attack);
    setParam (env, ADSR_Generator::decayIndex, decay);
    setParam (env, ADSR_Generator::sustainIndex, sustainDb);
    setParam (env, ADSR_Generator::releaseIndex, release);
    for (const auto slope : { ADSR_Generator::attackSlopeIndex, ADSR_Generator::decaySlopeIndex, ADSR_Generator::releaseSlopeIndex })
        setParam (env, slope, 0.0f);
    env.prepare (rate);
}
} // namespace

TEST (ADSR_Generator, ANewOneHasTheTableParametersAndStageTimes)
{
    ADSR_Generator env;
    const char* names[] = { "Attack", "Decay", "Sustain", "Release", "Attack Slope", "Decay Slope", "Release Slope" };
    const float values[] = { 0.1f, 0.2f, 0.0f, 50.0f, 0.0f, 0.0f, 0.0f };
    const char* units[] = { "ms", "ms", "dB", "ms", "%", "%", "%" };

    for (int i = 0; i < ADSR_Generator::numParams; ++i)
    {
        EXPECT_EQ (env.getParam (i)->getName (100), names[i]) << i;
        EXPECT_NEAR (env.getParam (i)->getValueInUnits(), values[i], 1.0e-4f) << i;
        EXPECT_EQ (env.getParam (i)->getUnits(), units[i]) << i;
    }

    // 0 dB is the top of the sustain range, so its normalised default is 1.0. getSustainLevel
    // gives a linear gain, which is also 1.0 there.
    EXPECT_FLOAT_EQ (env.getParam (ADSR_Generator::sustainIndex)->getDefaultValue(), 1.0f);
    EXPECT_NEAR (env.getAttackTime(), 0.1, 1.0e-6);
    EXPECT_NEAR (env.getDecayTime(), 0.2, 1.0e-6);
    EXPECT_NEAR (env.getReleaseTime(), 50.0, 1.0e-4);
    EXPECT_EQ (env.getSustainLevel(), 1.0);
    // An index one past the last parameter is answered with null, so callers may probe the range.
    EXPECT_EQ (env.getParam (ADSR_Generator::numParams), nullptr);
}

TEST (ADSR_Generator, ALinearAttackReachesHalfWayAtHalfItsTimeAtEveryRate)
{
    // Each sample count is 50 ms at its rate, half of the 100 ms attack: 0.05 x 44100 = 2205.
    for (const auto& [rate, sample] : { std::pair { 44100.0, 2205 }, { 48000.0, 2400 }, { 96000.0, 4800 } })
    {
        ADSR_Generator env;
        setUp (env, rate, 100.0f, 100.0f, 0.0f, 100.0f);
        env.noteOn (true);
        auto block = ones (sample * 2);
        env.applyToBuffer (block);

        // the sample that ends 50 ms
        EXPECT_NEAR (block.getSample (0, sample - 1), 0.5f, 1.0e-4f) << rate;
        // The other channel must follow the same curve. 2205 is odd, so the quarter point falls
        // between samples: 1102 / 4410 = 0.2499, hence the wider tolerance.
        EXPECT_NEAR (block.getSample (1, sample / 2 - 1), 0.25f, 1.0e-3f) << rate;
        EXPECT_GT (env.meterLevel, 0.4f);
    }
}

TEST (ADSR_Generator, TheAttackSlopeBendsTheCurve)
{
    // -100 % gives 2c - c^2 (fast at first), +100 % gives c^2
    for (const auto& [slope, expected] : { std::pair { -100.0f, 0.75f }, { 100.0f, 0.25f }, { 0.0f, 0.5f } })
    {
        ADSR_Generator env;
        setUp (env, 44100.0, 100.0f, 100.0f, 0.0f, 100.0f);
        // Set after setUp, which puts all three slopes back to 0.
        setParam (env, ADSR_Generator::attackSlopeIndex, slope);
        env.noteOn (true);
        auto block = ones (2205);
        env.applyToBuffer (block);
        EXPECT_NEAR (block.getSample (0, 2204), expected, 1.0e-4f) << slope;
    }
}

TEST (ADSR_Generator, RunsThroughDecaySustainAndReleaseSampleBySample)
{
    ADSR_Generator env;
    // The attack takes samples 0 to 9 and the decay the next ten. -6.0206 dB is a gain of 0.5, so
    // the level rests there from about sample 20.
    setUp (env, 1000.0, 10.0f, 10.0f, -6.0206f, 20.0f); // one millisecond per sample

    env.noteOn (true);
    auto block = ones (40);
    env.applyToBuffer (block);

    // A sample carries the level at the end of its millisecond, so the first is already 0.1 and
    // the ninth 0.9.
    EXPECT_NEAR (block.getSample (0, 0), 0.1f, 1.0e-4f);
    EXPECT_NEAR (block.getSample (0, 8), 0.9f, 1.0e-4f);
    EXPECT_NEAR (block.getSample (0, 39), 0.5f, 1.0e-3f);
    EXPECT_EQ (env.state, ADSR_Generator::sustain);
    EXPECT_TRUE (env.isActive());

    env.noteOff (true);
    EXPECT_EQ (env.state, ADSR_Generator::release);
    block = ones (40);
    env.applyToBuffer (block);
    // The release starts from the sustain level of 0.5 and not from 1.0; the first sample would
    // otherwise be near 0.95.
    EXPECT_LT (block.getSample (0, 0), 0.55f);
    // The 20 ms release is over half way through this block, so the rest is exact silence and the
    // state falls back to idle by itself.
    EXPECT_EQ (block.getSample (0, 39), 0.0f);
    EXPECT_EQ (env.state, ADSR_Generator::idle);
    EXPECT_FALSE (env.isActive());

    // idle at level 0: the buffer is cleared
    block = ones (8);
    env.applyToBuffer (block);
    EXPECT_EQ (block.getMagnitude (0, 8), 0.0f);
    EXPECT_EQ (block.getMagnitude (1, 0, 8), 0.0f);
}

TEST (ADSR_Generator, ANoteOffHalfWayUpALinearAttackEntersTheReleaseAt51ms)
{
    ADSR_Generator env;
    setUp (env, 44100.0, 200.0f, 100.0f, 0.0f, 100.0f);
    // State and level are set directly, which puts the envelope exactly half way without running
    // any blocks.
    env.state = ADSR_Generator::attack;
    env.level = 0.5;
    env.noteOff (true);
    // The entry point is found on the release curve by level, at 0.51 of the stage: 0.51 x 100 ms
    // = 51 ms, a hundredth past the exact half. Starting at time 0 instead would make the level
    // jump up to the top of the curve.
    EXPECT_NEAR (env.stageTime, 51.0, 1.0e-4);
    EXPECT_EQ (env.startLevel, 0.5);

    // restarting the attack from 0.5 picks up where its curve passes that level
    env.level = 0.5;
    // The same search on the attack curve: 0.51 x 200 ms = 102 ms, which noteOn returns.
    EXPECT_NEAR (env.noteOn (false), 102.0, 1.0e-4);
    env.level = 1.0;
    // At full level the attack has nothing left, so the answer is its whole length. Sustain has no
    // curve to search and gives 0.
    EXPECT_EQ (env.findTimeForCurrentLevel(), env.getAttackTime());
    env.state = ADSR_Generator::sustain;
    EXPECT_EQ (env.findTimeForCurrentLevel(), 0.0);
}

TEST (ADSR_Generator, AnAttackInMeasuresFollowsTheSharedTempo)
{
    auto context = EngineContext::getShared();
    // The tempo lives in a context shared with other users, so the test sets it before relying on
    // it and puts 120 back at the end.
    context->playHead.setBpm (120.0f);

    ADSR_Generator env;
    auto& attack = *env.getParam (ADSR_Generator::attackIndex);
    auto block = ones (16);
    // a block first, so the units in "ms" are the ones the block road last saw
    env.applyToBuffer (block);
    attack.setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);
    attack.setBeatQuantisation (5);
    ASSERT_EQ (attack.getUnits(), "meas");
    attack.getValueObject()->setValue (0.25f);
    // At 120 bpm a measure of four beats lasts 2 s, and a quarter of it is 500 ms. Halving the
    // tempo below doubles this to 1000 ms.
    EXPECT_NEAR (env.getAttackTime(), 500.0, 1.0e-6);

    // the per-sample path takes the tempo again every block
    context->playHead.setBpm (60.0f);
    block = ones (16);
    // The stage time follows the new tempo only once a block has run, so this call has to come
    // before the next reading.
    env.applyToBuffer (block);
    EXPECT_NEAR (env.getAttackTime(), 1000.0, 1.0e-6);
    context->playHead.setBpm (120.0f);
}

TEST (ADSR_Generator, AdvanceEndsStagesByElapsedTime)
{
    // without decay, the end of the attack goes straight to the sustain level
    {
        ADSR_Generator env;
        setUp (env, 1000.0, 10.0f, 10.0f, -6.0206f, 20.0f);
        env.setDecayEnabled (false);
        env.noteOn (true);
        EXPECT_NEAR (env.advance (5), 0.5f, 1.0e-4f);
        // The sustain level of 0.5 equals the half-way level of the attack, so the number alone
        // would not show that the stage ended; the state check does.
        EXPECT_NEAR (env.advance (5), 0.5f, 1.0e-3f);
        EXPECT_EQ (env.state, ADSR_Generator::sustain);
    }

    // a block crossing the end of the attack carries what is left into the decay
    {
        ADSR_Generator env;
        setUp (env, 1000.0, 10.0f, 10.0f, -80.0f, 20.0f);
        env.noteOn (true);
        EXPECT_NEAR (env.advance (8), 0.8f, 1.0e-4f);
        // 8 + 5 = 13 ms passes the 10 ms attack by 3 ms. Those 3 ms count towards the decay,
        // giving 1 - 0.3 = 0.7; dropping them would leave the level at 1.0 and make timing depend
        // on block size.
        EXPECT_NEAR (env.advance (5), 0.7f, 1.0e-3f); // 3 ms into a 10 ms linear decay towards ~0
        EXPECT_EQ (env.state, ADSR_Generator::decay);
        EXPECT_NEAR (env.stageTime, 3.0, 1.0e-9);

        env.noteOff (true);
        EXPECT_EQ (env.state, ADSR_Generator::release);
        // 25 ms is more than the whole 20 ms release, so one call must end it at exactly 0,
        // whatever level it entered from.
        env.advance (25);
        EXPECT_EQ (env.state, ADSR_Generator::idle);
        EXPECT_EQ (env.getLevel(), 0.0f);
        EXPECT_FALSE (env.isActive());
    }
}

TEST (ADSR_Generator, SavesTheFourTimesAndLevelsAndPutsTheTimeRangesBack)
{
    ADSR_Generator saved;
    setParam (saved, ADSR_Generator::attackIndex, 250.0f);
    setParam (saved, ADSR_Generator::releaseIndex, 700.0f);
    setParam (saved, ADSR_Generator::attackSlopeIndex, 40.0f);
    juce::ValueTree tree ("envelope");
    saved.saveState (tree);

    // One child each for attack, decay, sustain and release. The slopes are looked up under two
    // spellings so that neither can slip in unnoticed.
    EXPECT_EQ (tree.getNumChildren(), 4);
    EXPECT_FALSE (tree.getChildWithName ("Attack_Slope").isValid());
    EXPECT_FALSE (tree.getChildWithName ("AttackSlope").isValid());

    ADSR_Generator loaded;
    loaded.loadState (tree);
    EXPECT_NEAR (loaded.getParam (ADSR_Generator::attackIndex)->getValueInUnits(), 250.0f, 1.0e-3f);
    EXPECT_NEAR (loaded.getParam (ADSR_Generator::releaseIndex)->getValueInUnits(), 700.0f, 1.0e-3f);
    EXPECT_EQ (loaded.getParam (ADSR_Generator::attackSlopeIndex)->getValueInUnits(), 0.0f) << "slopes are not saved";

    // a release range saved as 1..5000 comes back as 1..6000; the others start at 0.1
    const auto release = loaded.getParam (ADSR_Generator::releaseIndex)->getCurrentRange();
    // The range is widened on loading while the value keeps its units: 700 ms still reads 700 ms,
    // although its normalised position has changed.
    EXPECT_EQ (release.start, 1.0f);
    EXPECT_EQ (release.end, 6000.0f);
    EXPECT_EQ (loaded.getParam (ADSR_Generator::decayIndex)->getCurrentRange().start, 0.1f);
    EXPECT_EQ (loaded.getParam (ADSR_Generator::decayIndex)->getOuterRange().end, 6000.0f);
}

TEST (ADSR_Generator, CurveTablesReturnOneAtTheirEndAndNeverAllocateWhenResized)
{
    MidiParam slope ("Slope", { -100.0f, 100.0f });
    BezierCacher curve (slope, false);
    curve.setLength (10.0f);
    // A length of 10 needs entries for 0 to 10 inclusive, which makes 11.
    EXPECT_EQ (curve.getNumEntries(), 11);
    EXPECT_NEAR (curve.getValue (5.0f), 0.5f, 1.0e-6f);
    // Between entries the value is interpolated: 8.5 lies midway between 0.8 and 0.9.
    EXPECT_NEAR (curve.getValue (8.5f), 0.85f, 1.0e-6f);
    // Past the next-to-last entry the table answers exactly 1.0 without interpolating, so 9.01
    // gives 1.0 and not 0.901. Positions beyond the end, such as 50, give the same.
    for (const auto x : { 9.01f, 9.5f, 10.0f, 50.0f })
        EXPECT_EQ (curve.getValue (x), 1.0f) << x;

    // Counting starts after construction, so the table may take its memory there but must manage
    // both a large growth and a shrink without asking for more.
    const rivetta::test::AllocationCounter::ScopedCount counter;
    curve.setLength (10000.0f);
    curve.setLength (3.0f);
    EXPECT_EQ (counter.count(), 0);
}

TEST (ADSR_Generator, IgnoresRatesBelowOneAndADisabledEnvelopeLeavesAudioAlone)
{
    ADSR_Generator env;
    env.prepare (48000.0);
    // Neither a rate below 1 nor NaN replaces the 48000 already held.
    env.prepare (0.5);
    env.prepare (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (env.getSampleRate(), 48000.0);

    env.enabled = false;
    auto block = ones (16);
    env.applyToBuffer (block);
    // Disabled means a gain of 1. An enabled but idle envelope would have cleared this buffer
    // instead.
    EXPECT_EQ (block.getSample (1, 15), 1.0f);
    EXPECT_FALSE (env.isActive());
}

TEST (ADSR_Generator, BothPathsRunWithoutAllocatingWhileTheAttackMoves)
{
    ADSR_Generator env;
    setUp (env, 44100.0, 100.0f, 50.0f, -6.0f, 80.0f);
    setParam (env, ADSR_Generator::attackSlopeIndex, -50.0f);
    env.noteOn (true);
    auto block = ones (512);
    // One block before counting starts, so anything set up on first use is not held against the
    // loop.
    env.applyToBuffer (block);

    const rivetta::test::AllocationCounter::ScopedCount counter;
    for (int b = 0; b < 64; ++b)
    {
        // The attack jumps between 10 and 550 ms from block to block, so its curve table has to
        // change length while the envelope runs.
        env.getParam (ADSR_Generator::attackIndex)->setValueInUnits (10.0f + 90.0f * (float) (b % 7));
        if (b % 16 == 0)
            env.noteOn (true);
        if (b % 16 == 10)
            env.noteOff (true);
        // Refilled in place, because ones() would allocate a new buffer and spoil the count.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, 512);
        env.applyToBuffer (block);
        env.advance (512);
    }
    EXPECT_EQ (counter.count(), 0);
    EXPECT_TRUE (std::isfinite (env.getLevel()));
}
