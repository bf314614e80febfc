/*
 * Puts the compressor and the limiter through the same checks at each combination of rate and
 * block size: exact silence, recovery from NaN and infinity, a level independent of block size,
 * correct latency and no allocation while processing. The test bodies get their effect from make
 * and use it through the common base class, except where the lookahead of the compressor is
 * needed. Parameters and signals are prepared outside the processing call, so the allocation
 * counts cover processBlock alone.
 */
#include "effects/tone/compressor/CompressorProcessor.h"
#include "effects/tone/limiter/LimiterProcessor.h"

#include "framework/ParameterAutomator.h"
#include "support/AllocationCounter.h"
#include "support/DynamicsTestSupport.h"
#include "support/TempDataRoot.h"

#include <cmath>
#include <limits>
#include <tuple>

using namespace rivetta::test;

namespace
{
enum class Effect
{
    compressor,
    limiter
};

std::unique_ptr<InternalPlugin> make (Effect effect)
{
    if (effect == Effect::compressor)
        return std::make_unique<CompressorProcessor>();
    return std::make_unique<LimiterProcessor>();
}

testing::AssertionResult allFinite (const juce::AudioBuffer<float>& out, int from = 0)
{
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = from; i < out.getNumSamples(); ++i)
            if (! std::isfinite (out.getSample (c, i)))
                return testing::AssertionFailure() << out.getSample (c, i) << " at " << i << " channel " << c;
    return testing::AssertionSuccess();
}

// Every sample is bad, so even a block of one sample is. The infinities have opposite signs in the
// two channels, so summing them gives NaN as well.
float badSample (int c, juce::int64 i)
{
    return i % 5 == 0 ? std::numeric_limits<float>::quiet_NaN() : (c == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
}
} // namespace

// Both dynamics effects at every rate and at blocks of 1, 17 and 4096 samples, each prepared at its size.
class DynamicsRobustnessTest : public DataRootTest, public testing::WithParamInterface<std::tuple<Effect, double, int>>
{
protected:
    Effect effect() const { return std::get<0> (GetParam()); }
    double rate() const { return std::get<1> (GetParam()); }
    int block() const { return std::get<2> (GetParam()); }

    std::shared_ptr<EngineContext> context = EngineContext::getShared();
};

TEST_P (DynamicsRobustnessTest, SilenceStaysExactZeros)
{
    auto p = make (effect());
    DynamicsRig rig (*p, rate(), block());
    rig.run (0.5, sineAt (rate(), 1.0));
    // This first half second of silence lets envelopes and filters run out; only the next run is
    // checked.
    rig.run (0.5, [] (int, juce::int64) { return 0.0f; });
    const auto out = rig.run (0.5, [] (int, juce::int64) { return 0.0f; });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (std::fpclassify (out.getSample (c, i)), FP_ZERO) << i;
}

TEST_P (DynamicsRobustnessTest, NonFiniteBlocksLeaveTheOutputFinite)
{
    {
        // through the frame, whose input guard keeps them out
        auto p = make (effect());
        DynamicsRig rig (*p, rate(), block());
        rig.run (0.1, sineAt (rate(), 1.0), true);
        EXPECT_TRUE (allFinite (rig.runSamples (block(), badSample, true)));
        EXPECT_TRUE (allFinite (rig.run (0.1, sineAt (rate(), 1.0), true)));
    }

    // straight into process: the effect itself recovers from the next block on
    auto p = make (effect());
    DynamicsRig rig (*p, rate(), block());
    rig.run (0.1, sineAt (rate(), 1.0));
    // The output of the bad block itself is not checked here, only what follows it.
    rig.runSamples (block(), badSample);
    const auto after = rig.run (0.5, sineAt (rate(), 1.0));
    EXPECT_TRUE (allFinite (after));
    // Silence is finite too, so the level shows that the effect really plays again and has not
    // stayed muted.
    EXPECT_GT (rmsDb (after, 0, after.getNumSamples() / 2, after.getNumSamples()), -20.0);
}

TEST_P (DynamicsRobustnessTest, TheLevelDoesNotDependOnTheBlockSize)
{
    // Builds a new effect for each size, so both measurements start from the same state.
    auto level = [this] (int blockSize) {
        auto p = make (effect());
        DynamicsRig rig (*p, rate(), blockSize);
        const auto out = rig.run (1.5, sineAt (rate(), 1.0));
        return rmsDb (out, 0, out.getNumSamples() - (int) (0.5 * rate()), out.getNumSamples());
    };

    EXPECT_NEAR (level (block()), level (512), 0.2);
}

TEST_P (DynamicsRobustnessTest, LookaheadDelayIsTheReportedLatency)
{
    if (effect() == Effect::limiter)
    {
        auto p = make (effect());
        DynamicsRig rig (*p, rate(), block());
        EXPECT_EQ (p->getLatencySamples(), 0);
        return;
    }

    CompressorProcessor comp;
    comp.getParam (CompressorProcessor::lookaheadIndex)->setValueInUnits (10.0f);
    DynamicsRig rig (comp, rate(), block());
    const auto latency = comp.getLatencySamples();
    // 10 ms is a hundredth of the rate: 441, 480 or 960 samples.
    ASSERT_EQ (latency, (int) (rate() / 100.0));

    // The cast applies to the rate first, so this is whole-number arithmetic: 44100 x 3 / 4 =
    // 33075. At 0.75 s the output fade-in is over.
    const auto at = (int) rate() * 3 / 4;
    // The length covers the sample after the delayed impulse even at a block size of 1, where at +
    // latency + 1 is the last index.
    const auto out = rig.runSamples (at + latency + block() + 1, [at] (int, juce::int64 i) { return i == at ? 0.01f : 0.0f; });
    EXPECT_NEAR (out.getSample (0, at + latency), 0.01f, 1.0e-4f);
    EXPECT_EQ (out.getSample (0, at + latency - 1), 0.0f);
    EXPECT_EQ (out.getSample (0, at + latency + 1), 0.0f);
}

TEST_P (DynamicsRobustnessTest, BlocksAllocateNothingWhileParametersMoveAndAutomationRuns)
{
    auto p = make (effect());
    DynamicsRig rig (*p, rate(), block());
    juce::AudioBuffer<float> buffer (2, block());
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    const auto sine = sineAt (rate(), 1.0);

    // Refills the buffer each time, because processBlock overwrites it, and carries the sine on
    // without a jump. The counter starts only after the fill and returns the allocations of that
    // single block.
    auto counted = [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block(); ++i)
                buffer.setSample (c, i, sine (c, position + i));
        position += block();

        const AllocationCounter::ScopedCount counter;
        p->processBlock (buffer, midi);
        return counter.count();
    };

    // the threshold and attack entries of either effect
    const auto thresholdIndex = effect() == Effect::compressor ? (int) CompressorProcessor::thresholdIndex : (int) LimiterProcessor::compThresholdIndex;
    const auto attackIndex = effect() == Effect::compressor ? (int) CompressorProcessor::attackIndex : (int) LimiterProcessor::compAttackIndex;

    // The first block is run but not counted, so one-time work does not show up in the steady
    // figure.
    counted();
    long steady = 0, moving = 0, automated = 0;

    for (int b = 0; b < 8; ++b)
        steady += counted();

    for (int b = 0; b < 8; ++b)
    {
        // The two parameters move in opposite directions, threshold from 0 to 7/8 and attack from
        // 1 to 1/8. Setting and delivering them happens outside the counter, so only their effect
        // on the block is measured.
        p->getParam (thresholdIndex)->setNormalisedValue ((float) b / 8.0f, true, 0.0);
        p->getParam (attackIndex)->setNormalisedValue ((float) (8 - b) / 8.0f, true, 0.0);
        deliverParameterChanges();
        moving += counted();
    }

    // Creating the automator may allocate, which is allowed here, outside processing. The block
    // after it is again left out of the sum.
    p->getParam (thresholdIndex)->getOrCreateAutomator()->setActive (true);
    counted();

    for (int b = 0; b < 8; ++b)
        automated += counted();

    p->getParam (thresholdIndex)->getOrCreateAutomator()->setActive (false);

    EXPECT_EQ (steady, 0);
    EXPECT_EQ (moving, 0);
    EXPECT_EQ (automated, 0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, DynamicsRobustnessTest,
                          testing::Combine (testing::Values (Effect::compressor, Effect::limiter),
                                            testing::Values (44100.0, 48000.0, 96000.0),
                                            testing::Values (1, 17, 4096)),
                          [] (const testing::TestParamInfo<std::tuple<Effect, double, int>>& info) {
                              // Names look like Compressor_44100_17. The rate is cast to int
                              // because test names may not contain a decimal point.
                              return juce::String (std::get<0> (info.param) == Effect::compressor ? "Compressor" : "Limiter")
                                         .toStdString()
                                     + "_" + std::to_string ((int) std::get<1> (info.param)) + "_" + std::to_string (std::get<2> (info.param));
                          });
