/*
 * Checks a gain effect on its own and in a slot of the effects host. Blocks of constant 1 are sent
 * through process, so that each output sample is the gain applied at that moment. The effect moves
 * from the last block's gain to the new one within a block, so a test that wants the settled gain
 * runs a block first and judges the next. The last test compares two levels through the whole host
 * instead of relying on absolute values.
 */
#include "effects/tone/gain/GainProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "fxchain/EffectsHost.h"
#include "fxchain/PluginReferencer.h"

#include "support/ProcessorTestSupport.h"

#include <cmath>

using rivetta::test::constantBuffer;
using rivetta::test::FakePlayHead;
using rivetta::test::fixedHostHead;

namespace
{
// Ownership passes over only when the type fits; otherwise made deletes the effect and the result
// is empty.
std::unique_ptr<GainProcessor> makeGain()
{
    auto made = createInternalPlugin (GainProcessor::id);
    auto* gain = dynamic_cast<GainProcessor*> (made.get());
    if (gain == nullptr)
        return {};
    made.release();
    return std::unique_ptr<GainProcessor> (gain);
}

// Runs one block of constant 1 through process and answers it.
juce::AudioBuffer<float> runOnes (GainProcessor& gain, int n = 512)
{
    auto buffer = constantBuffer (1.0f, n);
    juce::MidiBuffer midi;
    gain.process (buffer, midi);
    return buffer;
}

// Averages the squares over both channels in double precision, so a sine of amplitude 0.25 gives
// about 0.177. The buffer must not be empty, or the division yields NaN.
double rms (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);
    return std::sqrt (sum / (b.getNumChannels() * b.getNumSamples()));
}
} // namespace

class GainProcessorTest : public rivetta::test::DataRootTest
{
};

TEST_F (GainProcessorTest, FactoryMakesTheGainEffectWithItsOneParameter)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getName(), "Gain");
    EXPECT_EQ (gain->effectId, 40);

    ASSERT_EQ (gain->getParameters().size(), 1);
    auto* p = gain->getParam (0);
    EXPECT_EQ (p->getName (100), "Gain");
    EXPECT_EQ (p->getUnits(), "dB");
    EXPECT_EQ (p->getOuterRange().start, -100.0f);
    EXPECT_EQ (p->getOuterRange().end, 24.0f);
    EXPECT_FLOAT_EQ (p->getValueInUnits(), 0.0f);
    // Two scales are involved. The value object's is linear over the range, so 0 dB lies at 100 /
    // 124 = 0.80645, while the parameter's normalised scale is skewed and puts it at 0.5.
    EXPECT_NEAR (p->getValueObject()->getDefaultProportion(), 0.8064516f, 1.0e-6f);
    EXPECT_NEAR (p->getNormalisedValue(), 0.5f, 1.0e-4f); // 0 dB sits in the middle of the travel

    juce::PluginDescription d;
    gain->fillInPluginDescription (d);
    // The id, format and category are what the slot test below fills in by hand to ask for this
    // effect.
    EXPECT_EQ (d.uniqueId, 40);
    EXPECT_EQ (d.pluginFormatName, "custom");
    EXPECT_EQ (d.category, "Native");
}

TEST_F (GainProcessorTest, BottomOfTheRangeIsSilenceAndJustAboveIsAFixedTinyGain)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);

    // Taken literally, -100 dB would be a gain of 0.00001. The bottom of the range is a case of
    // its own and must give exact zeros.
    gain->getParam (0)->setValueInUnits (-100.0f);
    // This block still ramps down from the previous gain, so its output is thrown away and the
    // next one is judged.
    runOnes (*gain);
    const auto silent = runOnes (*gain);
    EXPECT_EQ (silent.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (silent.getMagnitude (1, 0, 512), 0.0f);

    gain->getParam (0)->setValueInUnits (-99.9f);
    // Makes sure that -99.9 survives the skewed scale; rounded down to -100 it would silence the
    // output and blur the two cases.
    ASSERT_NEAR (gain->getParam (0)->getValueInUnits(), -99.9f, 1.0e-4f);
    runOnes (*gain);
    const auto tiny = runOnes (*gain);
    for (int c = 0; c < 2; ++c)
        for (const int i : { 0, 255, 511 })
            EXPECT_NEAR (tiny.getSample (c, i), 1.0116e-5, 1.0e-9) << i;
}

TEST_F (GainProcessorTest, ChangesRampAcrossOneBlockAndTheFirstBlockFadesIn)
{
    auto gain = makeGain();
    ASSERT_NE (gain, nullptr);
    constexpr int n = 512;

    // The first block after construction rises from silence to the set gain (0 dB).
    const auto first = runOnes (*gain, n);
    for (const int i : { 0, 1, 256, 511 })
        EXPECT_NEAR (first.getSample (0, i), (float) i / n, 1.0e-6f) << i;

    // A jump from 0 to +24 dB is a ramp, not a step.
    gain->getParam (0)->setValueInUnits (24.0f);
    const auto ramp = runOnes (*gain, n);
    const auto top = std::pow (10.0, 24.0 / 20.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (ramp.getSample (c, i), 1.0 + i * (top - 1.0) / n, 1.0e-5) << i;
    // The stored gain is the exact target and not the last sample's value, so the next ramp joins
    // on without a gap.
    EXPECT_NEAR (gain->getLastGain(), 15.848932f, 1.0e-5f);

    // A buffer marked clear stays untouched.
    juce::AudioBuffer<float> cleared (2, n);
    cleared.clear();
    juce::MidiBuffer midi;
    gain->process (cleared, midi);
    // Asking a JUCE buffer for write access drops its cleared mark, so the mark survives only if
    // the effect skips such a buffer.
    EXPECT_TRUE (cleared.hasBeenCleared());
}

TEST_F (GainProcessorTest, InAnEffectSlotSixDecibelsRaiseTheOutputBySixDecibels)
{
    // Builds a fresh host for each level, so no gain or ramp is carried over from one measurement
    // to the other.
    auto measure = [] (float decibels) {
        EffectsHost host;
        auto description = std::make_unique<juce::PluginDescription>();
        description->name = "Gain";
        description->pluginFormatName = "custom";
        description->category = "Native";
        description->uniqueId = GainProcessor::id;
        host.addPlugin (std::move (description));
        // The slot applies the request on the message thread.
        rivetta::test::pumpUntil ([&host] { return host.getPluginInSlot (0) != nullptr; });

        auto* gain = dynamic_cast<GainProcessor*> (host.getPluginInSlot (0));
        // NaN fails the ASSERT_GT below, since a comparison with NaN is false; a missing effect
        // cannot pass as a level.
        if (gain == nullptr)
            return std::numeric_limits<double>::quiet_NaN();
        gain->getParam (0)->setValueInUnits (decibels);

        auto head = fixedHostHead();
        host.setPlayHead (&head);
        host.prepareToPlay (44100.0, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        double level = 0.0;
        for (int block = 0; block < 20; ++block) // past the chain's and the effect's ramps
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.25f * std::sin (0.0625f * (float) (block * 512 + i)));
            host.processBlock (buffer, midi);
            // Overwritten in each round, so what is returned is the level of the twentieth block,
            // after the ramps.
            level = rms (buffer);
        }
        // head is declared after host and so destroyed first; the host must not keep a pointer to
        // it.
        host.setPlayHead (nullptr);
        return level;
    };

    const auto atZero = measure (0.0f);
    const auto atSix = measure (6.0f);
    ASSERT_GT (atZero, 0.1);
    // Dividing the two levels cancels whatever gain the rest of the chain has. 6 dB is a factor of
    // about 1.995.
    EXPECT_NEAR (20.0 * std::log10 (atSix / atZero), 6.0, 0.01);
}
