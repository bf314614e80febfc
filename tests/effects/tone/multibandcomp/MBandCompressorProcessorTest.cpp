/*
 * Checks a compressor that splits the signal into three bands, with one CompressorProcessor per
 * band and a crossover that holds the mix. Some tests write a parameter on one side, the effect or
 * a band, and read it on the other; the rest measure the gain of a sine through processGainDb. For
 * those measurements the settings come first, then prepareEffect, then the audio. A last test
 * carries the settings through a saved state into a second instance.
 */
#include "effects/tone/multibandcomp/MBandCompressorProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "support/EffectConformance.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

using namespace rivetta::test;

namespace
{
using Band = MBandCompressorProcessor;

// The gain in dB a sine of the amplitude goes through `process` with, over 0.5 s after 1 s (a compressor's
// output rises from nothing over its first half second).
double processGainDb (InternalPlugin& effect, double hz, double amplitude, double rate = 44100.0, int block = 512)
{
    // At 44100 Hz this is 44100 samples to settle and 22050 to measure, 66150 in total.
    const int settle = (int) rate, measure = (int) (0.5 * rate);
    std::vector<float> out ((size_t) (settle + measure));
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < settle + measure; start += block)
    {
        // The total need not be a multiple of the block: 66150 samples in blocks of 512 leave a
        // last one of 102. The buffer is shortened without reallocating, so the effect also sees a
        // block smaller than the usual one.
        const int n = juce::jmin (block, settle + measure - start);
        buffer.setSize (2, n, false, false, true);
        // The phase comes from the absolute position start + i, so the sine runs on without a jump
        // at block borders, and both channels get the same signal.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * (double) (start + i) / rate)));
        effect.process (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + start);
    }

    // Dividing by the input amplitude turns the level into a gain: 0 dB means the tone came out as
    // strong as it went in.
    return toDb (toneAmplitude (out.data() + settle, measure, hz, rate) / amplitude);
}

class MBandCompressorTest : public DataRootTest
{
protected:
    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (MBandCompressorTest, ItExposesOneMixAndEachBandsCompressorSettings)
{
    auto made = createInternalPlugin (Band::id);
    auto* mb = dynamic_cast<Band*> (made.get());
    ASSERT_NE (mb, nullptr);
    EXPECT_EQ (mb->getName(), "Multiband Compressor");
    ASSERT_EQ (mb->getNumParams(), 27);

    // Three mixes and 3 x 8 band settings make the 27 entries. Setting e of band b sits at 3 + 8b
    // + e, which puts "Hi Threshold" at 3 + 16 + 0 = 19.
    juce::StringArray expected { "Lo Mix", "Mid Mix", "Hi Mix" };
    for (const auto* band : { "Lo", "Mid", "Hi" })
        for (const auto* entry : { " Threshold", " Ratio", " Attack", " Release", " Lookahead", " Window", " Gain", " Knee" })
            expected.add (juce::String (band) + entry);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ (mb->getParam (i)->getName (100), expected[i]) << i;

    EXPECT_FLOAT_EQ (mb->getParam (Band::loThresholdIndex)->getValueInUnits(), -15.0f);
    EXPECT_FLOAT_EQ (mb->getParam (Band::loThresholdIndex + Band::windowEntry)->getValueInUnits(), 256.0f);

    // The three mix entries are one value, held by the crossover, so writing the low one must show
    // in the other two.
    mb->getParam (Band::loMixIndex)->setValueInUnits (30.0f);
    EXPECT_FLOAT_EQ (mb->getParam (Band::midMixIndex)->getValueInUnits(), 30.0f);
    EXPECT_FLOAT_EQ (mb->getParam (Band::hiMixIndex)->getValueInUnits(), 30.0f);
    EXPECT_FLOAT_EQ (mb->crossover.mixParam.getValueInUnits(), 30.0f);

    // Thresholds, unlike the mix, belong to one band: the high one follows in both directions
    // while the low band keeps its default of -15 dB.
    mb->getParam (Band::hiThresholdIndex)->setValueInUnits (-20.0f);
    EXPECT_FLOAT_EQ (mb->highBand.getParam (CompressorProcessor::thresholdIndex)->getValueInUnits(), -20.0f);
    mb->highBand.getParam (CompressorProcessor::thresholdIndex)->setValueInUnits (-7.0f);
    EXPECT_FLOAT_EQ (mb->getParam (Band::hiThresholdIndex)->getValueInUnits(), -7.0f);
    EXPECT_FLOAT_EQ (mb->lowBand.getParam (CompressorProcessor::thresholdIndex)->getValueInUnits(), -15.0f);
}

TEST_F (MBandCompressorTest, WithNoBandCompressingTheLevelIsTheInputsAtEveryMix)
{
    for (const float mix : { 100.0f, 50.0f, 0.0f })
    {
        Band mb;
        mb.getParam (Band::loMixIndex)->setValueInUnits (mix);
        prepareEffect (mb, head, 44100.0);

        // Amplitude 0.01 is -40 dB, 25 dB under the default threshold of -15 dB. At half mix the
        // dry and the split signal are added, so a phase difference between them would show as a
        // dip at some of these frequencies.
        for (const double hz : { 50.0, 300.0, 1000.0, 2200.0, 10000.0 })
            EXPECT_NEAR (processGainDb (mb, hz, 0.01), 0.0, 0.1) << hz << " Hz, mix " << mix;
    }
}

TEST_F (MBandCompressorTest, EachBandIsCompressedByItsOwnCompressor)
{
    {
        Band mb;
        // A sine of amplitude 0.5 peaks at about -6 dB, 42 dB above the middle band's threshold.
        // It would also exceed the -15 dB of the outer bands, so their ratio goes to 0, which
        // leaves their level alone.
        mb.getBandParam (1, Band::thresholdEntry)->setValueInUnits (-48.0f);
        mb.getBandParam (1, Band::ratioEntry)->setValueInUnits (1.0f);
        mb.getBandParam (0, Band::ratioEntry)->setValueInUnits (0.0f);
        mb.getBandParam (2, Band::ratioEntry)->setValueInUnits (0.0f);
        deliverParameterChanges();
        prepareEffect (mb, head, 44100.0);

        EXPECT_LT (processGainDb (mb, 1000.0, 0.5), -20.0);
        EXPECT_NEAR (processGainDb (mb, 100.0, 0.5), 0.0, 0.5);
        EXPECT_NEAR (processGainDb (mb, 8000.0, 0.5), 0.0, 0.5);
    }

    // At -40 dB the low band does not compress, so the 6 dB measured here come from its gain
    // setting alone.
    Band mb;
    mb.getBandParam (0, Band::gainEntry)->setValueInUnits (6.0f);
    deliverParameterChanges();
    prepareEffect (mb, head, 44100.0);
    EXPECT_NEAR (processGainDb (mb, 50.0, 0.01), 6.0, 0.2);
}

TEST_F (MBandCompressorTest, EachBandKeepsItsOwnSettingsThroughAState)
{
    Band mb;
    // The thresholds and gains differ from band to band, so settings restored to the wrong band
    // would be noticed.
    const float thresholds[] = { -30.0f, -20.0f, -5.0f }, gains[] = { 3.0f, 0.0f, 12.0f };
    for (int b = 0; b < 3; ++b)
    {
        mb.getBandParam (b, Band::thresholdEntry)->setValueInUnits (thresholds[b]);
        mb.getBandParam (b, Band::gainEntry)->setValueInUnits (gains[b]);
    }
    mb.getParam (Band::midMixIndex)->setValueInUnits (40.0f);

    Band restored;
    ASSERT_TRUE (loadStateInto (restored, stateOf (mb)));
    for (int b = 0; b < 3; ++b)
    {
        EXPECT_FLOAT_EQ (restored.getBandParam (b, Band::thresholdEntry)->getValueInUnits(), thresholds[b]) << b;
        EXPECT_FLOAT_EQ (restored.getBandParam (b, Band::gainEntry)->getValueInUnits(), gains[b]) << b;
    }
    // The mix was written through the middle entry and is read through the low one, so the shared
    // value must survive the state as well.
    EXPECT_FLOAT_EQ (restored.getParam (Band::loMixIndex)->getValueInUnits(), 40.0f);
    // Reading the band's own compressor shows that the loaded value reached the part that
    // processes audio.
    EXPECT_FLOAT_EQ (restored.highBand.getParam (CompressorProcessor::thresholdIndex)->getValueInUnits(), -5.0f);
}
