/*
 * Checks an analyser that sits in the signal path: audio passes through untouched while its
 * samples are collected for a spectrum that is read from elsewhere as mel bands. The tests push
 * signals through processBlock, mostly with the feed helper, and then ask getMelSpectrum for the
 * result. The FFT size is shared between the caller that sets it and the audio side, which takes
 * it up at its next block. That handover is tested on one thread, under load from three threads,
 * and for allocations.
 */
#include "effects/tone/fft/FFTProcessor.h"

#include "effects/InternalPluginFactory.h"

#include "support/AllocationCounter.h"
#include "support/ProcessorTestSupport.h"
#include "support/SignalAnalysis.h"

#include <atomic>
#include <cfloat>
#include <limits>
#include <thread>

using namespace rivetta::test;

namespace
{
// The type is tested before release is called, so an effect of another type is still deleted by
// made and the caller gets an empty pointer.
std::unique_ptr<FFTProcessor> makeAnalyser()
{
    auto made = createInternalPlugin (FFTProcessor::id);
    if (dynamic_cast<FFTProcessor*> (made.get()) == nullptr)
        return {};
    return std::unique_ptr<FFTProcessor> (static_cast<FFTProcessor*> (made.release()));
}

// Both channels carry the same sine. The offset moves the starting phase, so a later piece can
// continue an earlier one.
juce::AudioBuffer<float> sine (double hz, double rate, int length, float amplitude, int offset = 0)
{
    juce::AudioBuffer<float> b (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (i + offset) / rate));
    return b;
}

// Runs the signal through processBlock in blocks; answers what came out.
juce::AudioBuffer<float> feed (FFTProcessor& analyser, const juce::AudioBuffer<float>& input, int blockSize)
{
    // Works on a copy, so the input stays available for comparison.
    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 44100 samples in blocks of 512 make 86 full ones and a
        // final one of 68.
        const int n = std::min (blockSize, out.getNumSamples() - start);
        // Refers to the samples of out and owns none, so whatever processBlock writes lands in the
        // result.
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), 2, start, n);
        analyser.processBlock (block, midi);
    }
    return out;
}

// The usual mel formula turned round, so 1000 mel is 700 * (10^0.38536 - 1), or about 1000 Hz.
double melToHz (double mel)
{
    return 700.0 * (std::pow (10.0, mel / 2595.0) - 1.0);
}

class FFTProcessorTest : public DataRootTest
{
protected:
    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (FFTProcessorTest, SizeFollowsTheSampleRateAndRoundsUpToAPowerOfTwo)
{
    auto analyser = makeAnalyser();
    ASSERT_NE (analyser, nullptr);
    EXPECT_EQ (analyser->getName(), "FFT Processor");
    EXPECT_EQ (analyser->effectId, 12);
    EXPECT_EQ (analyser->getFFTSize(), 2048);

    // The chosen sizes keep the window at a similar length in time: 8192 samples last 0.186 s at
    // 44100 Hz, and 16384 last 0.171 s at 96000 Hz. prepareToPlay applies the size to the audio
    // side at once.
    for (const auto& [rate, size] : { std::pair { 44100.0, 8192 }, { 48000.0, 8192 }, { 96000.0, 16384 } })
    {
        analyser->prepareToPlay (rate, 512);
        EXPECT_EQ (analyser->getFFTSize(), size) << rate;
        EXPECT_EQ (analyser->getAudioThreadAnalysis().size, size) << rate;
    }

    analyser->setFFTSize (2048);
    EXPECT_EQ (analyser->getFFTSize(), 2048);
    // One sample above a power of two is enough to go up to the next one.
    analyser->setFFTSize (2049);
    EXPECT_EQ (analyser->getFFTSize(), 4096);
    EXPECT_EQ (analyser->getAudioThreadAnalysis().size, 16384); // until the next block

    analyser->setPlayHead (&head);
    auto block = sine (1000.0, 96000.0, 512, 0.5f);
    juce::MidiBuffer midi;
    analyser->processBlock (block, midi);
    EXPECT_EQ (analyser->getAudioThreadAnalysis().size, 4096);
}

TEST_F (FFTProcessorTest, PassesAudioThroughBitForBit)
{
    auto analyser = makeAnalyser();
    analyser->setPlayHead (&head);
    analyser->prepareToPlay (44100.0, 512);

    // A second of sound is several windows long, so the comparison also covers the blocks in which
    // a full window is reached.
    const auto input = sine (1234.5, 44100.0, 44100, 0.8f);
    const auto out = feed (*analyser, input, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), input.getSample (c, i)) << c << " " << i;
}

TEST_F (FFTProcessorTest, MelBandsOfAFullScaleSine)
{
    auto analyser = makeAnalyser();
    analyser->setPlayHead (&head);
    analyser->prepareToPlay (44100.0, 512);

    // 8192 samples are exactly one window at 44100 Hz, so each call replaces the signal of the
    // call before.
    const auto bandsFor = [&] (float amplitude) {
        feed (*analyser, sine (1000.0, 44100.0, 8192, amplitude), 512);
        return analyser->getMelSpectrum (128);
    };

    const auto loud = bandsFor (1.0f);
    ASSERT_EQ (loud.size(), 128u);
    const auto peak = (int) (std::max_element (loud.begin(), loud.end()) - loud.begin());
    EXPECT_EQ (peak, 33);
    // The 128 bands divide the span from 20 Hz to 20 kHz into equal mel steps of (3816.91 - 31.75)
    // / 128 = 29.57. Band 33 therefore starts at 1007.6 mel.
    EXPECT_NEAR (melToHz (31.748415 + 33 * (3816.9136 - 31.748415) / 128), 1011.5, 0.5); // that band's lower edge
    EXPECT_NEAR (loud[33], 3.50, 0.05);
    EXPECT_TRUE (analyser->signalPresent.load());

    const auto quiet = bandsFor (0.1f);
    // A tenth of the amplitude lowers the band by 1.00, so the bands follow log10 of the
    // amplitude; log10 of the power would give 2.
    EXPECT_NEAR (loud[33] - quiet[33], 1.00, 0.02);

    // Silence clears the flag.
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    // A single silent block clears the flag, although the window still holds much of the quiet
    // sine.
    analyser->processBlock (silence, midi);
    EXPECT_FALSE (analyser->signalPresent.load());

    // A disabled analyser takes in nothing and keeps its last bands.
    const auto before = analyser->getMelSpectrum (128);
    analyser->enabledParam.setValueInUnits (0.0f);
    // Two full windows of a loud tone at another pitch would change the bands visibly if they were
    // taken in.
    feed (*analyser, sine (3000.0, 44100.0, 16384, 1.0f), 512);
    EXPECT_EQ (analyser->getMelSpectrum (128), before);
}

TEST_F (FFTProcessorTest, ALongBlockFeedsOnlyItsNewestSamples)
{
    auto analyser = makeAnalyser();
    analyser->setPlayHead (&head);
    analyser->prepareToPlay (44100.0, 10000);

    // The first samples are loud, the last 8191 silent: only silence arrives.
    auto block = sine (1000.0, 44100.0, 10000, 1.0f);
    // Leaves 10000 - 8191 = 1809 loud samples at the front.
    block.clear (0, 10000 - 8191, 8191);
    juce::MidiBuffer midi;
    analyser->processBlock (block, midi);
    // One less than the window of 8192: a block longer than that has its oldest samples dropped.
    EXPECT_EQ (analyser->getNumPendingSamples(), 8191);

    // One more silent sample completes the window. Had a part of the loud stretch been kept, the
    // bands would rise above the limit.
    juce::AudioBuffer<float> oneMore (2, 1);
    oneMore.clear();
    feed (*analyser, oneMore, 1);
    const auto bands = analyser->getMelSpectrum (128);
    EXPECT_LT (*std::max_element (bands.begin(), bands.end()), 0.01f);
}

TEST_F (FFTProcessorTest, SizeChangesWhileAnotherThreadReadsSpectraAndBlocksRun)
{
    auto analyser = makeAnalyser();
    analyser->setPlayHead (&head);
    analyser->prepareToPlay (44100.0, 512);

    std::atomic<bool> done { false };
    std::atomic<int> spectra { 0 }, blocks { 0 };

    // With 256 bands and an FFT of 256 points there are more bands than the 129 bins, so this also
    // asks for bands narrower than a bin.
    std::thread reader ([&] {
        while (! done.load())
        {
            const auto bands = analyser->getMelSpectrum (256);
            for (const auto v : bands)
                if (! std::isfinite (v))
                    return;
            spectra.fetch_add (1);
        }
    });

    std::thread audio ([&] {
        auto block = sine (440.0, 44100.0, 512, 0.5f);
        juce::MidiBuffer midi;
        while (! done.load())
        {
            analyser->processBlock (block, midi);
            blocks.fetch_add (1);
        }
    });

    const auto end = juce::Time::getMillisecondCounter() + 2000;
    // Runs through the powers of two from 256 to 16384 as fast as possible for two seconds, so
    // changes fall at arbitrary points of the other two loops.
    for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
        analyser->setFFTSize (1 << (8 + i % 7));

    done = true;
    // Both threads use the analyser and the counters by reference and have to end before these are
    // destroyed.
    reader.join();
    audio.join();

    EXPECT_GT (spectra.load(), 0);
    EXPECT_GT (blocks.load(), 0);
}

TEST_F (FFTProcessorTest, SilenceNaNAndBlockSizesAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // A single sample, a length that does not divide the window, and one that fills a large
        // part of it.
        for (const int blockSize : { 1, 17, 4096 })
        {
            const auto where = std::to_string ((int) rate) + " in blocks of " + std::to_string (blockSize);
            auto analyser = makeAnalyser();
            analyser->setPlayHead (&head);
            analyser->prepareToPlay (rate, blockSize);

            juce::AudioBuffer<float> silence (2, (int) rate);
            silence.clear();
            const auto quiet = feed (*analyser, silence, blockSize);
            EXPECT_EQ (quiet.getMagnitude (0, quiet.getNumSamples()), 0.0f) << where;

            juce::AudioBuffer<float> bad (2, blockSize);
            bad.clear();
            // The two bad values sit in different channels. With a block of one sample both fall
            // on index 0.
            bad.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
            bad.setSample (1, blockSize / 2, std::numeric_limits<float>::infinity());
            feed (*analyser, bad, blockSize);

            // A full second follows, longer than the largest window here of 16384 samples, so the
            // bands must be finite again by the end.
            const auto input = sine (700.0, rate, (int) rate, 0.5f);
            const auto out = feed (*analyser, input, blockSize);
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (0, i), input.getSample (0, i)) << where;

            for (const auto v : analyser->getMelSpectrum (128))
                ASSERT_TRUE (std::isfinite (v)) << where;
        }
    }
}

TEST_F (FFTProcessorTest, ProcessBlockNeverAllocates)
{
    auto analyser = makeAnalyser();
    analyser->setPlayHead (&head);
    analyser->prepareToPlay (44100.0, 512);

    auto block = sine (700.0, 44100.0, 512, 0.5f);
    juce::MidiBuffer midi;
    analyser->processBlock (block, midi);

    // A size change published meanwhile is taken up inside a block without allocating there.
    analyser->setFFTSize (4096);

    // The counter covers the loop alone. Its 25600 samples are several windows of 4096, so a
    // takeover and full windows both fall within it.
    AllocationCounter::ScopedCount count;
    for (int i = 0; i < 50; ++i)
        analyser->processBlock (block, midi);
    EXPECT_EQ (count.count(), 0);
}
