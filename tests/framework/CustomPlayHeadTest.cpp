/*
 * Checks a play head that either runs by itself, moved one block at a time by advance, or mirrors
 * a host through copyPositionFrom. It covers what a fresh head reports, how tempo and rate turn
 * samples into quarter notes, and which values survive when the host leaves them out. The last
 * test ties both ways together by asking where the next block will start.
 */
#include "framework/CustomPlayHead.h"
#include "support/AllocationCounter.h"
#include "support/FakePlayHead.h"
#include <gtest/gtest.h>

namespace
{
using FakeHost = rivetta::test::FakePlayHead;

// Sets the position by way of a host copy, in 4/4 so that the beats in the table below are counted
// in fours.
void setPpq (CustomPlayHead& head, double ppq)
{
    FakeHost host;
    host.info.setPpqPosition (ppq);
    host.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    head.copyPositionFrom (&host);
}
} // namespace

TEST (CustomPlayHead, FreshDefaults)
{
    CustomPlayHead head;
    const auto pos = *head.getPosition();
    EXPECT_EQ (head.getBpm(), 120.0);
    EXPECT_EQ (head.getTimeSigNumerator(), 4);
    EXPECT_EQ (pos.getTimeSignature()->denominator, 4);
    EXPECT_EQ (head.getPpqPosition(), 0.0);
    EXPECT_EQ (head.getBeatInBar(), 1);
    EXPECT_TRUE (pos.getIsPlaying());
    EXPECT_FALSE (pos.getIsRecording());
    EXPECT_EQ (pos.getFrameRate()->getBaseRate(), 30);
    EXPECT_FALSE (pos.getTimeInSamples().hasValue());
    EXPECT_FALSE (pos.getTimeInSeconds().hasValue());
}

TEST (CustomPlayHead, AdvanceMovesOneBlock)
{
    CustomPlayHead head;
    head.advance (512, 44100.0f);
    const auto pos = *head.getPosition();
    // Repeats the arithmetic in float and in this order, because the result is compared as an
    // exact double. In round terms it is 2 quarter notes a second * 512 / 44100 = 0.02322.
    const float increment = 512.0f * (120.0f * 0.016666668f * (1.0f / 44100.0f));
    EXPECT_DOUBLE_EQ (head.getPpqPosition(), (double) increment);
    EXPECT_NEAR (head.getPpqPosition(), 0.023220, 1.0e-6);
    EXPECT_EQ (*pos.getTimeInSamples(), 512);
    EXPECT_DOUBLE_EQ (*pos.getTimeInSeconds(), 512.0 / 44100.0);
    EXPECT_EQ (head.getBpm(), 120.0);
}

TEST (CustomPlayHead, SampleTimeStaysExactOverLongRuns)
{
    CustomPlayHead head;
    for (int i = 0; i < 40000; ++i)
        head.advance (513, 44100.0f);
    // 40000 * 513 = 20520000 lies beyond 2^24 = 16777216, where a float can no longer count single
    // samples, so a float total would drift.
    EXPECT_EQ (*head.getPosition()->getTimeInSamples(), 20520000);
    EXPECT_DOUBLE_EQ (*head.getPosition()->getTimeInSeconds(), 20520000.0 / 44100.0);
}

TEST (CustomPlayHead, ZeroRateHoldsThePosition)
{
    CustomPlayHead head;
    // Dividing by a rate of zero would give an infinite step and ruin the position for good.
    head.advance (512, 0.0f);
    EXPECT_EQ (head.getPpqPosition(), 0.0);
    EXPECT_TRUE (std::isfinite (head.getPpqPosition()));
}

TEST (CustomPlayHead, BeatInBarTable)
{
    // The beat is the whole part of the position, modulo the numerator, plus one: 7.0 gives 7 % 4
    // + 1 = 4. Before zero the result leaves the range 1 to 4: -1.5 is cut to -1, the remainder
    // stays -1, and the beat is 0.
    const std::pair<double, int> cases[] = { { 4.9, 1 }, { 3.99, 4 }, { -1.5, 0 }, { 0.0, 1 }, { 7.0, 4 } };
    for (const auto& [ppq, beat] : cases)
    {
        CustomPlayHead head;
        setPpq (head, ppq);
        EXPECT_EQ (head.getBeatInBar(), beat) << ppq;
    }
}

TEST (CustomPlayHead, CopyKeepsWhatTheHostLacks)
{
    CustomPlayHead head;
    head.setBpm (97.0f);
    head.advance (44100, 44100.0f);
    const auto ppqBefore = head.getPpqPosition(); // "previous ppq" is the position before the last block
    head.advance (512, 44100.0f);

    // This host reports neither tempo, position, time signature nor times, only its flags.
    FakeHost host;
    host.info.setIsPlaying (false);
    host.info.setIsLooping (true);
    head.copyPositionFrom (&host);

    const auto pos = *head.getPosition();
    EXPECT_EQ (head.getBpm(), 97.0);
    EXPECT_TRUE (pos.getBpm().hasValue());
    // With no position from the host, the head goes back to the start of the last block, here one
    // second at 97 bpm, or about 1.617 quarter notes.
    EXPECT_DOUBLE_EQ (head.getPpqPosition(), ppqBefore);
    // Frame rate and times are not kept: what the host does not give becomes empty, while tempo
    // and time signature hold their old values.
    EXPECT_FALSE (pos.getFrameRate().hasValue());
    EXPECT_FALSE (pos.getTimeInSeconds().hasValue());
    EXPECT_FALSE (pos.getTimeInSamples().hasValue());
    EXPECT_EQ (*pos.getPpqPositionOfLastBarStart(), 0.0);
    EXPECT_EQ (head.getTimeSigNumerator(), 4);
    EXPECT_FALSE (pos.getIsPlaying());
    EXPECT_TRUE (pos.getIsLooping());

    host.info.setBpm (140.0);
    host.info.setPpqPosition (8.5);
    host.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    host.info.setTimeInSamples (1000);
    head.copyPositionFrom (&host);
    EXPECT_EQ (head.getBpm(), 140.0);
    EXPECT_EQ (head.getPpqPosition(), 8.5);
    EXPECT_EQ (head.getTimeSigNumerator(), 3);
    EXPECT_EQ (*head.getPosition()->getTimeInSamples(), 1000);
}

TEST (CustomPlayHead, MissingHostOrPositionChangesNothing)
{
    CustomPlayHead head;
    head.advance (512, 44100.0f);
    const auto before = *head.getPosition();

    head.copyPositionFrom (nullptr);
    FakeHost silent;
    // A host that has no position to give must be treated like no host at all.
    silent.none = true;
    head.copyPositionFrom (&silent);

    const auto after = *head.getPosition();
    EXPECT_EQ (after.getPpqPosition(), before.getPpqPosition());
    EXPECT_EQ (after.getTimeInSamples(), before.getTimeInSamples());
    EXPECT_EQ (after.getBpm(), before.getBpm());
    EXPECT_EQ (after.getIsPlaying(), before.getIsPlaying());
}

TEST (CustomPlayHead, ATempoSetIsReadAtOnceAndAdvancingAllocatesNothing)
{
    CustomPlayHead head;
    head.setBpm (90.0f);
    EXPECT_EQ (head.getBpm(), 90.0);
    EXPECT_EQ (*head.getPosition()->getBpm(), 90.0);

    {
        // Setting the tempo and reading the position are counted along with advancing, since all
        // three run in the loop.
        const rivetta::test::AllocationCounter::ScopedCount count;
        for (int i = 0; i < 100; ++i)
        {
            head.advance (64, 48000.0f);
            head.setBpm (90.0f + (float) i);
            juce::ignoreUnused (head.getPosition());
        }
        EXPECT_EQ (count.count(), 0);
    }

    // 90 beats a minute for one second of blocks moves 1.5 quarter notes.
    CustomPlayHead steady;
    steady.setBpm (90.0f);
    // 750 blocks of 64 samples are 48000, one second at this rate. The tolerance leaves room for
    // rounding that adds up over the blocks.
    for (int i = 0; i < 750; ++i)
        steady.advance (64, 48000.0f);
    EXPECT_NEAR (steady.getPpqPosition(), 1.5, 1.0e-3);
}

// A jump made between blocks lands at the next block's first sample, whether the head runs by itself
// (its position is already there) or mirrors a host (whose position is the block just begun).
TEST (CustomPlayHead, TheNextBlockStartsWhereTheBlockJustRunEnds)
{
    CustomPlayHead own;
    own.advance (512, 44100.0f);
    EXPECT_EQ (own.getNextBlockPpq(), own.getPpqPosition());

    struct Case
    {
        double bpm, hostPpq;
        int offset, numSamples;
    };
    // In the third case the copy is made 151 samples into the host's block with 361 to go: the
    // block starts at 16 + 151 / 44100 * 121 / 60 = 16.0069 and the next one at 16.0234, after all
    // 512 samples. With no samples and no offset, the next block starts at the host's own
    // position.
    for (const auto c : { Case { 120.0, 8.0, 0, 512 }, Case { 90.0, 3.25, 0, 441 }, Case { 121.0, 16.0, 151, 361 }, Case { 120.0, 4.0, 0, 0 } })
    {
        FakeHost host (c.bpm, c.hostPpq);
        CustomPlayHead head;
        head.copyPositionFrom (&host, c.offset, 44100.0, c.numSamples);
        const auto samplesToNext = (double) (c.offset + c.numSamples);
        EXPECT_NEAR (head.getNextBlockPpq(), c.hostPpq + samplesToNext / 44100.0 * c.bpm / 60.0, 1.0e-12) << c.bpm << " " << c.numSamples;
        EXPECT_DOUBLE_EQ (head.getBlockStartPpq(), c.hostPpq + (double) c.offset / 44100.0 * c.bpm / 60.0);
    }
}
