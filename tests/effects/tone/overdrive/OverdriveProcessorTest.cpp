/*
 * Checks an overdrive chain of pre-gain, fattening, harmonic distortion, soft clip, equaliser and
 * compressor, with a scope fed on the side. A new instance is bypassed, so the sound tests start
 * from makeNeutral, which switches it on and makes the stages neutral, and then turn up one
 * setting to see its effect alone. Levels are measured on sines after a second of settling,
 * fattening on a constant. The parameter tests compare the outer entries with the nested effects
 * and load a state saved with another range.
 */
#include "effects/tone/overdrive/OverdriveProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "support/EffectConformance.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"

#include <numeric>

using namespace rivetta::test;

namespace
{
constexpr double rate = 44100.0;

// `length` samples of a sine of the given amplitude through `process` in 512-sample blocks; channel 0 out.
std::vector<float> processSine (OverdriveProcessor& p, double hz, float amplitude, int length)
{
    // Whole blocks are processed, so the result may exceed `length`: 66150 samples become 130
    // blocks, 66560 samples.
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += 512)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) (start + i) / rate));
        p.process (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }

    return out;
}

// The level in dB of the tone at hz over 0.5 s after 1 s (the compressor's output settles within it).
double levelDb (OverdriveProcessor& p, double inHz, float amplitude, double measuredHz)
{
    // The first 44100 samples are skipped and the next 22050 measured. The tone measured may
    // differ from the one fed in, which is how a harmonic is read.
    const int settle = (int) rate, measure = (int) (0.5 * rate);
    const auto out = processSine (p, inHz, amplitude, settle + measure);
    return toDb (toneAmplitude (out.data() + settle, measure, measuredHz, rate));
}

// The helper leaves most settings at their defaults and changes two: a new effect is disabled, and
// its compressor would otherwise act. Changes are delivered before prepareEffect; tests that need
// more turn it up afterwards, on the prepared effect.
class OverdriveTest : public DataRootTest
{
protected:
    // Enabled, with every stage neutral: no distortion, no fattening, flat equaliser, compressor at ratio 0.
    std::unique_ptr<OverdriveProcessor> makeNeutral()
    {
        auto p = std::make_unique<OverdriveProcessor>();
        p->enabledParam.setValueInUnits (1.0f);
        p->getParam (OverdriveProcessor::ratioIndex)->setValueInUnits (0.0f);
        deliverParameterChanges();
        prepareEffect (*p, head, rate, 512);
        return p;
    }

    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (OverdriveTest, ANewOneHasItsEntriesInOrderAndIsBypassed)
{
    auto made = createInternalPlugin (OverdriveProcessor::id);
    auto* p = dynamic_cast<OverdriveProcessor*> (made.get());
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Overdrive 5");
    ASSERT_EQ (p->getNumParams(), OverdriveProcessor::numParams);

    // The internal names and the shown ones differ in two places, "Low" against "Lo" and "Mid Hi"
    // against "Mid-Hi", so each list is checked for itself.
    const char* names[] = { "Enabled", "Mix", "Pre Gain", "Fatten", "Dist B", "Dist C", "Dist D", "Dist E", "Low", "Mid", "Mid Hi", "Hi", "Threshold", "Ratio", "Gain" };
    const char* shown[] = { "Enabled", "Mix", "Pre Gain", "Fatten", "Dist B", "Dist C", "Dist D", "Dist E", "Lo", "Mid", "Mid-Hi", "Hi", "Threshold", "Ratio", "Gain" };
    for (int i = 0; i < OverdriveProcessor::numParams; ++i)
    {
        EXPECT_EQ (p->getParam (i)->name, names[i]) << i;
        EXPECT_EQ (p->getParam (i)->getName (100), shown[i]) << i;
    }

    // Equaliser and compressor entries are the same value objects as those of the nested effects,
    // so a change on either side needs no copying.
    EXPECT_EQ (p->getParam (OverdriveProcessor::lowIndex)->getValueObject(), p->multiBandEq.getParam (MultiBandEQProcessor::lowIndex)->getValueObject());
    EXPECT_EQ (p->getParam (OverdriveProcessor::ratioIndex)->getValueObject(), p->compressor.getParam (CompressorProcessor::ratioIndex)->getValueObject());
    EXPECT_FLOAT_EQ (p->enabledParam.getValueInUnits(), 0.0f);
    // The range is -100 to 24 dB, whose plain middle would be -38 dB; the skew moves 0 dB to the
    // normalised 0.5.
    EXPECT_NEAR (p->getParam (OverdriveProcessor::preGainIndex)->getDefaultValue(), 0.5f, 1.0e-4f); // 0 dB at the skewed centre

    const std::pair<int, float> preset[] = { { CompressorProcessor::autoReleaseIndex, 1.0f }, { CompressorProcessor::attackIndex, 0.25f }, { CompressorProcessor::windowIndex, 128.0f }, { CompressorProcessor::softClipIndex, 1.0f } };
    for (const auto& [index, value] : preset)
        EXPECT_NEAR (p->compressor.getParam (index)->getValueInUnits(), value, 1.0e-4f) << index;

    prepareEffect (*p, head, rate, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    // The phase offset between the channels makes a swap visible. Bypassed, the samples must come
    // back bit for bit, and the scope must have received nothing.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, 0.9f * (float) std::sin (0.05 * i + c));
    const juce::AudioBuffer<float> copy (buffer);
    juce::MidiBuffer midi;
    p->process (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (c, i), copy.getSample (c, i));
    EXPECT_EQ (p->scope.getNumPending(), 0);
}

TEST_F (OverdriveTest, NeutralItGainsTheSoftClipsSlopeAndItsGainsActAsSet)
{
    // -40 dB is an amplitude of 0.01, small enough for the cubic term of the clip 1.5 (x - x^3 /
    // 3) to vanish. What remains is the slope 1.5, and 20 log10 1.5 = 3.52 dB.
    const float quiet = juce::Decibels::decibelsToGain (-40.0f);
    const auto inDb = toDb (quiet);

    auto neutral = makeNeutral();
    EXPECT_NEAR (levelDb (*neutral, 1000.0, quiet, 1000.0) - inDb, 3.52, 0.05);

    auto louder = makeNeutral();
    louder->getParam (OverdriveProcessor::gainIndex)->setValueInUnits (6.0f);
    EXPECT_NEAR (levelDb (*louder, 1000.0, quiet, 1000.0) - inDb, 3.52 + 6.02, 0.05);

    auto silent = makeNeutral();
    // -100 dB is the bottom of the range and must mean off: a plain conversion would leave a
    // factor of 0.00001, not the exact zeros expected here.
    silent->getParam (OverdriveProcessor::preGainIndex)->setValueInUnits (-100.0f);
    for (const auto v : processSine (*silent, 1000.0, 0.5f, 22050))
        ASSERT_EQ (v, 0.0f);
}

TEST_F (OverdriveTest, FullFatteningTakesTheCubeRootBeforeTheClip)
{
    auto p = makeNeutral();
    p->getParam (OverdriveProcessor::fattenIndex)->setValueInUnits (100.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // 100 blocks are 51200 samples, over a second, so that smoothing and the compressor have
    // settled before the last sample is read. The input is refilled each time because processing
    // overwrites it.
    for (int b = 0; b < 100; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.125f, 512);
        p->process (buffer, midi);
    }

    // cube root 0.5, then 1.5 (0.5 - 0.5^3 / 3)
    EXPECT_NEAR (buffer.getSample (0, 511), 0.6875f, 1.0e-3f);
    EXPECT_NEAR (buffer.getSample (1, 511), 0.6875f, 1.0e-3f);
}

TEST_F (OverdriveTest, TheOrderTwoStageAddsItsHarmonicWithoutDc)
{
    // The neutral chain gives the floor at 2 kHz: its soft clip is symmetric and produces odd
    // harmonics, so hardly anything is there until the order-two stage is turned up.
    auto clean = makeNeutral();
    const auto without = levelDb (*clean, 1000.0, 0.5f, 2000.0);

    auto driven = makeNeutral();
    driven->getParam (OverdriveProcessor::distBIndex)->setValueInUnits (100.0f);
    const int settle = (int) rate, measure = (int) (0.5 * rate);
    const auto out = processSine (*driven, 1000.0, 0.5f, settle + measure);

    EXPECT_GE (toDb (toneAmplitude (out.data() + settle, measure, 2000.0, rate)) - without, 60.0);
    // Squaring a sine produces a constant offset along with the second harmonic. The mean over the
    // part after the first second must be near zero, so that offset has to be gone from the
    // output.
    EXPECT_NEAR (std::accumulate (out.begin() + settle, out.end(), 0.0) / (double) (out.size() - (size_t) settle), 0.0, 1.0e-3);
}

TEST_F (OverdriveTest, TheScopeTakesEveryTenthSampleAcrossBlocks)
{
    auto p = makeNeutral();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float values[512];

    // The counts stay near 50 instead of adding up from block to block, so read has to empty the
    // scope. Silent blocks count as well, and 512 places are more than one block delivers.
    for (const int expected : { 51, 51, 50, 50, 50 })
    {
        buffer.clear();
        p->process (buffer, midi);
        EXPECT_EQ (p->scope.read (values, 512), expected);
    }
}

TEST_F (OverdriveTest, AStateWithAnotherPreGainRangeLoadsWithTheFullRangeAndItsValue)
{
    OverdriveProcessor source;
    auto* preGain = source.getParam (OverdriveProcessor::preGainIndex);
    // The narrower range is part of what gets saved. The assertion below makes sure it took hold,
    // since otherwise the load would have nothing to widen.
    preGain->setRange (-20.0f, 10.0f);
    preGain->setValueInUnits (5.0f);
    source.getParam (OverdriveProcessor::lowIndex)->setValueInUnits (-6.0f);
    ASSERT_EQ (preGain->getCurrentRange().start, -20.0f);

    OverdriveProcessor target;
    ASSERT_TRUE (loadStateInto (target, stateOf (source)));

    const auto* loaded = target.getParam (OverdriveProcessor::preGainIndex);
    // The loaded entry must return to -100 to 24 dB and still read 5 dB. Carrying over the
    // normalised position from the range of -20 to 10 dB would not do, because the same position
    // means another level in the wider range.
    EXPECT_EQ (loaded->getCurrentRange().start, -100.0f);
    EXPECT_EQ (loaded->getCurrentRange().end, 24.0f);
    EXPECT_EQ (loaded->getOuterRange().start, -100.0f);
    EXPECT_EQ (loaded->getOuterRange().end, 24.0f);
    EXPECT_EQ (loaded->getUnits(), "dB");
    EXPECT_NEAR (loaded->getValueInUnits(), 5.0f, 1.0e-3f);
    // Read from the nested equaliser itself, to show that the state reaches the inner effect too.
    EXPECT_NEAR (target.multiBandEq.getParam (MultiBandEQProcessor::lowIndex)->getValueInUnits(), -6.0f, 1.0e-3f);
}
