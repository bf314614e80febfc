/*
 * Runs a vocoder over generated signals and judges it by what comes out: pitch from the strongest
 * spectral line, level from RMS, and timing from when a burst emerges. A helper struct owns the
 * prepared vocoder and the engine context it plays in, cuts the input into blocks of chosen
 * lengths and joins the channel 0 output into one vector. The input generators take an absolute
 * sample index, so the same signal results however it is cut. Each test builds its own helper, so
 * no vocoder state passes between tests.
 */
#include "effects/motion/ModulationRig.h"
#include "effects/motion/vocoder/Vocoder.h"

#include <cmath>
#include <vector>

using namespace rivetta::test;

namespace
{
class VocoderTest : public DataRootTest
{
};

// A prepared vocoder fed from a generator in blocks of the lengths given (cycled), channel 0 collected.
struct VocoderRun
{
    // The shared context learns the rate and block before the vocoder is prepared with the same
    // two values, so both agree during preparation. The shift is set last, in semitones, on the
    // prepared vocoder.
    VocoderRun (double rateToUse, int preparedBlock, float semitones) : rate (rateToUse), prepared (preparedBlock)
    {
        context->deviceSetup.set (rate, prepared);
        vocoder.setPlayHead (&context->playHead);
        vocoder.prepareToPlay (rate, prepared);
        vocoder.getParam (Vocoder::pitchShiftIndex)->setValueInUnits (semitones);
    }

    // Lengths must be between 1 and the prepared block: a zero length would stop the position from
    // advancing, and the buffer is allocated for the prepared size.
    std::vector<float> run (juce::int64 total, const std::vector<int>& lengths, const std::function<float (juce::int64)>& input)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, prepared);
        juce::MidiBuffer midi;
        size_t next = 0;

        for (juce::int64 start = 0; start < total;)
        {
            // The list is cycled and the final block is cut to what remains. A total of 44100 in
            // blocks of 512 gives 86 full blocks (44032 samples) and a last one of 68.
            const auto n = (int) std::min<juce::int64> (lengths[next++ % lengths.size()], total - start);
            // The last argument avoids reallocation when the block shrinks. Old samples may remain
            // in the buffer, which is harmless because the loop below overwrites both channels in
            // full.
            buffer.setSize (2, n, false, false, true);
            // Channel 1 gets a constant that channel 0's signal does not follow, so an output
            // derived from the second input would show up in the comparison after processing.
            for (int i = 0; i < n; ++i)
                buffer.setSample (0, i, input (start + i)), buffer.setSample (1, i, 0.25f);

            vocoder.process (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);

            // This reports without stopping the run; the fatal gtest assertions need a function
            // returning void, and this one returns the samples.
            for (int i = 0; i < n; ++i)
                if (buffer.getSample (1, i) != buffer.getSample (0, i))
                    ADD_FAILURE() << "both outputs carry channel 0's result";
            start += n;
        }
        return out;
    }

    const double rate;
    const int prepared;
    // Declared ahead of the vocoder, so the context is obtained first and this reference to it is
    // released after the vocoder is destroyed.
    std::shared_ptr<EngineContext> context = EngineContext::getShared();
    Vocoder vocoder;
};

std::function<float (juce::int64)> sine (double hz, double rate, float amplitude = 0.5f)
{
    // Everything is captured by value because the function outlives this call. The phase is
    // computed in double from the absolute index, so it does not drift or restart at block edges.
    return [=] (juce::int64 i) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate); };
}

// The strongest line's frequency, interpolated between bins.
double strongestLine (const Spectrum& s, size_t& peakBin)
{
    // The first and last bins are left out of the search so that the peak has a neighbour on both
    // sides for the interpolation.
    peakBin = 1;
    for (size_t b = 1; b + 1 < s.magnitude.size(); ++b)
        if (s.magnitude[b] > s.magnitude[peakBin])
            peakBin = b;

    // The tiny addend keeps the logarithm finite when a bin is exactly zero.
    const auto a = std::log (s.magnitude[peakBin - 1] + 1e-30), m = std::log (s.magnitude[peakBin] + 1e-30), c = std::log (s.magnitude[peakBin + 1] + 1e-30);
    // This is the vertex of a parabola through the three log magnitudes. With a = -2, m = 0 and c
    // = -1 the offset is 0.5 * -1 / -3, about 0.17 of a bin towards the louder neighbour.
    const auto offset = 0.5 * (a - c) / (a - 2.0 * m + c);
    return ((double) peakBin + offset) * s.binHz;
}

double lineDb (const Spectrum& s, double hz)
{
    // Three bins on either side allow for a line that falls between bins or is widened by the
    // analysis. The frequency must lie at least three bins above zero, since the unsigned lower
    // bound would wrap, and three below the top.
    const auto centre = (size_t) std::lround (hz / s.binHz);
    double peak = 0.0;
    for (size_t b = centre - 3; b <= centre + 3; ++b)
        peak = std::max (peak, s.magnitude[b]);
    return toDb (peak);
}
} // namespace

TEST_F (VocoderTest, NameIdEntriesAndLatency)
{
    VocoderRun v (44100.0, 512, 0.0f);
    EXPECT_EQ (v.vocoder.getName(), "Vocoder");
    EXPECT_EQ (v.vocoder.effectId, 28);
    ASSERT_EQ (v.vocoder.getNumParams(), 2);
    EXPECT_EQ (v.vocoder.getParam (0)->getName (20), "Mix");
    auto* shift = v.vocoder.getParam (Vocoder::pitchShiftIndex);
    EXPECT_EQ (shift->getName (20), "Pitch Shift");
    EXPECT_EQ (shift->getUnits(), "semis");
    shift->setNormalisedValue (0.0f, false, 0.0);
    EXPECT_FLOAT_EQ (shift->getValueInUnits(), -24.0f);
    shift->setNormalisedValue (1.0f, false, 0.0);
    EXPECT_FLOAT_EQ (shift->getValueInUnits(), 24.0f);

    EXPECT_EQ (v.vocoder.getFrameSize(), 512);
    // The hop is a quarter of the frame and the latency half of it, so a 512 frame gives 128 and
    // 256.
    EXPECT_EQ (v.vocoder.getHopSize(), 128);
    EXPECT_EQ (v.vocoder.getLatencySamples(), 256);

    // the frame follows the prepared block, the smallest power of two not below it
    v.vocoder.prepareToPlay (44100.0, 480);
    EXPECT_EQ (v.vocoder.getFrameSize(), 512);
    v.vocoder.prepareToPlay (44100.0, 513);
    EXPECT_EQ (v.vocoder.getFrameSize(), 1024);
    EXPECT_EQ (v.vocoder.getLatencySamples(), 512);
}

TEST_F (VocoderTest, AnyBlockLengthsGiveTheSameOutput)
{
    // two tones and a click train, shifted up a fifth
    const auto input = [] (juce::int64 i) {
        // The click period is no multiple of 512, so clicks move through the blocks: the first is
        // at offset 0, the next at offset 441 of the sixth block.
        return 0.3f * (float) std::sin (0.0627 * (double) i) + 0.2f * (float) std::sin (0.2113 * (double) i) + (i % 3001 == 0 ? 0.4f : 0.0f);
    };
    constexpr juce::int64 total = 44100;

    // The fixed seed repeats the same lengths on every run, and 1 + nextInt (512) stays within 1
    // to 512, the prepared block.
    juce::Random random (7);
    std::vector<int> randomLengths;
    for (int i = 0; i < 400; ++i)
        randomLengths.push_back (1 + random.nextInt (512));

    VocoderRun reference (44100.0, 512, 7.0f);
    const auto expected = reference.run (total, { 512 }, input);
    // Two silent outputs would match each other as well, so the reference must first prove
    // audible.
    ASSERT_GT (rmsDb (expected, 10000, (size_t) total), -30.0);

    for (const auto& lengths : std::vector<std::vector<int>> { { 1 }, { 37 }, { 480 }, randomLengths })
    {
        VocoderRun v (44100.0, 512, 7.0f);
        const auto out = v.run (total, lengths, input);
        EXPECT_EQ (v.vocoder.getLatencySamples(), reference.vocoder.getLatencySamples());

        ASSERT_EQ (out.size(), expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR (out[i], expected[i], 1.0e-6f) << "sample " << i << ", blocks of " << lengths.front() << " (" << lengths.size() << " lengths)";
    }
}

TEST_F (VocoderTest, ShiftsTheLineBySemitones)
{
    struct Case
    {
        double rate, inHz;
        float semitones;
        double outHz;
    };
    // The expected output is the input times 2^(semitones / 12): seven semitones give 440 * 1.4983
    // = 659.26 Hz. The 0.5 % tolerance is about 3.3 Hz there, far less than a semitone's step of
    // nearly 6 %.
    const Case cases[] = {
        { 44100.0, 440.0, 12.0f, 880.0 },
        { 44100.0, 440.0, 7.0f, 659.26 },
        { 44100.0, 440.0, -12.0f, 220.0 },
        { 48000.0, 440.0, 12.0f, 880.0 },
        { 48000.0, 440.0, 7.0f, 659.26 },
        { 48000.0, 440.0, -12.0f, 220.0 },
        { 96000.0, 440.0, 12.0f, 880.0 },
        { 96000.0, 440.0, 7.0f, 659.26 },
        { 96000.0, 440.0, -12.0f, 220.0 },
    };

    for (const auto& c : cases)
    {
        VocoderRun v (c.rate, 512, c.semitones);
        constexpr int order = 16;
        // A tenth of a second, 4410 samples at 44.1 kHz, is skipped so that the start-up does not
        // enter the spectrum. The run is lengthened by the same amount to leave 2^16 samples to
        // analyse.
        const auto warmUp = (juce::int64) (0.1 * c.rate);
        const auto out = v.run (warmUp + (1 << order), { 512 }, sine (c.inHz, c.rate));
        const auto spectrum = spectrumOf (out.data() + warmUp, order, c.rate);

        size_t peakBin = 0;
        const auto hz = strongestLine (spectrum, peakBin);
        EXPECT_NEAR (hz, c.outHz, 0.005 * c.outHz) << c.rate << " Hz, " << c.semitones << " semitones";

        if (c.semitones == 12.0f)
            EXPECT_LT (lineDb (spectrum, c.inHz), toDb (spectrum.magnitude[peakBin]) - 30.0) << c.rate << ": the input's own line";
    }
}

TEST_F (VocoderTest, WithoutShiftASineKeepsItsPitchAtASteadyLevel)
{
    VocoderRun v (44100.0, 512, 0.0f);
    constexpr int order = 15;
    const juce::int64 warmUp = 4410;
    const auto out = v.run (warmUp + (1 << order), { 512 }, sine (1000.0, 44100.0, 0.5f));

    size_t peakBin = 0;
    EXPECT_NEAR (strongestLine (spectrumOf (out.data() + warmUp, order, 44100.0), peakBin), 1000.0, 5.0);

    // both windows unnormalised: about half the input's level
    const auto inputDb = toDb (0.5 / std::sqrt (2.0));
    // A difference of -5.9 dB is a factor of about 0.507.
    EXPECT_NEAR (rmsDb (out, (size_t) warmUp, out.size()) - inputDb, -5.9, 0.5);

    // At 44.1 kHz this holds exactly 50 periods of the 1 kHz tone, so a window's RMS does not
    // depend on the phase it starts at. A last partial window is skipped.
    constexpr size_t window = 2205; // 50 ms
    const auto overall = rmsDb (out, (size_t) warmUp, out.size());
    for (size_t from = (size_t) warmUp; from + window <= out.size(); from += window)
        ASSERT_NEAR (rmsDb (out, from, from + window), overall, 0.2) << "window at " << from;
}

TEST_F (VocoderTest, ABurstArrivesAfterTheReportedLatency)
{
    VocoderRun v (44100.0, 512, 0.0f);
    constexpr juce::int64 onset = 5000;
    const auto tone = sine (1000.0, 44100.0, 0.5f);
    const auto out = v.run (20000, { 512 }, [&] (juce::int64 i) { return i < onset ? 0.0f : tone (i); });

    for (juce::int64 i = 0; i < onset; ++i)
        ASSERT_EQ (out[(size_t) i], 0.0f) << "silence before the burst stays exact, sample " << i;

    // The settled peak is taken from sample 15000 on, 10000 samples after the onset, so the attack
    // has no part in it.
    float steady = 0.0f;
    for (size_t i = 15000; i < out.size(); ++i)
        steady = std::max (steady, std::abs (out[i]));

    // If the level is never reached this stays -1, and the difference of -5001 fails the lower
    // bound below.
    juce::int64 reached = -1;
    for (juce::int64 i = onset; i < (juce::int64) out.size() && reached < 0; ++i)
        if (std::abs (out[(size_t) i]) >= 0.5f * steady)
            reached = i;

    // One hop of slack either way gives 128 to 384 samples for a latency of 256.
    const auto latency = v.vocoder.getLatencySamples(), hop = v.vocoder.getHopSize();
    EXPECT_GE (reached - onset, latency - hop);
    EXPECT_LE (reached - onset, latency + hop);
}
