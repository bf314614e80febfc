/*
 * Loads impulse response files into a convolution processor and compares its output with values
 * worked out by hand or by a direct sum. Responses become active some time after the load call, so
 * the tests that listen first wait until the expected first tap and length appear. Expected levels
 * rest on one rule: the taps are scaled so that the root of their summed squares is 0.125. The
 * remaining tests follow the load counter and the remembered path through prepare, reset, failed
 * loads and saving.
 */
#include "effects/motion/convolution/ConvolutionProcessor.h"

#include "effects/InternalPluginFactory.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/ResponseFileSupport.h"

#include <algorithm>

using namespace rivetta::test;

namespace
{
class ConvolutionTest : public DataRootTest
{
protected:
    juce::File file (const juce::String& name) const { return dataRoot.getAppData().getChildFile ("responses").getChildFile (name); }

    // Tells whether the processor would write a file path at this moment, by saving into a scratch
    // tree that is then thrown away.
    static bool savesFile (ConvolutionProcessor& p)
    {
        juce::ValueTree state ("state");
        p.saveExtraState (state);
        return state.hasProperty ("file");
    }

    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (ConvolutionTest, IsTheImpulseTesterWithOneEntryAndOnlyEverAMember)
{
    ConvolutionProcessor p;
    EXPECT_EQ (p.getName(), "Impulse Tester");
    EXPECT_EQ (p.effectId, 33);
    ASSERT_EQ (p.getNumParams(), 1);
    EXPECT_EQ (p.getParam (0)->getName (100), "Mix");
    // The factory has no entry for this id, so the processor can only be had by constructing it
    // directly, as the tests do.
    EXPECT_EQ (createInternalPlugin (ConvolutionProcessor::id), nullptr);
}

TEST_F (ConvolutionTest, AResponseFileIsNormalisedAndPlaysWithoutDelay)
{
    {
        ConvolutionProcessor p;
        ASSERT_TRUE (p.loadImpulseResponse (writeUnitImpulse (file ("one.wav")).getFullPathName()));
        prepareEffect (p, head, 44100.0);
        // A single tap of 1 has energy 1, so normalising leaves 0.125 and a length of one sample.
        ASSERT_TRUE (waitForResponse (p, 0.125f, 1));

        // a steady signal comes out 0.125 times, sample for sample
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.5f * (float) std::sin (0.05 * i));
        // Processing overwrites the buffer in place, so the input is copied first for the
        // comparison.
        const auto input = buffer;
        p.process (buffer, midi);
        for (int i = 0; i < 512; i += 37)
            EXPECT_NEAR (buffer.getSample (1, i), 0.125f * input.getSample (1, i), 1.0e-5f) << i;
    }

    // two taps share the normalised energy: 0.125 / sqrt (1.25) and half of it, 100 samples later
    ConvolutionProcessor p;
    // The energy is 1 + 0.25 = 1.25, whose root is about 1.118, so the taps become 0.1118 and
    // 0.0559. The length is 101 because the second tap sits at index 100.
    ASSERT_TRUE (p.loadImpulseResponse (writeResponse (file ("two.wav"), { { 0, 1.0f }, { 100, 0.5f } }, 101).getFullPathName()));
    prepareEffect (p, head, 44100.0);
    ASSERT_TRUE (waitForResponse (p, 0.1118f, 101));
    const auto answer = impulseAnswer (p, 512);
    EXPECT_NEAR (answer[0], 0.1118f, 1.0e-4f);
    EXPECT_NEAR (answer[100], 0.0559f, 1.0e-4f);
    // Between the taps and just after the last one the answer must be silent, which shows that
    // nothing is smeared or repeated.
    EXPECT_NEAR (answer[50], 0.0f, 1.0e-5f);
    EXPECT_NEAR (answer[101], 0.0f, 1.0e-5f);
    EXPECT_EQ (p.getLatencySamples(), 0);
}

// A short response of several partitions gives, block by block, what a direct convolution of the input
// with the normalised taps gives; each block size is its own transform size.
TEST_F (ConvolutionTest, MatchesADirectConvolutionOfAShortResponse)
{
    constexpr int length = 700;
    std::vector<std::pair<int, float>> taps;
    // The fixed seed gives the same taps and input on every run, so a failure can be reproduced.
    juce::Random random (11);
    double energy = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // Random signs with sizes from 0.3 to 1, fading to about 0.135 of that at the end, leave
        // no tap at zero. A partition that is missing or misplaced therefore changes the output.
        const auto value = (random.nextBool() ? 1.0f : -1.0f) * (0.3f + 0.7f * random.nextFloat()) * std::exp (-2.0f * (float) i / (float) length);
        taps.push_back ({ i, value });
        energy += (double) value * value;
    }
    // The same scaling as the processor's, worked out here independently from the tap energy.
    const auto gain = 0.125 / std::sqrt (energy);
    const auto path = writeResponse (file ("short.wav"), taps, length).getFullPathName();

    // 64 and 512 are powers of two while 1000 is not. Each size gets a new processor, so no
    // partition layout carries over.
    for (const int block : { 64, 512, 1000 })
    {
        ConvolutionProcessor p;
        ASSERT_TRUE (p.loadImpulseResponse (path));
        prepareEffect (p, head, 44100.0, block);
        ASSERT_TRUE (waitForResponse (p, (float) (gain * taps[0].second), length)) << block;

        // silence past the response first
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        // At least 1400 samples of silence pass, twice the response length, so nothing from the
        // wait above is left in the history when the comparison starts.
        for (int played = 0; played < 2 * length; played += block)
        {
            buffer.clear();
            p.process (buffer, midi);
        }

        constexpr int total = 4096;
        std::vector<std::vector<float>> input (2, std::vector<float> (total));
        for (int i = 0; i < total; ++i)
        {
            input[0][(size_t) i] = 0.5f * (float) std::sin (0.031 * i) + 0.3f * (random.nextFloat() - 0.5f);
            input[1][(size_t) i] = 0.6f * (random.nextFloat() - 0.5f);
        }

        double worst = 0.0;
        // Only whole blocks are played: 4096 divides evenly by 64 and 512, while a block of 1000
        // stops at 4000.
        for (int start = 0; start + block <= total; start += block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, input[(size_t) c][(size_t) (start + i)]);
            p.process (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                {
                    const auto n = start + i;
                    double direct = 0.0;
                    // Stopping at k = n treats the input before sample 0 as silence, which the
                    // flush above has made true.
                    for (int k = 0; k < length && k <= n; ++k)
                        direct += gain * taps[(size_t) k].second * input[(size_t) c][(size_t) (n - k)];
                    worst = std::max (worst, std::abs (direct - buffer.getSample (c, i)));
                }
        }
        EXPECT_LT (worst, 1.0e-5) << block;
    }
}

TEST_F (ConvolutionTest, AResponseIsHeldToFourSecondsAtThePreparedRate)
{
    ConvolutionProcessor p;
    prepareEffect (p, head, 44100.0);
    // Six seconds at 44.1 kHz would be 264600 samples; four seconds are 176400, the size waited
    // for below.
    ASSERT_TRUE (p.loadImpulseResponse (writeNoiseResponse (file ("long.wav"), 6.0, 44100.0).getFullPathName()));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The wait is bounded at 1000 rounds of one silent block and a 5 ms pause, so a wrong length
    // ends in the expectation below instead of a hang.
    for (int attempt = 0; attempt < 1000 && p.getCurrentResponseSize() != 176400; ++attempt)
    {
        buffer.clear();
        p.process (buffer, midi);
        juce::Thread::sleep (5);
    }
    EXPECT_EQ (p.getCurrentResponseSize(), 176400);
}

TEST_F (ConvolutionTest, PreparesReloadOnlyForANewRateAndOnlyARememberedFile)
{
    ConvolutionProcessor p;
    const auto path = writeUnitImpulse (file ("one.wav")).getFullPathName();
    prepareEffect (p, head, 44100.0, 512);
    ASSERT_TRUE (p.loadImpulseResponse (path));
    EXPECT_EQ (p.getNumLoads(), 1);
    EXPECT_TRUE (savesFile (p));

    // A smaller block at the same rate needs no new load, because the file's samples depend on the
    // rate alone.
    prepareEffect (p, head, 44100.0, 128);
    EXPECT_EQ (p.getNumLoads(), 1) << "the same rate";
    EXPECT_EQ (p.getLatencySamples(), 0);

    ASSERT_TRUE (waitForResponse (p, 0.125f, 1));

    // reset forgets the file, but the response it holds plays on
    p.reset();
    EXPECT_FALSE (savesFile (p));
    // Forgetting the path affects only saving and reloading; the active response still answers
    // with 0.125.
    EXPECT_NEAR (impulseAnswer (p, 1)[0], 0.125f, 1.0e-4f);
    prepareEffect (p, head, 48000.0, 128);
    EXPECT_EQ (p.getNumLoads(), 1) << "nothing remembered to reload";

    ASSERT_TRUE (p.loadImpulseResponse (path));
    prepareEffect (p, head, 96000.0, 128);
    // The count goes from 1 to 2 with the explicit load and to 3 with the reload that the change
    // to 96 kHz brings about.
    EXPECT_EQ (p.getNumLoads(), 3) << "a new rate";
    EXPECT_EQ (p.getImpulseResponsePath(), path);
    EXPECT_EQ (p.getLatencySamples(), 0);

    // neither a missing file nor a folder is handed over
    EXPECT_FALSE (p.loadImpulseResponse (file ("missing.wav").getFullPathName()));
    EXPECT_FALSE (p.loadImpulseResponse (file ("one.wav").getParentDirectory().getFullPathName()));
    // Refused paths leave the counter alone, so it counts only loads that were really started.
    EXPECT_EQ (p.getNumLoads(), 3);
}

TEST_F (ConvolutionTest, AStateWithARemovedFileSavesNone)
{
    ConvolutionProcessor p;
    const auto f = writeUnitImpulse (file ("gone.wav"));
    ASSERT_TRUE (p.loadImpulseResponse (f.getFullPathName()));
    EXPECT_TRUE (savesFile (p));
    f.deleteFile();
    // Saving looks at the disk again, so a path that was valid when loaded is dropped once its
    // file is gone.
    EXPECT_FALSE (savesFile (p));
}
