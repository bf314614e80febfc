/*
 * Checks an effect that owns an equaliser and a compressor and follows the equaliser with a
 * low-pass and an optional limiter. Most sound tests call process directly, without setting the
 * enabled parameter themselves, and compare levels with computed ones; the bypass is seen by
 * running the effect in a slot. The equaliser's bands appear as parameters of the effect by
 * sharing value objects, which the state test relies on after a reload.
 */
#include "effects/tone/picante/PicanteProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "support/EffectConformance.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

using namespace rivetta::test;

namespace
{
// The last output sample of `process` fed a constant for 0.1 s.
float constantThrough (PicanteProcessor& p, float value)
{
    juce::AudioBuffer<float> buffer (2, 441);
    juce::MidiBuffer midi;
    // Ten blocks of 441 samples are 4410, which is 0.1 s at 44.1 kHz. The buffer is refilled each
    // time because process overwrites it in place.
    for (int b = 0; b < 10; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, 441);
        p.process (buffer, midi);
    }
    return buffer.getSample (1, 440);
}

// The gain in dB a sine at amplitude 0.5 goes through `process` with, over 0.5 s after 0.2 s.
double processGainDb (PicanteProcessor& p, double hz, double rate)
{
    // At 44.1 kHz this is 8820 samples to settle and 22050 to measure. The loop runs in whole
    // blocks, 61 * 512 = 31232 samples, so the output always covers the 30870 needed.
    const int settle = (int) (0.2 * rate), measure = (int) (0.5 * rate);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int start = 0; start < settle + measure; start += 512)
    {
        // The phase comes from start + i, so the sine runs on across block borders without a click
        // that would disturb the reading.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) (start + i) / rate));
        p.process (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    // Dividing by the input amplitude of 0.5 makes an unchanged sine read 0 dB.
    return toDb (toneAmplitude (out.data() + settle, measure, hz, rate) / 0.5);
}

class PicanteTest : public DataRootTest
{
protected:
    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (PicanteTest, ANewOneIsBypassedWithItsFilterOnAndItsCompressorPreset)
{
    auto made = createInternalPlugin (PicanteProcessor::id);
    auto* p = dynamic_cast<PicanteProcessor*> (made.get());
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Picante");
    ASSERT_EQ (p->getNumParams(), 36);

    const char* names[] = { "Enabled", "Mix", "Limit", "Q", "Filter" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (p->getParam (i)->getName (100), names[i]) << i;
    EXPECT_EQ (p->getParam (PicanteProcessor::useLimiterIndex)->name, "Use Limiter");
    EXPECT_EQ (p->getParam (PicanteProcessor::filterMixIndex)->name, "Filter Mix");
    // The pointers are compared, not the values: both parameters must hold the same value object,
    // so that moving one moves the other.
    for (int k = 0; k < GraphicEQProcessor::numBands; ++k)
        EXPECT_EQ (p->getParam (PicanteProcessor::firstBandIndex + k)->getValueObject(),
                   p->equaliser.getParam (GraphicEQProcessor::firstBandIndex + k)->getValueObject());
    EXPECT_EQ (p->getParam (PicanteProcessor::qIndex)->getValueObject(), p->equaliser.getParam (GraphicEQProcessor::qIndex)->getValueObject());

    EXPECT_FLOAT_EQ (p->enabledParam.getValueInUnits(), 0.0f);
    EXPECT_FLOAT_EQ (p->getParam (PicanteProcessor::useLimiterIndex)->getNormalisedValue(), 0.0f);
    EXPECT_FLOAT_EQ (p->getParam (PicanteProcessor::filterMixIndex)->getNormalisedValue(), 1.0f);
    EXPECT_EQ ((juce::uint32) p->getParam (PicanteProcessor::useLimiterIndex)->getValueObject()->getDisplayStyle(), 0xff008080u);
    EXPECT_EQ ((juce::uint32) p->getParam (PicanteProcessor::filterMixIndex)->getValueObject()->getDisplayStyle(), 0xff4c004cu);

    const std::pair<int, float> preset[] = { { CompressorProcessor::autoReleaseIndex, 1.0f }, { CompressorProcessor::attackIndex, 0.25f }, { CompressorProcessor::windowIndex, 128.0f }, { CompressorProcessor::softClipIndex, 1.0f }, { CompressorProcessor::autoMakeupIndex, 1.0f } };
    for (const auto& [index, value] : preset)
        EXPECT_NEAR (p->compressor.getParam (index)->getValueInUnits(), value, 1.0e-4f) << index;

    // bypassed in a slot: what goes in comes out
    EffectSlotRig rig (PicanteProcessor::id, 44100.0, 512);
    ASSERT_NE (rig.getEffect(), nullptr);
    const auto sine = [] (int, juce::int64 i) { return 0.5f * (float) std::sin (0.3 * (double) i); };
    for (int b = 0; b < 4; ++b)
    {
        const auto& out = rig.run (sine);
        // After a run the rig's position is at the end of the block, so sample i was made at
        // position - 512 + i. Comparing with the sine at that very time also rules out any delay.
        for (int i = 0; i < 512; i += 37)
            ASSERT_FLOAT_EQ (out.getSample (0, i), sine (0, rig.position - 512 + i));
    }
}

TEST_F (PicanteTest, EnabledItIsTheEqualiserThenTheEightKilohertzLowPass)
{
    // Rate, frequency and level. The levels fit a second-order Butterworth low-pass made with the
    // bilinear transform, which is why 16 kHz is cut less at higher rates. At 48 kHz the warped
    // ratio is tan (60 deg) / tan (30 deg) = 3, and -10 * log10 (1 + 3^4) = -19.14 dB.
    const std::tuple<double, double, double> levels[] = {
        { 44100.0, 1000.0, 0.0 },
        { 44100.0, 8000.0, -3.01 },
        { 44100.0, 16000.0, -21.26 },
        { 48000.0, 16000.0, -19.14 },
        { 96000.0, 16000.0, -13.53 },
    };

    for (const auto& [rate, hz, db] : levels)
    {
        PicanteProcessor p;
        prepareEffect (p, head, rate);
        EXPECT_NEAR (processGainDb (p, hz, rate), db, 0.1) << hz << " Hz at " << rate;
    }

    PicanteProcessor p;
    // The stages are in series, so their gains in dB add: 12 - 0.07 = 11.93.
    p.getParam (PicanteProcessor::firstBandIndex + 15)->setValueInUnits (12.0f);
    prepareEffect (p, head, 44100.0);
    EXPECT_NEAR (processGainDb (p, 2957.0, 44100.0), 11.93, 0.1) << "band 15 up, the low-pass 0.07 dB down there";
}

TEST_F (PicanteTest, TheLimiterIsTanhNormalisedToOneThenTheSoftClip)
{
    PicanteProcessor p;
    p.getParam (PicanteProcessor::useLimiterIndex)->setValueInUnits (1.0f);
    p.getParam (PicanteProcessor::filterMixIndex)->setValueInUnits (0.0f);
    prepareEffect (p, head, 44100.0);

    // Full scale has to stay at exactly one through both curves. For 0.5 the level fits tanh (0.5)
    // / tanh (1) = 0.6068 followed by 1.5x - 0.5x^3, which is 0.9102 - 0.1117 = 0.7985. The
    // negative input shows that the curve is symmetric.
    EXPECT_FLOAT_EQ (constantThrough (p, 1.0f), 1.0f);
    EXPECT_NEAR (constantThrough (p, 0.5f), 0.7985f, 1.0e-3f);
    EXPECT_NEAR (constantThrough (p, -0.5f), -0.7985f, 1.0e-3f);
}

TEST_F (PicanteTest, ItsCompressorTakesNoPartAndAnEmptyBlockStaysUntouched)
{
    const auto render = [this] (bool moveCompressor) {
        PicanteProcessor p;
        p.getParam (PicanteProcessor::useLimiterIndex)->setValueInUnits (1.0f);
        // A threshold this low with 12 dB of gain after it would change the sine clearly if the
        // compressor were in the signal path.
        if (moveCompressor)
        {
            p.compressor.getParam (CompressorProcessor::thresholdIndex)->setValueInUnits (-48.0f);
            p.compressor.getParam (CompressorProcessor::ratioIndex)->setValueInUnits (1.0f);
            p.compressor.getParam (CompressorProcessor::postGainIndex)->setValueInUnits (12.0f);
        }
        deliverParameterChanges();
        prepareEffect (p, head, 44100.0);

        // The empty block goes through the same processor before the sine does, so the render also
        // covers processing that carries on after it.
        juce::AudioBuffer<float> empty (2, 0);
        juce::MidiBuffer midi;
        p.process (empty, midi);
        EXPECT_EQ (empty.getNumSamples(), 0);
        return runSine (p, 1000.0, 44100.0, 8192);
    };

    // Whole renders are compared for equality with no tolerance, so even a tiny influence of the
    // compressor fails the test.
    EXPECT_EQ (render (false), render (true));
}

TEST_F (PicanteTest, ItsStateHoldsTheCompressorThenTheEqualiser)
{
    PicanteProcessor p;
    p.getParam (PicanteProcessor::firstBandIndex + 15)->setValueInUnits (6.0f);
    p.compressor.getParam (CompressorProcessor::thresholdIndex)->setValueInUnits (-30.0f);

    juce::ValueTree tree ("state");
    p.saveExtraState (tree);
    // The order of the two children is part of the saved format: compressor first, equaliser
    // second.
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType(), p.compressor.getStateName());
    EXPECT_EQ (tree.getChild (1).getType(), p.equaliser.getStateName());

    PicanteProcessor restored;
    ASSERT_TRUE (loadStateInto (restored, stateOf (p)));
    // The band is read through the effect and through its equaliser, since both must still agree
    // after the reload.
    EXPECT_FLOAT_EQ (restored.getParam (PicanteProcessor::firstBandIndex + 15)->getValueInUnits(), 6.0f);
    EXPECT_FLOAT_EQ (restored.equaliser.getParam (GraphicEQProcessor::firstBandIndex + 15)->getValueInUnits(), 6.0f);
    EXPECT_FLOAT_EQ (restored.compressor.getParam (CompressorProcessor::thresholdIndex)->getValueInUnits(), -30.0f);
}
