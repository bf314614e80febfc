/*
 * Checks how BPMShifter turns a clip, a rate for each sample and its tempo and pitch values into
 * audio, largely by comparing rendered samples with the clip they came from. The usual path is to
 * build a clip with makeSource or makeSine, wrap it in a Head, render through process, and then
 * look at the samples, the read position and whether the stretcher runs. At tempo 1 the
 * comparisons are exact or nearly so; with stretching they turn to pitch, onsets, step size and
 * gaps. The last tests send seeks, a reset and envelope commands from a second thread and expect
 * them at the next block.
 */
#include "looper/BPMShifter.h"

#include "support/TempDataRoot.h"

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// Calls f once per frame and stores the negated value on the right, so a random generator gives
// one value per frame and the two channels stay exact mirror images.
juce::AudioBuffer<float> makeSource (int length, const std::function<float (int)>& f)
{
    juce::AudioBuffer<float> b (2, length);
    for (int i = 0; i < length; ++i)
    {
        b.setSample (0, i, f (i));
        b.setSample (1, i, -f (i));
    }
    return b;
}

juce::AudioBuffer<float> makeSine (int length, double hz, float amplitude)
{
    const auto w = juce::MathConstants<double>::twoPi * hz / sampleRate;
    return makeSource (length, [=] (int i) { return amplitude * (float) std::sin (w * i); });
}

// process takes one rate per sample of the block, so n has to match the buffer length. 1 plays
// forwards, -1 backwards, and 0 holds the head still.
juce::Array<float> flatRamp (int n, float rate = 1.0f)
{
    juce::Array<float> r;
    r.insertMultiple (0, rate, n);
    return r;
}

// A shifter reading the given clip with its envelope fully open.
struct Head
{
    // The shifter is given the address of the clip, so the clip has to outlive the Head. The
    // envelope is opened before the seek because a seek to zero puts it into its attack; with the
    // level already at 1.0, the first rendered sample can be compared with the clip without a
    // fade-in.
    explicit Head (juce::AudioBuffer<float>& clip, bool looping = false)
    {
        shifter.prepare (sampleRate, blockSize);
        shifter.setSource (&clip);
        shifter.getValueObject (BPMShifter::loopingIndex).setValue (looping ? 1.0f : 0.0f);
        openEnvelope();
        shifter.seek (0.0, 0.0, 1.0f);
    }

    void openEnvelope()
    {
        auto& env = shifter.getEnvelope();
        env.level = 1.0;
        env.state = ADSR_Generator::sustain;
        env.active = true;
    }

    // Renders `total` samples in blocks, appending them to `out` (left channel).
    void render (int total, std::vector<float>& out, int block = blockSize, float rate = 1.0f)
    {
        juce::AudioBuffer<float> buffer (2, block);
        while (total > 0)
        {
            const auto n = juce::jmin (block, total);
            // The last block may be shorter: 1100 samples come out as 512, 512 and 76. The buffer
            // keeps its memory and is not cleared, so what is appended is only what process wrote.
            buffer.setSize (2, n, false, false, true);
            shifter.process (flatRamp (n, rate), buffer);
            for (int i = 0; i < n; ++i)
                out.push_back (buffer.getSample (0, i));
            total -= n;
        }
    }

    BPMShifter shifter;
};

// Counts sign changes between neighbours in the half-open range from..to, which must lie within x.
// Zero counts as positive, so touching zero from above adds nothing. A sine gives two crossings
// per cycle, hence the division by two where a frequency is worked out.
int countCrossings (const std::vector<float>& x, size_t from, size_t to)
{
    int crossings = 0;
    for (auto i = from + 1; i < to; ++i)
        if ((x[i - 1] < 0.0f) != (x[i] < 0.0f))
            ++crossings;
    return crossings;
}

// The shifter holds the shared data, which keeps its files in a data root of its own here.
class BPMShifterTest : public rivetta::test::DataRootTest
{
};

//==============================================================================
TEST_F (BPMShifterTest, AtTempoOneReadsTheClipSampleForSample)
{
    // Noise with a fixed seed makes the run repeatable, and its neighbouring samples differ, so a
    // head that is off by one sample would fail the exact comparison.
    juce::Random random (7);
    auto clip = makeSource (8192, [&] (int) { return random.nextFloat() * 2.0f - 1.0f; });
    Head head (clip);

    std::vector<float> out;
    head.render (4 * blockSize, out);
    ASSERT_FALSE (head.shifter.isStretching());
    for (int i = 0; i < 4 * blockSize; ++i)
        ASSERT_EQ (out[(size_t) i], clip.getSample (0, i)) << i;
    EXPECT_EQ (head.shifter.getReadPosition(), 4.0f * blockSize);

    // A head standing still is silent, not a held sample.
    out.clear();
    head.render (blockSize, out, blockSize, 0.0f);
    for (auto x : out)
        ASSERT_EQ (x, 0.0f);
    EXPECT_EQ (head.shifter.getReadPosition(), 4.0f * blockSize);
}

// A head between two samples at rate 1 plays their interpolation, across the end of a looping clip too.
TEST_F (BPMShifterTest, AtTempoOneBetweenSamplesInterpolatesTheNeighboursAcrossTheLoopEnd)
{
    juce::Random random (11);
    constexpr int length = 3000;
    auto clip = makeSource (length, [&] (int) { return random.nextFloat() * 2.0f - 1.0f; });
    Head head (clip, true);
    // The fraction 0.375 is exact in binary, so it does not drift as the head moves on by whole
    // samples. Output 1199 lies between samples 2999 and 0, which is where the loop join is
    // tested. After 2048 samples the head is at 3848.375, which wraps to 848.375.
    head.shifter.setReadPosition (1800.375f);

    std::vector<float> out;
    head.render (4 * blockSize, out);
    ASSERT_FALSE (head.shifter.isStretching());

    for (int i = 0; i < 4 * blockSize; ++i)
    {
        const auto a = clip.getSample (0, (1800 + i) % length), b = clip.getSample (0, (1801 + i) % length);
        ASSERT_NEAR (out[(size_t) i], a + 0.375f * (b - a), 1.0e-6f) << i;
    }

    EXPECT_EQ (head.shifter.getReadPosition(), (float) std::fmod (1800.375 + 4.0 * blockSize, (double) length));
}

// At rate 1 a NaN, an infinity or a sample beyond 100 in the clip reads as silence, as the resampler lets
// nothing else through; the rest of the block reads as it stands. Blocks of 509 put bad samples both in
// the four-lane body of a block and in its last few samples.
TEST_F (BPMShifterTest, AtTempoOneANonNumberOrASampleBeyondTheLimitReadsAsSilence)
{
    constexpr int length = 4096, block = 509;
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // With blocks of 509, index 506 is the third sample from the end of the first block, 1020 the
    // third sample of the third block, and 1525 the last but one of that same block.
    const std::pair<int, float> bad[] = { { 100, nan }, { 300, inf }, { 506, 150.0f }, { 1020, -150.0f }, { 1525, -inf } };
    constexpr int kept = 700; // 99.5: within the limit

    auto clip = makeSource (length, [] (int i) { return 0.25f * (float) std::sin (0.01 * i); });
    for (auto [index, value] : bad)
        for (int c = 0; c < 2; ++c)
            clip.setSample (c, index, value);
    clip.setSample (0, kept, 99.5f);

    for (const auto start : { 0.0f, 0.5f })
    {
        SCOPED_TRACE (start);
        Head head (clip);
        head.shifter.setReadPosition (start);

        std::vector<float> out;
        head.render (4 * block, out, block);
        ASSERT_FALSE (head.shifter.isStretching());

        // The condition is written as "at most 100" inside ASSERT_TRUE so that a NaN fails it too,
        // since any comparison with NaN is false.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE (std::abs (out[i]) <= 100.0f) << i;

        for (auto [index, value] : bad)
        {
            // From 0.5 each output is the mean of two samples. A NaN or an infinity spoils that
            // mean and gives silence, but 150 averaged with an ordinary neighbour is about 75,
            // which is within the limit. The finite bad samples are therefore expected to be
            // silent only when the head starts on a whole sample.
            if (! std::isfinite (value) || start == 0.0f)
            {
                EXPECT_EQ (out[(size_t) index], 0.0f) << index;
            }
        }

        if (start == 0.0f)
        {
            EXPECT_EQ (out[(size_t) kept], 99.5f);
            // These are the samples on both sides of the bad ones, plus the first and the last
            // rendered. They show that only the bad sample is silenced and not the group processed
            // with it. In the half-sample case below, the lower neighbours move down by one,
            // because output 99 already blends in sample 100.
            for (int i : { 0, 99, 101, 505, 507, 1019, 1021, 1524, 1526, 2035 })
                EXPECT_EQ (out[(size_t) i], clip.getSample (0, i)) << i;
        }
        else
        {
            // between two ordinary samples: their midpoint
            for (int i : { 0, 98, 101, 504, 507, 1018, 1021, 1523, 1526, 2035 })
                EXPECT_NEAR (out[(size_t) i], 0.5f * (clip.getSample (0, i) + clip.getSample (0, i + 1)), 1.0e-6f) << i;
        }
    }
}

TEST_F (BPMShifterTest, TriggerInsideABlockSwitchesThereAndTheOldVoiceFadesFromTheRing)
{
    // At 441 Hz one period is exactly 100 samples, so sample 20000 starts a period at zero, while
    // the old voice at sample 612 stands at about 0.34. A hard cut at the trigger would be a clear
    // step.
    auto clip = makeSine (60000, 441.0, 0.5f);
    Head head (clip);

    std::vector<float> first;
    head.render (blockSize, first);

    // The first argument is the position in the clip, the second the offset within the next block.
    // Outputs 0 to 99 still come from samples 512 to 611, and output 100 is sample 20000.
    head.shifter.queueTrigger (20000.0f, 100.0f, 1.0f);
    juce::AudioBuffer<float> out (2, blockSize);
    head.shifter.process (flatRamp (blockSize), out);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (out.getSample (0, i), clip.getSample (0, blockSize + i)) << i;

    // From the trigger on: the new voice plus the tail that continues the old one and dies away.
    std::vector<float> tail;
    for (int i = 100; i < blockSize; ++i)
        tail.push_back (out.getSample (0, i) - clip.getSample (0, 20000 + i - 100));
    // At the trigger the tail is still the old voice at full level. One sample later the fade has
    // begun, so the tolerance is wider.
    EXPECT_NEAR (tail[0], clip.getSample (0, blockSize + 100), 1.0e-4f);
    EXPECT_NEAR (tail[1], clip.getSample (0, blockSize + 101), 5.0e-3f);

    // The new voice goes on where it was, not a block further.
    EXPECT_EQ (head.shifter.getReadPosition(), 20000.0f + (float) (blockSize - 100));

    // Six more blocks bring the tail to 412 + 3072 = 3484 samples, well past the 2205 in which the
    // fade has to end.
    for (int b = 0; b < 6; ++b)
    {
        head.shifter.process (flatRamp (blockSize), out);
        for (int i = 0; i < blockSize; ++i)
            tail.push_back (out.getSample (0, i) - clip.getSample (0, 20000 + blockSize - 100 + b * blockSize + i));
    }

    // A twentieth of a second is 2205 samples. The first 200 cover two periods and must still be
    // loud, the last 199 before the end must be nearly gone, and everything after that has to be
    // exactly zero. The stretch in between is not judged.
    const auto segment = (size_t) (sampleRate / 20.0);
    float early = 0.0f, late = 0.0f, after = 0.0f;
    for (size_t i = 0; i < tail.size(); ++i)
    {
        const auto m = std::abs (tail[i]);
        if (i < 200)
            early = juce::jmax (early, m);
        else if (i < segment)
            late = juce::jmax (late, i > segment - 200 ? m : 0.0f);
        else
            after = juce::jmax (after, m);
    }
    EXPECT_GT (early, 0.3f);
    EXPECT_LT (late, 0.01f);
    EXPECT_EQ (after, 0.0f);
}

TEST_F (BPMShifterTest, SeekToTheCurrentPositionDoesNothingUnlessItIsZero)
{
    auto clip = makeSine (20000, 441.0, 0.5f);
    Head head (clip);
    std::vector<float> out;
    head.render (blockSize, out);

    auto& env = head.shifter.getEnvelope();
    // The head is already at 512, so this seek must neither restart the envelope nor fade in a
    // second voice. The next block has to carry on with sample 512 as if nothing had been asked.
    head.shifter.seek (blockSize, 0.0, 1.0f);
    EXPECT_EQ (env.state, ADSR_Generator::sustain);

    out.clear();
    head.render (blockSize, out);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (out[(size_t) i], clip.getSample (0, blockSize + i)) << i;

    // The second call asks for the position the head already has, and zero is the exception to the
    // rule above. Both take effect without a process call here, unlike a seek from another thread,
    // which waits for the next block.
    head.shifter.seek (0.0, 0.0, 1.0f);
    head.shifter.seek (0.0, 0.0, 1.0f);
    EXPECT_EQ (env.state, ADSR_Generator::attack);
    EXPECT_EQ (head.shifter.getReadPosition(), 0.0f);
    EXPECT_EQ (head.shifter.getWritePosition(), 0.0f);
}

TEST_F (BPMShifterTest, NegativeFreqReadsBackwardsAndWrapsWhenLooping)
{
    const int length = 1000;
    auto clip = makeSource (length, [] (int i) { return (float) i / 1000.0f; });

    for (const bool looping : { true, false })
    {
        SCOPED_TRACE (looping ? "looping" : "one shot");
        Head head (clip, looping);
        head.shifter.seek (100.0, 0.0, 1.0f);

        std::vector<float> out;
        head.render (blockSize, out, blockSize, -1.0f);
        // Outputs 0 to 100 walk from sample 100 down to sample 0. Output 101 is sample 999 when
        // looping and silence when not.
        for (int k = 0; k <= 100; ++k)
            ASSERT_FLOAT_EQ (out[(size_t) k], clip.getSample (0, 100 - k)) << k;
        for (int k = 101; k < blockSize; ++k)
            ASSERT_FLOAT_EQ (out[(size_t) k], looping ? clip.getSample (0, length + 100 - k) : 0.0f) << k;

        // The looping head ends at 588. The one-shot head is not held at the start but runs on to
        // -412, so a negative read position is a valid state.
        const auto expected = looping ? length + 100 - blockSize : 100 - blockSize;
        EXPECT_EQ (head.shifter.getReadPosition(), (float) expected);
    }
}

TEST_F (BPMShifterTest, TempoAndPitchValuesAndTheirLimits)
{
    juce::AudioBuffer<float> clip (2, 1000);
    clip.clear();
    Head head (clip);
    auto& tempo = head.shifter.getValueObject (BPMShifter::tempoIndex);

    struct Case
    {
        float value;
        double expected;
    };
    // The order matters, as all cases act on one value. 0.01 and 9 lie outside 0.125 to 8 and are
    // ignored rather than clamped, so the 1.5 set before them remains. 1.000005 is close enough to
    // count as exactly 1, which keeps the head on the direct path, as the process call further
    // down confirms.
    const Case cases[] = {
        { 1.5f, 1.5 },
        { 0.01f, 1.5 },
        { 9.0f, 1.5 },
        { 0.5f, 0.5 },
        { 1.000005f, 1.0 },
        { 8.0f, 8.0 },
    };
    for (const auto& c : cases)
    {
        tempo.setValue (c.value);
        EXPECT_EQ (head.shifter.getEffectiveTempo(), c.expected) << c.value;
    }

    tempo.setValue (1.000005f);
    juce::AudioBuffer<float> out (2, blockSize);
    head.shifter.process (flatRamp (blockSize), out);
    EXPECT_FALSE (head.shifter.isStretching());

    tempo.setValue (1.5f);
    // Twelve semitones double the rate, and the tempo is divided by that rate to keep the timing:
    // 1.5 / 2 = 0.75.
    head.shifter.setPitchSemitones (12.0f);
    EXPECT_NEAR (head.shifter.getEffectiveTempo(), 0.75, 1.0e-9);
    EXPECT_NEAR (head.shifter.getEffectiveRate(), 2.0, 1.0e-9);

    head.shifter.getValueObject (BPMShifter::freqIndex).setValue (-2.0f);
    head.shifter.getValueObject (BPMShifter::pitchIndex).setValue (5.0f);
    head.shifter.resetParameters();
    EXPECT_EQ (head.shifter.getValueObject (BPMShifter::freqIndex).getValue(), 1.0f);
    EXPECT_EQ (head.shifter.getValueObject (BPMShifter::tempoIndex).getValue(), 1.0f);
    EXPECT_EQ (head.shifter.getValueObject (BPMShifter::pitchIndex).getValue(), 0.0f);
    // A reset puts the head at -1, not at 0, and also drops the transposition set through
    // setPitchSemitones, as the effective rate of 1 shows.
    EXPECT_EQ (head.shifter.getReadPosition(), -1.0f);
    EXPECT_EQ (head.shifter.getEffectiveTempo(), 1.0);
    EXPECT_EQ (head.shifter.getEffectiveRate(), 1.0);
}

//==============================================================================
TEST_F (BPMShifterTest, PitchTransposesWithoutChangingTiming)
{
    auto clip = makeSine ((int) (2 * sampleRate), 440.0, 0.5f);
    Head head (clip, true);
    head.shifter.getValueObject (BPMShifter::pitchIndex).setValue (12.0f);

    std::vector<float> out;
    head.render ((int) sampleRate, out);

    EXPECT_TRUE (head.shifter.isStretching());
    // Transposing up an octave must not make the head run twice as fast: after one second it is
    // about 44100 samples on, give or take one block.
    EXPECT_NEAR (head.shifter.getReadPosition(), 44100.0f, 512.0f);

    // The start is left out because the stretcher's latency and settling would upset the count.
    // The tolerance below is one percent of 880 Hz.
    const auto from = (size_t) (head.shifter.getLatencySamples() + 4096);
    const auto to = out.size();
    const auto hz = countCrossings (out, from, to) / 2.0 / ((double) (to - from) / sampleRate);
    EXPECT_NEAR (hz, 880.0, 8.8);
}

TEST_F (BPMShifterTest, TempoStretchStaysOnTheBarWithoutSteps)
{
    // 88200 samples hold exactly 880 periods of 440 Hz, so the loop join is smooth and any step
    // found later comes from the stretcher. The sine itself moves by at most about 0.03 per
    // sample, well under the limit of 0.1.
    auto clip = makeSine (88200, 440.0, 0.5f);
    Head head (clip, true);
    head.shifter.getValueObject (BPMShifter::tempoIndex).setValue (1.5f);

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int k = 1; k <= 300; ++k)
    {
        head.shifter.process (flatRamp (blockSize), buffer);
        for (int i = 0; i < blockSize; ++i)
            out.push_back (buffer.getSample (0, i));
        // Each block of 512 moves the head by 512 * 1.5 = 768 clip samples. This is checked after
        // each block, so a rounding error cannot build up unseen over the 300 blocks.
        ASSERT_FLOAT_EQ (head.shifter.getReadPosition(), (float) ((768 * k) % 88200)) << k;
    }

    float largestStep = 0.0f;
    for (size_t i = 1; i < out.size(); ++i)
        largestStep = juce::jmax (largestStep, std::abs (out[i] - out[i - 1]));
    EXPECT_LT (largestStep, 0.1f);

    // A jump at this tempo leaves no hole.
    out.clear();
    head.shifter.queueTrigger (30000.0f, 100.0f, 1.0f);
    for (int k = 0; k < 10; ++k)
    {
        head.shifter.process (flatRamp (blockSize), buffer);
        for (int i = 0; i < blockSize; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    // Near a zero crossing the sine moves about 0.03 per sample, so it stays below 0.001 for
    // hardly more than one sample. A longer run means a gap in the sound.
    int run = 0, longest = 0;
    for (auto x : out)
    {
        run = std::abs (x) < 0.001f ? run + 1 : 0;
        longest = juce::jmax (longest, run);
    }
    EXPECT_LE (longest, 64);
}

TEST_F (BPMShifterTest, StretchedTrackStaysAlignedWithAnUnstretchedOne)
{
    // A short burst at the loop start of a one-bar loop.
    auto clip = makeSource (88200, [] (int i) { return i < 64 ? 0.8f * (float) std::sin (i * 0.4) : 0.0f; });

    // Returns the index of the first sample above 0.1 in size, or -1 if there is none. Starting at
    // 1000 skips the first burst, which is only 64 samples long in the clip.
    const auto onset = [] (const std::vector<float>& x, size_t from) {
        for (auto i = from; i < x.size(); ++i)
            if (std::abs (x[i]) > 0.1f)
                return (int) i;
        return -1;
    };

    Head plain (clip, true), stretched (clip, true);
    stretched.shifter.getValueObject (BPMShifter::tempoIndex).setValue (1.25f);

    std::vector<float> a, b;
    plain.render (2 * 88200, a);
    stretched.render (2 * 88200, b);

    // The burst is zero at sample 0 and about 0.31 at sample 1, so the plain head's onset is 1.
    const auto start = onset (a, 0);
    ASSERT_GE (start, 0);
    EXPECT_LT (start, 4);
    EXPECT_EQ (onset (a, 1000), 88200 + start);
    // The test itself makes no allowance for latency, so the shifter has to line up its stretched
    // output with the direct path to within 256 samples.
    EXPECT_NEAR (onset (b, 0), start, 256);
    // The next time round the stretched loop starts after 88200 / 1.25 samples.
    EXPECT_NEAR (onset (b, 1000), 70560 + start, 256);
}

TEST_F (BPMShifterTest, PrepareAtRatesSoundTouchRefusesStillRenders)
{
    auto clip = makeSine (100000, 440.0, 0.5f);

    for (const double rate : { 384000.0, 192001.0 })
    {
        BPMShifter shifter;
        EXPECT_NO_THROW (shifter.prepare (rate, blockSize));
        shifter.setSource (&clip);
        shifter.getValueObject (BPMShifter::tempoIndex).setValue (1.5f);
        shifter.getEnvelope().level = 1.0;
        shifter.getEnvelope().state = ADSR_Generator::sustain;
        shifter.seek (0.0, 0.0, 1.0f);

        juce::AudioBuffer<float> out (2, blockSize);
        shifter.process (flatRamp (blockSize), out);
        // The second call overwrites the first block, so the level is measured after the stretcher
        // has already been fed once.
        shifter.process (flatRamp (blockSize), out);
        EXPECT_GT (out.getMagnitude (0, 0, blockSize), 0.1f) << rate;
    }
}

TEST_F (BPMShifterTest, EmptyOrMissingSourceRendersSilence)
{
    BPMShifter shifter;
    shifter.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> out (2, blockSize);
    out.applyGain (0.0f);
    // Ones in the left channel make sure that the silence is written by process and not simply
    // found there.
    for (int i = 0; i < blockSize; ++i)
        out.setSample (0, i, 1.0f);

    EXPECT_EQ (shifter.process (flatRamp (blockSize), out), (double) blockSize);
    EXPECT_EQ (out.getMagnitude (0, blockSize), 0.0f);

    // A source with no samples is a separate case from no source at all. At tempo 2 it must still
    // give silence, and the sync position has to be a plain 0; a NaN from dividing by the length
    // would fail the comparison.
    juce::AudioBuffer<float> empty (2, 0);
    shifter.setSource (&empty);
    shifter.getValueObject (BPMShifter::tempoIndex).setValue (2.0f);
    shifter.process (flatRamp (blockSize), out);
    EXPECT_EQ (out.getMagnitude (0, blockSize), 0.0f);
    EXPECT_EQ (shifter.getSyncPosition(), 0.0f);
}
} // namespace

namespace
{
TEST_F (BPMShifterTest, DeclaresItsEightParametersInOrder)
{
    BPMShifter shifter;

    struct Expected
    {
        const char* name;
        float min, max, initial;
        const char* units;
    };
    // Rows are looked up by parameter index, so their order has to follow the index constants, and
    // a new parameter needs a new row here before numParameters grows.
    const Expected expected[] = {
        { "looping", 0.0f, 1.0f, 0.0f, "" },
        { "Freq", -64.0f, 64.0f, 1.0f, "" },
        { "syncedLength_Measures", 0.125f, 32.0f, 1.0f, "" },
        { "Tempo", 0.125f, 8.0f, 1.0f, "" },
        { "Pitch", -12.0f, 12.0f, 0.0f, "semis" },
        { "Key", -24.0f, 24.0f, 0.0f, "semis" },
        { "Speed", -24.0f, 24.0f, 0.0f, "semis" },
        { "sync lock", 0.0f, 1.0f, 0.0f, "" },
    };

    for (int i = 0; i < BPMShifter::numParameters; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.name);
        auto* p = shifter.getParam (i);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), juce::String (e.name));
        EXPECT_EQ (p->getOuterRange().start, e.min);
        EXPECT_EQ (p->getOuterRange().end, e.max);
        EXPECT_EQ (p->getValueInUnits(), e.initial);
        EXPECT_EQ (p->getUnits(), juce::String (e.units));
        // The addresses are compared, not the values: parameter and shifter have to share one
        // object, so that a change made through either is seen by both.
        EXPECT_EQ (p->getValueObject(), &shifter.getValueObject (i));
    }

    // Pitch and Key snap to whole semitones.
    for (const auto index : { BPMShifter::pitchIndex, BPMShifter::keyIndex })
    {
        // Either 3 or 4 passes. What counts is that the result is a whole number near the input.
        const auto q = shifter.getValueObject (index).quantise (3.4f);
        EXPECT_EQ (q, std::round (q));
        EXPECT_NEAR (q, 3.4f, 1.0f);
    }
}
} // namespace

namespace
{
TEST_F (BPMShifterTest, SwitchingTempoWhilePlayingCrossfadesWithoutSteps)
{
    auto clip = makeSine (88200, 440.0, 0.5f);
    Head head (clip, true);
    auto& tempo = head.shifter.getValueObject (BPMShifter::tempoIndex);

    std::vector<float> out;
    head.render (20 * blockSize, out);
    // The tempo changes between blocks while the sine is sounding, first onto the stretcher and
    // later back off it. All 80 blocks go into one vector, so both changeovers fall under the step
    // and gap checks below.
    tempo.setValue (1.5f);
    head.render (40 * blockSize, out);
    EXPECT_TRUE (head.shifter.isStretching());
    tempo.setValue (1.0f);
    head.render (20 * blockSize, out);
    EXPECT_FALSE (head.shifter.isStretching());

    float largestStep = 0.0f;
    int run = 0, longest = 0;
    for (size_t i = 1; i < out.size(); ++i)
    {
        largestStep = juce::jmax (largestStep, std::abs (out[i] - out[i - 1]));
        run = std::abs (out[i]) < 0.001f ? run + 1 : 0;
        longest = juce::jmax (longest, run);
    }
    EXPECT_LT (largestStep, 0.1f);
    EXPECT_LE (longest, 4);
    // Back on the direct path the head is exactly where the bar says.
    EXPECT_FLOAT_EQ (head.shifter.getReadPosition(), (float) ((40 * 512 + 40 * 768) % 88200));
}

TEST_F (BPMShifterTest, SeeksFromAnotherThreadTakeEffectAtTheNextBlock)
{
    auto clip = makeSine (60000, 441.0, 0.5f);
    Head head (clip);
    std::vector<float> out;
    head.render (blockSize, out);

    // The join makes sure the request has been made before the position is read. It is still 512
    // then, because only the next process call carries the seek out.
    std::thread other ([&] { head.shifter.seek (30000.0, 0.0, 1.0f); });
    other.join();
    EXPECT_EQ (head.shifter.getReadPosition(), (float) blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    head.shifter.process (flatRamp (blockSize), block);
    EXPECT_EQ (head.shifter.getReadPosition(), 30000.0f + blockSize);
    // The new voice from its first sample, with the old one's tail fading on top.
    EXPECT_NEAR (block.getSample (0, 0), clip.getSample (0, 30000) + clip.getSample (0, blockSize), 1.0e-4f);

    std::thread resetter ([&] { head.shifter.resetParameters(); });
    resetter.join();
    // The reset waits in the same way. After the next block the head is at -1 + 512 = 511, so it
    // starts from -1 just as a direct reset does.
    EXPECT_EQ (head.shifter.getReadPosition(), 30000.0f + blockSize);
    head.shifter.process (flatRamp (blockSize), block);
    EXPECT_EQ (head.shifter.getReadPosition(), -1.0f + blockSize);
}

// A stop or a clear from another thread reaches the envelope at the renderer's next block, in the order
// it was asked for beside a seek: a launch then a stop ends in the release, a stop then a launch plays.
TEST_F (BPMShifterTest, EnvelopeCommandsFromAnotherThreadLandAtTheNextBlockInOrder)
{
    auto clip = makeSine (60000, 441.0, 0.5f);
    juce::AudioBuffer<float> block (2, blockSize);

    // Joining straight away means the command is complete before the test goes on, and the two
    // threads never touch the shifter at the same moment.
    const auto fromAnotherThread = [] (const std::function<void()>& fn) {
        std::thread other (fn);
        other.join();
    };

    struct Case
    {
        const char* name;
        std::function<void (BPMShifter&)> ask;
        bool releasingAfter, activeAfter;
    };
    // The last two rows ask for the same kinds of command in opposite order and must end
    // differently, so the later request has to win. A release with true still sounds after one
    // block, while one with false is silent at once.
    const Case cases[] = {
        { "release", [] (BPMShifter& s) { s.releaseEnvelope (true); }, true, true },
        { "stop at once", [] (BPMShifter& s) { s.releaseEnvelope (false); }, false, false },
        { "reset", [] (BPMShifter& s) { s.resetEnvelope(); }, false, false },
        { "launch then stop", [] (BPMShifter& s) { s.seek (20000.0, 0.0, 1.0f); s.releaseEnvelope (true); }, true, true },
        { "stop then launch", [] (BPMShifter& s) { s.releaseEnvelope (false); s.seek (20000.0, 0.0, 1.0f); }, false, true },
    };

    for (const auto& c : cases)
    {
        Head head (clip, true);
        std::vector<float> out;
        head.render (blockSize, out);
        auto& env = head.shifter.getEnvelope();
        // The envelope has to be sounding before the command is sent; otherwise the cases that
        // expect silence would pass without any command having worked.
        ASSERT_TRUE (env.isSounding()) << c.name;

        fromAnotherThread ([&] { c.ask (head.shifter); });
        EXPECT_FALSE (env.isReleasing()) << c.name << ": untouched until the renderer's block";
        EXPECT_TRUE (env.isSounding()) << c.name;

        head.shifter.beginBlock();
        head.shifter.process (flatRamp (blockSize), block);
        EXPECT_EQ (env.isReleasing(), c.releasingAfter) << c.name;
        EXPECT_EQ (env.isSounding(), c.activeAfter) << c.name;
    }
}
} // namespace
