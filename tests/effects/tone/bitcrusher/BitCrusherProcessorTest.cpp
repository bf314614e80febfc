/*
 * Feeds short, known blocks to a bit crusher and compares the returned samples with worked values
 * for truncation, sample holding, stereo width and noise. The fixture delivers the parameter
 * changes and prepares the processor, then its helpers run blocks through process, which writes
 * its result over its input. Noise is turned down by default because the exact comparisons would
 * fail with it. Further tests cover mono blocks, a saved state and noise that must change from
 * block to block.
 */
#include "effects/tone/bitcrusher/BitCrusherProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "support/EffectConformance.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

using namespace rivetta::test;

namespace
{
constexpr double rate = 44100.0;

class BitCrusherTest : public DataRootTest
{
protected:
    // Prepared, with "Noise" at -100 dB (no noise) unless asked otherwise.
    std::unique_ptr<BitCrusherProcessor> makeCrusher (float noiseDb = -100.0f)
    {
        auto p = std::make_unique<BitCrusherProcessor>();
        p->getParam (BitCrusherProcessor::noiseIndex)->setValueInUnits (noiseDb);
        deliverParameterChanges();
        prepareEffect (*p, head, rate, 512);
        return p;
    }

    // One block of the given left and right samples through `process`.
    static juce::AudioBuffer<float> crush (BitCrusherProcessor& p, const std::vector<float>& left, const std::vector<float>& right)
    {
        // The left size sets the block length, so right must hold at least as many samples.
        juce::AudioBuffer<float> buffer (2, (int) left.size());
        for (int i = 0; i < (int) left.size(); ++i)
        {
            buffer.setSample (0, i, left[(size_t) i]);
            buffer.setSample (1, i, right[(size_t) i]);
        }
        juce::MidiBuffer midi;
        p.process (buffer, midi);
        return buffer;
    }

    // The noise alone: `length` samples of silence through `process`, both channels.
    static juce::AudioBuffer<float> crushSilence (BitCrusherProcessor& p, int length)
    {
        juce::AudioBuffer<float> out (2, length), buffer (2, 512);
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += 512)
        {
            // The buffer still holds the last block's output, so it is cleared each time to keep
            // the input silent. The final block also runs at full size and only its head is kept:
            // for 44100 samples, 86 full blocks leave 68 to copy.
            buffer.clear();
            p.process (buffer, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, start, buffer, c, 0, juce::jmin (512, length - start));
        }
        return out;
    }

    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (BitCrusherTest, ANewOneHasItsEntriesAndQuantisesToTwoBits)
{
    auto made = createInternalPlugin (BitCrusherProcessor::id);
    auto* p = dynamic_cast<BitCrusherProcessor*> (made.get());
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "BitCrusher");
    ASSERT_EQ (p->getNumParams(), 15);

    const char* shown[] = { "Enabled", "Mix", "Noise", "Bits", "Rate Redux", "Noise Mode", "Filter Enabled", "Filter Mix", "Filter Freq", "Filter Res", "Filter LFO Freq", "Filter LFO %", "Filter Warp", "Filter Phase", "Spread" };
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (p->getParam (i)->getName (100), shown[i]) << i;
    EXPECT_EQ (p->getParam (BitCrusherProcessor::rateReductionIndex)->name, "Rate Reduction");
    // These entries share their value objects with the filter member, so a value set through the
    // crusher is the filter's value too. Later tests rely on this when they add an
    // AutoFilterProcessor index to firstFilterIndex.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (p->getParam (BitCrusherProcessor::firstFilterIndex + i)->getValueObject(), p->filter.getParam (i)->getValueObject()) << i;

    EXPECT_FLOAT_EQ (p->getParam (BitCrusherProcessor::bitsIndex)->getValueInUnits(), 2.0f);
    EXPECT_FLOAT_EQ (p->getParam (BitCrusherProcessor::noiseIndex)->getValueInUnits(), -60.0f);
    EXPECT_FLOAT_EQ (p->getParam (BitCrusherProcessor::spreadIndex)->getValueInUnits(), 150.0f);
    EXPECT_FLOAT_EQ (p->getParam (BitCrusherProcessor::noiseModeIndex)->getValueInUnits(), 1.0f);

    auto crusher = makeCrusher();
    const auto out = crush (*crusher, { 0.3f, -0.3f, 0.2f, -0.2f, 0.5f }, { 0.3f, -0.3f, 0.2f, -0.2f, 0.5f });
    // Two bits give a step of 2^-2 = 0.25, cut towards zero: 0.3 becomes 0.25, -0.3 becomes -0.25
    // and not -0.5, and 0.2 becomes 0 where rounding would give 0.25. Both channels carry the same
    // signal, so there is no side part for the default Spread of 150 to widen.
    const float expected[] = { 0.25f, -0.25f, 0.0f, 0.0f, 0.5f };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ (out.getSample (c, i), expected[i]) << c << " " << i;
}

TEST_F (BitCrusherTest, BitsSetTheTruncationStep)
{
    std::vector<float> sine (44100);
    // 997 and 44100 share no factor, so no phase repeats within the second and the truncation
    // error is sampled at many different levels.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = (float) std::sin (juce::MathConstants<double>::twoPi * 997.0 * (double) i / rate);

    // Returns the RMS error in dB and the largest single error for a bit depth. Each call makes
    // its own crusher, so one depth cannot affect the next. Samples after the last full block of
    // 512 are left out.
    const auto errorOf = [&] (float bits) {
        auto p = makeCrusher();
        // No delivery follows, so the test relies on process seeing the new value without one.
        p->getParam (BitCrusherProcessor::bitsIndex)->setValueInUnits (bits);
        std::vector<float> error;
        float largest = 0.0f;
        for (size_t start = 0; start + 512 <= sine.size(); start += 512)
        {
            const std::vector<float> block (sine.begin() + (long) start, sine.begin() + (long) start + 512);
            const auto out = crush (*p, block, block);
            for (int i = 0; i < 512; ++i)
            {
                error.push_back (out.getSample (0, i) - block[(size_t) i]);
                largest = std::max (largest, std::abs (error.back()));
            }
        }
        return std::make_pair (rmsDb (error.data(), (int) error.size()), largest);
    };

    // At 24 bits the step is 2^-24 = 5.96e-8, just under the limit. At 8 bits the step is 1/256
    // and truncation spreads the error evenly over one step, so its RMS is step / sqrt (3) =
    // 0.00226, about -52.9 dB. Rounding to nearest would halve that and land near -59 dB.
    EXPECT_LT (errorOf (24.0f).second, 6.0e-8f);
    EXPECT_NEAR (errorOf (8.0f).first, -52.8, 0.3);
}

TEST_F (BitCrusherTest, RateReductionHoldsTheFirstSampleOfEachGroup)
{
    std::vector<float> ramp;
    for (int i = 0; i < 10; ++i)
        ramp.push_back (0.05f * (float) (i + 1));

    auto plain = makeCrusher();
    plain->getParam (BitCrusherProcessor::bitsIndex)->setValueInUnits (8.0f);
    // The same ramp without holding supplies the expected values, so the test below looks at the
    // holding alone and not at the truncation.
    const auto quantised = crush (*plain, ramp, ramp);

    auto held = makeCrusher();
    held->getParam (BitCrusherProcessor::bitsIndex)->setValueInUnits (8.0f);
    held->getParam (BitCrusherProcessor::rateReductionIndex)->setValueInUnits (4.0f);
    const auto out = crush (*held, ramp, ramp);

    // For each output sample, the index of the input sample it must repeat. Groups of 4 start at
    // 0, 4 and 8, and the block's end cuts the last one short after two samples.
    const int source[] = { 0, 0, 0, 0, 4, 4, 4, 4, 8, 8 };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (out.getSample (0, i), quantised.getSample (0, source[i])) << i;
    // If neighbouring ramp values fell on the same step, the loop above would pass without any
    // holding. At 8 bits they differ: 0.05 gives 12/256 and 0.1 gives 25/256.
    EXPECT_NE (quantised.getSample (0, 1), quantised.getSample (0, 0));
}

TEST_F (BitCrusherTest, SpreadSetsTheStereoWidth)
{
    struct Case
    {
        float spread, left, right;
    };
    // Left 1 and right 0 have a mid of 0.5 and a side of 0.5. The side is scaled by Spread / 100,
    // then added for the left and subtracted for the right: at 200 that is 0.5 + 1 = 1.5 and 0.5 -
    // 1 = -0.5. The 1.5 also shows that the result is not clipped to 1.
    const Case cases[] = { { 0.0f, 0.5f, 0.5f }, { 100.0f, 1.0f, 0.0f }, { 200.0f, 1.5f, -0.5f } };

    for (const auto& c : cases)
    {
        auto p = makeCrusher();
        // The finest depth keeps the truncation error far below the 1e-6 tolerance.
        p->getParam (BitCrusherProcessor::bitsIndex)->setValueInUnits (24.0f);
        p->getParam (BitCrusherProcessor::spreadIndex)->setValueInUnits (c.spread);
        const auto out = crush (*p, { 1.0f }, { 0.0f });
        EXPECT_NEAR (out.getSample (0, 0), c.left, 1.0e-6f) << c.spread;
        EXPECT_NEAR (out.getSample (1, 0), c.right, 1.0e-6f) << c.spread;
    }
}

TEST_F (BitCrusherTest, WithoutADeviceRateTheBlockPassesUnchanged)
{
    auto p = makeCrusher (-20.0f);
    // The rate is cleared after the crusher was prepared, so process has to notice it by itself.
    // Processing would show at once: two bits would turn 0.3 into 0.25, and the noise is at -20
    // dB.
    EngineContext::getShared()->deviceSetup.set (0.0, 512);
    const auto out = crush (*p, { 0.3f, -0.7f }, { 0.1f, 0.9f });
    EXPECT_EQ (out.getSample (0, 0), 0.3f);
    EXPECT_EQ (out.getSample (0, 1), -0.7f);
    EXPECT_EQ (out.getSample (1, 0), 0.1f);
    EXPECT_EQ (out.getSample (1, 1), 0.9f);
}

TEST_F (BitCrusherTest, NoiseIsAddedAtItsLevelOrFollowsTheSignal)
{
    auto free = makeCrusher (-60.0f);
    free->getParam (BitCrusherProcessor::noiseModeIndex)->setValueInUnits (0.0f);
    // The filter would take part of the noise away, so it is switched off to let the measured
    // level match the Noise setting.
    free->getParam (BitCrusherProcessor::firstFilterIndex + AutoFilterProcessor::enabledIndex)->setValueInUnits (0.0f);
    deliverParameterChanges();
    const auto heard = crushSilence (*free, (int) rate);
    const auto left = rmsDb (heard.getReadPointer (0), heard.getNumSamples());
    EXPECT_NEAR (left, -60.0, 0.3);
    EXPECT_NEAR (rmsDb (heard.getReadPointer (1), heard.getNumSamples()), left, 1.0e-3);

    // Noise Mode stays at its initial 1, where the noise follows the signal. Silence must then
    // give exact zeros and not merely a low level.
    auto following = makeCrusher (-60.0f);
    following->getParam (BitCrusherProcessor::firstFilterIndex + AutoFilterProcessor::enabledIndex)->setValueInUnits (0.0f);
    deliverParameterChanges();
    const auto silent = crushSilence (*following, 22050);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < silent.getNumSamples(); ++i)
            ASSERT_EQ (silent.getSample (c, i), 0.0f);
}

TEST_F (BitCrusherTest, AMonoBlockNeverReadsAStaleSecondChannel)
{
    // Runs four mono blocks of one continuous sine and joins the outputs, so that state carried
    // from block to block would show too.
    const auto monoRun = [] (BitCrusherProcessor& p) {
        std::vector<float> out;
        juce::AudioBuffer<float> mono (1, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < 4; ++b)
        {
            for (int i = 0; i < 256; ++i)
                mono.setSample (0, i, 0.4f * (float) std::sin (0.07 * (b * 256 + i)));
            p.process (mono, midi);
            out.insert (out.end(), mono.getReadPointer (0), mono.getReadPointer (0) + 256);
        }
        return out;
    };

    auto used = makeCrusher();
    auto fresh = makeCrusher();
    for (auto* p : { used.get(), fresh.get() })
    {
        p->getParam (BitCrusherProcessor::bitsIndex)->setValueInUnits (8.0f);
        p->getParam (BitCrusherProcessor::rateReductionIndex)->setValueInUnits (3.0f);
    }

    std::vector<float> quiet (256, 0.1f), loud (256, 0.9f);
    // Only the used crusher sees this stereo block. Its right channel is much louder than its
    // left, so anything kept from it would change the mono output. 256 is also not a multiple of
    // the hold length 3, so a hold position carried over would shift the groups.
    crush (*used, quiet, loud);

    EXPECT_EQ (monoRun (*used), monoRun (*fresh));
}

TEST_F (BitCrusherTest, TheFilterMemberAndTheRangesSurviveAStateRoundTrip)
{
    BitCrusherProcessor source;
    // The type is set on the filter member while Freq goes through the crusher's entry, and both
    // must come back from the one saved state.
    source.filter.setFilterType (2);
    source.getParam (BitCrusherProcessor::firstFilterIndex + AutoFilterProcessor::freqIndex)->setValueInUnits (500.0f);
    source.getParam (BitCrusherProcessor::bitsIndex)->setValueInUnits (12.0f);
    deliverParameterChanges();

    BitCrusherProcessor target;
    ChangeCounter changes;
    target.addChangeListener (&changes);
    ASSERT_TRUE (loadStateInto (target, stateOf (source)));
    deliverParameterChanges();

    EXPECT_EQ (target.filter.getFilterType(), 2);
    EXPECT_NEAR (target.filter.getParam (AutoFilterProcessor::freqIndex)->getValueInUnits(), 500.0f, 0.5f);
    EXPECT_FLOAT_EQ (target.getParam (BitCrusherProcessor::bitsIndex)->getValueInUnits(), 12.0f);
    // Loading must bring back the values without replacing the ranges they live in.
    EXPECT_EQ (target.getParam (BitCrusherProcessor::bitsIndex)->getCurrentRange().start, 2.0f);
    EXPECT_EQ (target.getParam (BitCrusherProcessor::rateReductionIndex)->getCurrentRange().end, 200.0f);
    EXPECT_GE (changes.count, 1);
    target.removeChangeListener (&changes);
}

// The noise comes from a table made in prepare, read at a new place every block: two blocks in the
// same millisecond of the clock still get different noise.
TEST_F (BitCrusherTest, BackToBackBlocksInOneMillisecondGetDifferentNoise)
{
    BitCrusherProcessor p;
    p.getParam (BitCrusherProcessor::noiseIndex)->setValueInUnits (0.0f);
    p.getParam (BitCrusherProcessor::noiseModeIndex)->setValueInUnits (0.0f);
    p.getParam (BitCrusherProcessor::firstFilterIndex + AutoFilterProcessor::enabledIndex)->setValueInUnits (0.0f);
    deliverParameterChanges();
    // Blocks of 32 samples are short enough for two of them to fit into one millisecond.
    prepareEffect (p, head, 48000.0, 32);

    juce::AudioBuffer<float> first (2, 32), second (2, 32);
    juce::MidiBuffer midi;
    bool sameMillisecond = false;
    // The clock may tick between the two blocks, so the pair is run again until both fall within
    // the same millisecond.
    for (int attempt = 0; attempt < 100 && ! sameMillisecond; ++attempt)
    {
        first.clear();
        second.clear();
        // Read before the first block and compared after the second, so equal readings mean that
        // both blocks ran in between.
        const auto before = juce::Time::currentTimeMillis();
        p.process (first, midi);
        p.process (second, midi);
        sameMillisecond = juce::Time::currentTimeMillis() == before;
    }
    ASSERT_TRUE (sameMillisecond) << "no two blocks ran within one millisecond";

    EXPECT_GT (first.getMagnitude (0, 0, 32), 0.0f);
    bool differ = false;
    for (int i = 0; i < 32; ++i)
        differ = differ || first.getSample (0, i) != second.getSample (0, i);
    EXPECT_TRUE (differ);
}
