/*
 * Holds an FFT on separate real and imaginary arrays against JUCE's FFT on interleaved complex
 * values. Both get the same numbers, and their outputs are compared bit for bit at each size and
 * in both directions. A second test needs no reference: it uses the known spectrum of an impulse
 * and a forward and inverse round trip. Each SplitFft is prepared with its order before it
 * performs.
 */
#include "dsp/SplitFft.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
bool sameBits (float a, float b)
{
    // The == operator takes 0.0f and -0.0f as equal, so the bytes are compared instead.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}
} // namespace

// Every size the processors use, both directions: each output value is the very value JUCE's engine gives
// (signed zeros included), on noise and on a real-only frame with a zero tail, as an analysis takes it.
TEST (SplitFft, GivesTheEnginesOwnValuesBitForBit)
{
    juce::Random random (17);

    // Orders 1 to 13 are sizes 2 to 8192.
    for (int order = 1; order <= 13; ++order)
    {
        const auto n = 1 << order;
        SplitFft split;
        split.prepare (order);
        ASSERT_EQ (split.getSize(), n);
        juce::dsp::FFT engine (order);

        for (const bool inverse : { false, true })
            for (const bool realWithTail : { false, true })
            {
                std::vector<juce::dsp::Complex<float>> in ((size_t) n), expected ((size_t) n);
                std::vector<float> inRe ((size_t) n), inIm ((size_t) n), outRe ((size_t) n), outIm ((size_t) n);

                for (int i = 0; i < n; ++i)
                {
                    // In the real-only case the second half is zero: for n = 8, indices 4 to 7.
                    // The other case fills both parts with noise from -1 up to 1.
                    const auto re = realWithTail && i >= n / 2 ? 0.0f : random.nextFloat() * 2.0f - 1.0f;
                    const auto im = realWithTail ? 0.0f : random.nextFloat() * 2.0f - 1.0f;
                    in[(size_t) i] = { re, im };
                    inRe[(size_t) i] = re;
                    inIm[(size_t) i] = im;
                }

                engine.perform (in.data(), expected.data(), inverse);
                split.perform (inRe.data(), inIm.data(), outRe.data(), outIm.data(), inverse);

                for (int i = 0; i < n; ++i)
                {
                    ASSERT_TRUE (sameBits (outRe[(size_t) i], expected[(size_t) i].real()))
                        << n << (inverse ? " inverse" : " forward") << " re at " << i;
                    ASSERT_TRUE (sameBits (outIm[(size_t) i], expected[(size_t) i].imag()))
                        << n << (inverse ? " inverse" : " forward") << " im at " << i;
                }
            }
    }
}

// A unit impulse at zero has a flat spectrum, and the inverse brings a spectrum back to its signal.
TEST (SplitFft, AnImpulseIsFlatAndTheInverseUndoesTheForward)
{
    constexpr int order = 9, n = 1 << order;
    SplitFft fft;
    fft.prepare (order);

    std::vector<float> re ((size_t) n, 0.0f), im ((size_t) n, 0.0f), specRe ((size_t) n), specIm ((size_t) n);
    re[0] = 1.0f;
    // Only index 0 contributes, with a factor of 1 in every bin, so each bin is 1 + 0i.
    fft.perform (re.data(), im.data(), specRe.data(), specIm.data(), false);

    for (int i = 0; i < n; ++i)
    {
        EXPECT_FLOAT_EQ (specRe[(size_t) i], 1.0f) << i;
        EXPECT_NEAR (specIm[(size_t) i], 0.0f, 1e-7f) << i;
    }

    // Neither tone fits a whole number of cycles in 512 samples (0.3 * 512 / 2 pi is about 24.4),
    // so their energy spreads over the bins rather than sitting in a few.
    for (int i = 0; i < n; ++i)
        re[(size_t) i] = (float) std::sin (0.3 * i) + 0.25f * (float) std::cos (1.7 * i);

    std::vector<float> backRe ((size_t) n), backIm ((size_t) n);
    fft.perform (re.data(), im.data(), specRe.data(), specIm.data(), false);
    // The test does no scaling of its own, so the inverse must include the division by n; without
    // it the signal would come back 512 times too large.
    fft.perform (specRe.data(), specIm.data(), backRe.data(), backIm.data(), true);

    for (int i = 0; i < n; ++i)
    {
        EXPECT_NEAR (backRe[(size_t) i], re[(size_t) i], 1e-5f) << i;
        // The signal was real, so the imaginary part has to cancel to rounding error.
        EXPECT_NEAR (backIm[(size_t) i], 0.0f, 1e-5f) << i;
    }
}
