#include "dsp/BlepCorrector.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
juce::Array<BlepEvent> one (BlepEvent e)
{
    juce::Array<BlepEvent> a;
    a.add (e);
    return a;
}
} // namespace

TEST (BlepCorrectorTables, StepStartsNearOneAndBothEndAtZero)
{
    const auto& step = BlepCorrector::getStepResidual();
    const auto& ramp = BlepCorrector::getRampResidual();
    ASSERT_EQ (step.size(), 161u);
    EXPECT_NEAR (step[0], 1.0f, 0.001f);
    EXPECT_EQ (step[160], 0.0f);
    EXPECT_EQ (ramp[0], 0.0f);
    EXPECT_EQ (ramp[160], 0.0f);

    // A residual of a band-limited step: it overshoots (Gibbs ripple) but never strays far.
    for (size_t i = 0; i < step.size(); ++i)
    {
        EXPECT_LT (std::abs (step[i]), 1.2f) << i;
        EXPECT_LT (std::abs (ramp[i]), 1.0f) << i;
    }
}

TEST (BlepCorrectorApply, FullBandStepDecaysToExactlyZeroAfterTwentySamples)
{
    BlepCorrector corrector;
    auto events = one ({ 0.0f, 8.0f, 2.0f, 0.0f });
    corrector.appendCorrections (events);
    EXPECT_TRUE (events.isEmpty());

    std::vector<float> block (64, 0.0f);
    corrector.applyCorrections (block.data(), 64);

    EXPECT_NEAR (block[0], 2.0f, 0.002f);
    for (int s = 20; s < 64; ++s)
        EXPECT_EQ (block[(size_t) s], 0.0f) << s;
    EXPECT_EQ (corrector.getNumCorrections(), 0); // ran out within the block
}

TEST (BlepCorrectorApply, AnEdgeInsideTheBlockStartsWhereItFalls)
{
    BlepCorrector corrector;
    auto events = one ({ -5.5f, 8.0f, 1.0f, 0.0f });
    corrector.appendCorrections (events);

    std::vector<float> block (8, 0.0f);
    corrector.applyCorrections (block.data(), 8);
    for (int s = 0; s <= 5; ++s)
        EXPECT_EQ (block[(size_t) s], 0.0f);
    EXPECT_FLOAT_EQ (block[6], BlepCorrector::getStepResidual()[4]);
    EXPECT_FLOAT_EQ (block[7], BlepCorrector::getStepResidual()[12]);

    // It carries on into the next block at the right place.
    ASSERT_EQ (corrector.getNumCorrections(), 1);
    EXPECT_FLOAT_EQ (corrector.getCorrections()[0].position, 2.5f);
    corrector.applyCorrections (block.data(), 8);
    EXPECT_FLOAT_EQ (block[0], BlepCorrector::getStepResidual()[20]);
}

TEST (BlepCorrectorQueue, RateFactorLimitsAndHandOver)
{
    BlepCorrector corrector;
    corrector.setRateFactor (5.0f);
    EXPECT_EQ (corrector.getRateFactor(), 1.0f);
    corrector.setRateFactor (0.0f);
    EXPECT_EQ (corrector.getRateFactor(), 0.001f);

    EXPECT_TRUE (corrector.takeCorrections().isEmpty());
    EXPECT_EQ (corrector.getNumCorrections(), 0);

    corrector.setRateFactor (0.5f);
    corrector.addCorrection ({ -1.0f, 123.0f, 2.0f, 0.0f });
    corrector.addCorrection ({ -2.0f, 123.0f, -2.0f, 0.0f });
    const auto taken = corrector.takeCorrections();
    ASSERT_EQ (taken.size(), 2);
    EXPECT_EQ (taken[0].tableRate, 4.0f); // the bandwidth at the time it was queued
    EXPECT_EQ (taken[1].stepAmount, -2.0f);
    EXPECT_EQ (corrector.getNumCorrections(), 0);

    corrector.lastSample = 1.0f;
    corrector.addCorrection ({});
    corrector.clearCorrections();
    EXPECT_EQ (corrector.getNumCorrections(), 0);
    EXPECT_EQ (corrector.lastSample.load(), 0.0f);
}

TEST (BlepCorrectorMeasure, KeepsRealJumpsAndDropsTheRest)
{
    constexpr int n = 64;

    // A smooth ramp has no jump at the correction's time: removed.
    {
        BlepCorrector corrector;
        corrector.addCorrection ({ -10.0f, 0.0f, 2.0f, 0.0f });
        std::vector<float> signal (n);
        for (int i = 0; i < n; ++i)
            signal[(size_t) i] = 0.01f * (float) i;
        corrector.measureJumps (signal.data(), n, 1.0f);
        EXPECT_EQ (corrector.getNumCorrections(), 0);
    }

    // Delay 1 puts the edge at 11.5: a step from 0 to 1 between samples 11 and 12.
    {
        BlepCorrector corrector;
        corrector.setRateFactor (1.0f);
        corrector.addCorrection ({ -10.5f, 0.0f, 2.0f, 0.0f });
        std::vector<float> signal (n, 0.0f);
        for (int i = 12; i < n; ++i)
            signal[(size_t) i] = 1.0f;
        corrector.measureJumps (signal.data(), n, 1.0f);
        ASSERT_EQ (corrector.getNumCorrections(), 1);
        const auto e = corrector.getCorrections()[0];
        EXPECT_NEAR (e.stepAmount, -1.0f, 1.0e-6f);
        EXPECT_FLOAT_EQ (e.position, -11.5f);
        EXPECT_EQ (e.tableRate, 8.0f);
    }
}

TEST (BlepCorrectorMeasure, AnEdgeBlocksAheadIsMeasuredWhereItFalls)
{
    constexpr int n = 64;
    BlepCorrector corrector;
    corrector.setRateFactor (1.0f);
    corrector.addCorrection ({ -95.25f, 0.0f, 7.0f, 0.0f }); // edge 1.5 blocks ahead at delay 1

    std::vector<float> first (n, 0.25f);
    corrector.measureJumps (first.data(), n, 1.0f);
    ASSERT_EQ (corrector.getNumCorrections(), 1);
    EXPECT_EQ (corrector.getCorrections()[0].stepAmount, 7.0f); // not measured yet
    corrector.finishBlock (first.data(), n);
    for (auto v : first)
        ASSERT_EQ (v, 0.25f); // and not applied before its edge

    // The edge falls in the second block at 32.25: the signal jumps between samples 32 and 33.
    std::vector<float> second (n, 0.25f);
    for (int i = 33; i < n; ++i)
        second[(size_t) i] = 0.75f;
    corrector.measureJumps (second.data(), n, 1.0f);
    ASSERT_EQ (corrector.getNumCorrections(), 1);
    const auto e = corrector.getCorrections()[0];
    EXPECT_NEAR (e.stepAmount, -0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ (e.position, -32.25f);

    corrector.finishBlock (second.data(), n);
    EXPECT_EQ (second[32], 0.25f);
    EXPECT_LT (second[33], 0.75f); // the residual starts on the first sample after the edge
}

TEST (BlepCorrectorFinish, ShortBlocksTakeTheirHistoryFromThePreviousBlock)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BlepCorrector corrector;

    std::vector<float> a { 0.0f, 0.2f, 0.5f };
    corrector.finishBlock (a.data(), 3);
    EXPECT_FLOAT_EQ (corrector.lastSample.load(), 0.5f);
    EXPECT_FLOAT_EQ (corrector.lastSlope.load(), 0.3f);

    // NaN guards on both sides show any read outside the block.
    std::vector<float> guarded { nan, nan, 0.9f, nan };
    corrector.finishBlock (guarded.data() + 2, 1);
    EXPECT_FLOAT_EQ (corrector.lastSample.load(), 0.9f);
    EXPECT_FLOAT_EQ (corrector.lastSlope.load(), 0.4f);

    std::vector<float> two { nan, nan, 1.0f, 1.5f, nan };
    corrector.finishBlock (two.data() + 2, 2);
    EXPECT_FLOAT_EQ (corrector.lastSample.load(), 1.5f);
    EXPECT_FLOAT_EQ (corrector.lastSlope.load(), 0.5f);

    // With an edge in the last sample the slope comes from the samples before it.
    corrector.setRateFactor (1.0f);
    auto events = one ({ -1.0f, 8.0f, 0.0001f, 0.0f });
    corrector.appendCorrections (events);
    std::vector<float> edge { nan, 2.0f, 3.0f, nan };
    corrector.finishBlock (edge.data() + 1, 2);
    EXPECT_FLOAT_EQ (corrector.lastSample.load(), 3.0f);
    EXPECT_FLOAT_EQ (corrector.lastSlope.load(), 0.5f); // 2.0 - 1.5, the previous block's last sample

    corrector.finishBlock (edge.data() + 1, 0); // nothing at all
    EXPECT_FLOAT_EQ (corrector.lastSample.load(), 3.0f);
}
