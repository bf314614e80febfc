/*
 * Checks a four-band equaliser with a mix, first by its parameter list and then by sound. Gains
 * are measured with sines at chosen frequencies, on the effect alone, as a member effect and in a
 * slot, and the step response with a constant signal. The response curve is compared with the
 * gains after silent blocks have let a change take effect. Two frequency entries exist but must
 * not alter the sound or the curve.
 */
#include "effects/tone/multibandeq/MultiBandEQProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "support/EffectConformance.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

using namespace rivetta::test;

namespace
{
// The points span 20 Hz to 20 kHz; the highest still lies below half of 44100 Hz, the lowest rate
// used.
constexpr double flatPoints[] = { 20.0, 100.0, 300.0, 1200.0, 1600.0, 2200.0, 5000.0, 20000.0 };

void setGain (MultiBandEQProcessor& eq, int index, float db)
{
    eq.getParam (index)->setValueInUnits (db);
}

class MultiBandEQTest : public DataRootTest
{
protected:
    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (MultiBandEQTest, ItsEntriesAreTheMixFourGainsAndTwoUnusedFrequencies)
{
    auto made = createInternalPlugin (MultiBandEQProcessor::id);
    auto* eq = dynamic_cast<MultiBandEQProcessor*> (made.get());
    ASSERT_NE (eq, nullptr);
    EXPECT_EQ (eq->getName(), "MultiBand EQ");
    ASSERT_EQ (eq->getNumParams(), MultiBandEQProcessor::numParams);

    const char* names[] = { "Mix", "Low", "Mid", "Mid Hi", "Hi", "Freq Lo", "Freq Hi" };
    for (int i = 0; i < MultiBandEQProcessor::numParams; ++i)
        EXPECT_EQ (eq->getParam (i)->getName (100), names[i]) << i;

    // The loop relies on the four gain indices being consecutive, from low to hi.
    for (int i = MultiBandEQProcessor::lowIndex; i <= MultiBandEQProcessor::hiIndex; ++i)
    {
        auto* gain = eq->getParam (i);
        EXPECT_EQ (gain->getUnits(), "dB");
        EXPECT_FLOAT_EQ (gain->getValueInUnits(), 0.0f);
        EXPECT_FLOAT_EQ (gain->getOuterRange().start, -80.0f);
        EXPECT_FLOAT_EQ (gain->getOuterRange().end, 6.0f);
        // getDefaultValue and getValue are both normalised, so their equality, together with the 0
        // dB read above, places the default at 0 dB.
        EXPECT_NEAR (gain->getDefaultValue(), gain->getValue(), 1.0e-6f) << "the default is 0 dB";
    }

    EXPECT_NEAR (eq->getParam (MultiBandEQProcessor::freqLoIndex)->getValueInUnits(), 200.0f, 0.01f);
    EXPECT_NEAR (eq->getParam (MultiBandEQProcessor::freqHiIndex)->getValueInUnits(), 8000.0f, 0.5f);
    EXPECT_FLOAT_EQ (eq->getParam (MultiBandEQProcessor::mixIndex)->getValueInUnits(), 100.0f);
}

TEST_F (MultiBandEQTest, AtZeroDecibelsItIsFlatAtEveryRateAndMix)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float mix : { 100.0f, 50.0f })
        {
            MultiBandEQProcessor eq;
            eq.mixParam.setValueInUnits (mix);
            prepareEffect (eq, head, rate);

            for (const double hz : flatPoints)
                EXPECT_NEAR (sineGainDb (eq, hz, rate), 0.0, 0.1) << hz << " Hz at " << rate << ", mix " << mix;
        }
}

TEST_F (MultiBandEQTest, AsAMemberAndInASlotItStaysFlatAtHalfMix)
{
    {
        MultiBandEQProcessor eq;
        // Declared after the equaliser, so it is destroyed first and does not outlive the effect
        // it was given. The effect is added before it is prepared.
        MemberEffects members;
        members.add (eq);
        eq.mixParam.setValueInUnits (50.0f);
        prepareEffect (eq, head, 44100.0);
        ASSERT_TRUE (eq.isMemberEffect);

        for (const double hz : flatPoints)
            EXPECT_NEAR (sineGainDb (eq, hz, 44100.0), 0.0, 0.1) << "member, " << hz << " Hz";
    }

    for (const double hz : { 300.0, 1200.0, 2200.0 })
    {
        EffectSlotRig rig (MultiBandEQProcessor::id, 44100.0, 512);
        ASSERT_NE (rig.getEffect(), nullptr);
        rig.getEffect()->mixParam.setValueInUnits (50.0f);

        std::vector<float> out;
        // The rig passes the channel, ignored here, and the absolute sample index, which keeps the
        // sine continuous from block to block.
        const auto sine = [&] (int, juce::int64 i) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / 44100.0); };
        for (int b = 0; b < rig.blocksFor (0.7); ++b)
        {
            const auto& block = rig.run (sine);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
        }

        // Skipping 8820 samples drops the first 0.2 s; the 22050 measured after it end at 30870,
        // exactly the 0.7 s asked for.
        EXPECT_NEAR (toDb (toneAmplitude (out.data() + 8820, 22050, hz, 44100.0) / 0.5), 0.0, 0.1) << "slot, " << hz << " Hz";
    }
}

TEST_F (MultiBandEQTest, TheLowAndHiGainsShapeTheirEndsOfTheSpectrum)
{
    struct Case
    {
        int index;
        // Expected levels for a gain of -12 dB on one entry: the full cut deep inside the band, a
        // part of it where neighbouring bands overlap, such as -4.07 dB at 300 Hz, and next to
        // nothing far away.
        std::vector<std::pair<double, double>> levels; // Hz, dB
    };

    const Case cases[] = {
        { MultiBandEQProcessor::lowIndex, { { 20.0, -12.0 }, { 50.0, -11.98 }, { 300.0, -4.07 }, { 5000.0, 0.0 } } },
        { MultiBandEQProcessor::hiIndex, { { 15000.0, -12.0 }, { 2200.0, -3.67 }, { 1000.0, -0.08 } } },
    };

    for (const auto& c : cases)
    {
        MultiBandEQProcessor eq;
        setGain (eq, c.index, -12.0f);
        prepareEffect (eq, head, 44100.0);

        for (const auto& [hz, db] : c.levels)
            EXPECT_NEAR (sineGainDb (eq, hz, 44100.0), db, 0.1) << "entry " << c.index << " at " << hz << " Hz";
    }
}

TEST_F (MultiBandEQTest, AGainStepRampsLinearlyOverTenMilliseconds)
{
    // DC passes the low band alone, so the output follows the low gain sample by sample
    for (const int block : { 64, 4096 })
    {
        // At 44100 Hz the ramp takes 441 samples. With blocks of 64 it crosses six block borders,
        // with 4096 it fits into one block, so the result must not depend on the block length.
        MultiBandEQProcessor eq;
        prepareEffect (eq, head, 44100.0, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        // About a second of constant input lets the filters settle. Processing is in place, so the
        // buffer has to be filled again for each block.
        for (int b = 0; b < 44100 / block; ++b)
        {
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, block);
            eq.process (buffer, midi);
        }
        ASSERT_NEAR (buffer.getSample (0, block - 1), 0.5f, 1.0e-4f);

        setGain (eq, MultiBandEQProcessor::lowIndex, -80.0f);
        std::vector<float> out;
        // Rounds up to whole blocks, 16 of 64 or 1 of 4096, so that the samples checked below, up
        // to index 1000, exist in both cases.
        for (int b = 0; b < (1024 + block - 1) / block; ++b)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, block);
            eq.process (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
        }

        // -80 dB is a factor of 0.0001, so the constant 0.5 ends at 0.00005.
        const double end = 0.5 * 1.0e-4;
        // The first sample is already one step down the ramp, hence i + 1. Sample 220 has done
        // 221/441 of the way and should be about 0.2495; sample 440 has done 441/441 and holds the
        // end value.
        for (const int i : { 0, 110, 220, 330, 439 })
            EXPECT_NEAR (out[(size_t) i], 0.5 + (end - 0.5) * (i + 1) / 441.0, 2.0e-4) << "sample " << i << ", block " << block;
        for (const int i : { 440, 441, 700, 1000 })
            EXPECT_NEAR (out[(size_t) i], end, 1.0e-5) << "sample " << i << ", block " << block;
    }
}

TEST_F (MultiBandEQTest, TheResponseCurveFollowsTheGainsAndIgnoresTheFrequencyEntries)
{
    MultiBandEQProcessor eq;
    prepareEffect (eq, head, 44100.0);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // Four blocks are 2048 samples, longer than the 441-sample ramp, so a changed gain has reached
    // its target before the curve is read.
    const auto settle = [&] {
        for (int b = 0; b < 4; ++b)
        {
            buffer.clear();
            eq.processBlock (buffer, midi);
        }
    };

    settle();
    for (const auto v : eq.computeResponseCurve())
        EXPECT_NEAR (v, 1.0f, 0.001f);

    setGain (eq, MultiBandEQProcessor::lowIndex, -12.0f);
    settle();
    const auto curve = eq.computeResponseCurve();
    EXPECT_NEAR (MultiBandEQProcessor::curveFrequency (0), 20.0, 0.01);
    // The curve holds linear factors, not decibels: -12 dB is 10^(-12/20), about 0.251. Its lowest
    // point is at 20 Hz, deep in the low band, while the top end stays near 1.
    EXPECT_NEAR (curve[0], 0.251f, 0.003f);
    EXPECT_GT (curve[MultiBandEQProcessor::curveSize - 1], 0.999f);

    const auto level = sineGainDb (eq, 1000.0, 44100.0);
    // The two values are moved far from their defaults and even past each other, 2000 Hz for the
    // low and 100 Hz for the high one. The curve must stay exactly equal and the level at 1 kHz
    // the same.
    eq.getParam (MultiBandEQProcessor::freqLoIndex)->setValueInUnits (2000.0f);
    eq.getParam (MultiBandEQProcessor::freqHiIndex)->setValueInUnits (100.0f);
    settle();
    EXPECT_EQ (eq.computeResponseCurve(), curve);
    EXPECT_NEAR (sineGainDb (eq, 1000.0, 44100.0), level, 1.0e-6);
}
