/*
 * Runs RingModProcessor in a ModulationRig and checks its parameters, its spectrum and how it
 * copes with changed blocks and switched sections. The signal tests build a rig, set parameters,
 * run generated input and read what the rig recorded in rig.out. Two tests then pass a buffer of
 * their own straight to process, with a channel count or length the rig was not built for. Rigs
 * are not shared between tests.
 */
#include "effects/motion/ModulationRig.h"
#include "effects/motion/ringmod/RingModProcessor.h"

using namespace rivetta::test;

namespace
{
using Rig = ModulationRig<RingModProcessor>;

class RingMod : public DataRootTest
{
};
} // namespace

TEST_F (RingMod, NameIdEntriesAndCarrier)
{
    Rig rig (44100.0, 512);
    EXPECT_EQ (rig.effect->getName(), "RingMod");
    EXPECT_EQ (rig.effect->effectId, 32);

    const juce::StringArray names { "Enabled", "Mix", "Freq", "Skew", "Phase", "Tone", "Tone Depth",
                                    "Flanger Enable", "Flanger Mix", "Flanger F", "Flanger Feedback",
                                    "Chorus Enable", "Chorus Mix", "Chorus F", "Chorus Depth",
                                    "Filter Enable", "Filter Mix", "Filter F", "Filter Res" };
    // Stops here on a wrong count, since the loop below would otherwise ask getParam for an index
    // that may not exist. The list is in index order, so moving a parameter fails as well as
    // renaming it.
    ASSERT_EQ (rig.effect->getNumParams(), names.size());
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (rig.effect->getParam (i)->getName (30), names[i]) << i;

    EXPECT_FLOAT_EQ (rig.effect->carrier.oscillator.overtoneDepth, 8.0f);
    EXPECT_TRUE (rig.effect->carrier.oscillator.stereo);
    EXPECT_EQ (rig.param (RingModProcessor::freqIndex).getUnits(), "semis");

    for (const int section : { (int) RingModProcessor::flangerEnableIndex, (int) RingModProcessor::chorusEnableIndex, (int) RingModProcessor::filterEnableIndex })
        EXPECT_EQ (rig.param (section).getValueInUnits(), 0.0f) << section;

    EXPECT_FLOAT_EQ (rig.param (RingModProcessor::flangerFeedbackIndex).getValueInUnits(), 10.0f);
    EXPECT_NEAR (rig.param (RingModProcessor::chorusDepthIndex).getValueInUnits(), 66.0f, 0.01f);
    EXPECT_FLOAT_EQ (rig.param (RingModProcessor::filterResIndex).getValueInUnits(), 1.2f);
    EXPECT_FLOAT_EQ (rig.effect->flanger.getParam (FlangerProcessor::spreadIndex)->getValueInUnits(), 1.0f);
    EXPECT_EQ (rig.effect->chorus.getParam (ChorusProcessor::stereoIndex)->getValueInUnits(), 1.0f);
}

TEST_F (RingMod, TheProductHasTheSumAndDifferenceLinesOnly)
{
    Rig rig (44100.0, 512);
    rig.runSeconds (1.5, sineInput (1000.0, 44100.0));
    EXPECT_NEAR (rig.effect->carrier.getFrequency(), 261.63f, 0.01f);

    // Leaves the first half second out of the measurement. The window ends at sample 54818, inside
    // the roughly 66150 samples that were run.
    const auto* out = rig.out[0].data() + 22050;
    const int length = 32768;
    const auto lower = toDb (toneAmplitude (out, length, 1000.0 - 261.63, 44100.0) / 0.5);
    const auto upper = toDb (toneAmplitude (out, length, 1000.0 + 261.63, 44100.0) / 0.5);
    const auto input = toDb (toneAmplitude (out, length, 1000.0, 44100.0) / 0.5);

    // The carrier at -3.01 dB, halved by the product (-9.03 dB), and its own DC high-pass at half its
    // frequency takes 0.26 dB off at the carrier frequency.
    const auto expected = -9.03 + 20.0 * std::log10 (1.0 / std::sqrt (1.0 + 1.0 / 16.0));
    EXPECT_NEAR (lower, expected, 0.1);
    EXPECT_NEAR (upper, expected, 0.1);
    // The sidebands are expected at about -9.29 dB, so what is left of the 1000 Hz input has to
    // stay below about -69 dB.
    EXPECT_LT (input, std::min (lower, upper) - 60.0);

    // The carrier's second channel is inverted.
    for (size_t i = 0; i < rig.out[0].size(); ++i)
        ASSERT_FLOAT_EQ (rig.out[1][i], -rig.out[0][i]) << i;
}

TEST_F (RingMod, AMonoBlockModulatesItsOneChannel)
{
    Rig rig (44100.0, 512);
    rig.run (4, sineInput (1000.0, 44100.0));

    juce::AudioBuffer<float> mono (1, 512);
    mono.clear();
    // A constant 0.5 makes the output a scaled copy of the carrier. Its period at 261.63 Hz is
    // about 169 samples, so the block holds three periods, and samples 0 and 100 are about 0.6 of
    // a period apart.
    for (int i = 0; i < 512; ++i)
        mono.setSample (0, i, 0.5f);
    juce::MidiBuffer midi;
    rig.effect->process (mono, midi);

    // The product with a moving carrier is not the constant input.
    EXPECT_GT (mono.getMagnitude (0, 0, 512), 0.05f);
    EXPECT_LT (mono.getMagnitude (0, 0, 512), 0.5f);
    EXPECT_GT (std::abs (mono.getSample (0, 100) - mono.getSample (0, 0)), 1.0e-3f);
}

TEST_F (RingMod, ABlockLengthChangeResizesBothBuffersFirst)
{
    Rig rig (44100.0, 512);
    rig.run (2, sineInput (1000.0, 44100.0));
    EXPECT_EQ (rig.effect->getCarrierBlockLength(), 512);

    // One length below the prepared 512, one above it and one tiny. A single process call has to
    // do the resizing, as prepareToPlay is not called in between.
    for (const int n : { 300, 1024, 7 })
    {
        juce::AudioBuffer<float> block (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, 0.5f * (float) std::sin (0.1 * i));
        juce::MidiBuffer midi;
        rig.effect->process (block, midi);

        EXPECT_EQ (rig.effect->getCarrierBlockLength(), n);
        EXPECT_EQ (rig.effect->getWorkLength(), n);
        EXPECT_GT (block.getMagnitude (0, n), 0.0f) << n;
        EXPECT_LT (block.getMagnitude (0, n), 0.5f) << n;
    }
}

TEST_F (RingMod, SectionsRunWhenSwitchedOn)
{
    auto level = [] (bool flanger, bool chorus, bool filter) {
        Rig rig (44100.0, 512);
        rig.param (RingModProcessor::flangerEnableIndex).setValueInUnits (flanger ? 1.0f : 0.0f);
        rig.param (RingModProcessor::chorusEnableIndex).setValueInUnits (chorus ? 1.0f : 0.0f);
        rig.param (RingModProcessor::filterEnableIndex).setValueInUnits (filter ? 1.0f : 0.0f);
        rig.runSeconds (1.0, sineInput (1000.0, 44100.0));
        for (const auto x : rig.out[0])
            EXPECT_TRUE (std::isfinite (x));
        return rig.out[0];
    };

    // The reference run. level builds a fresh rig per call, so the switches are the one thing that
    // differs between runs.
    const auto plain = level (false, false, false);
    for (const auto& sections : { std::array<bool, 3> { true, false, false }, std::array<bool, 3> { false, true, false }, std::array<bool, 3> { false, false, true } })
    {
        const auto processed = level (sections[0], sections[1], sections[2]);
        double difference = 0.0;
        for (size_t i = 22050; i < plain.size(); ++i)
            difference += std::abs (processed[i] - plain[i]);
        // Over about 22050 samples a sum of 1.0 is a mean change of 0.000045 per sample, which
        // shows that the section ran but says nothing about its sound.
        EXPECT_GT (difference, 1.0) << sections[0] << sections[1] << sections[2];
    }
}
