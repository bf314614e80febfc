/*
 * Measures the sum of squares and the peak of one or two channels, on their own or in the same
 * pass as a scaling, a copy or a crossfade. The public functions pick the widest registers the
 * build and the processor offer, and the vector loops take whole groups of eight samples. They
 * leave their totals in a Folded, whose finish adds the samples left over and gives the result.
 * The vector paths share one lane layout and one folding order, so a change to one has to be made
 * in the others too.
 */
#include "dsp/BlockLevels.h"

#include "dsp/WideMix.h"

#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// SSE2 belongs to the x86-64 baseline, so this path needs no check at run time.
#define BLOCK_LEVELS_VECTORS 1
#else
#define BLOCK_LEVELS_VECTORS 0
#endif

#if BLOCK_LEVELS_VECTORS && defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
#include <immintrin.h>
// The wide functions rely on GCC's per-function target and optimize attributes. Clang defines
// __GNUC__ too, so it is excluded by name.
#define BLOCK_LEVELS_WIDE 1
#else
#define BLOCK_LEVELS_WIDE 0
#endif

namespace
{
// std::fmax without the library call: a non-number gives way to the other value.
inline float largerOf (float a, float b) noexcept
{
    if (std::isnan (a))
        return b;

    if (std::isnan (b))
        return a;

    return a < b ? b : a;
}

// Each channel is summed in eight lanes (two registers of four, or one of eight), lane k taking the
// samples k, k + 8, k + 16 ..., so no lane waits on the one before; the lanes are then folded in one
// order, and the samples past the last eight are added one at a time. A channel measured together
// with another keeps lanes of its own, so its levels do not depend on its company.
struct Folded
{
    // Starting at zero lets finish work without any vector loop: called with from = 0 it measures
    // the whole block one sample at a time.
    float sums[4] {}, maxima[4] {};

    BlockLevels finish (const float* samples, int from, int numSamples) const noexcept
    {
        // Float addition depends on its order, so moving these brackets would change the last bits
        // of the result.
        auto sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        auto magnitude = largerOf (largerOf (maxima[0], maxima[1]), largerOf (maxima[2], maxima[3]));

        // After a vector loop at most seven samples are left: of 20, the loop takes 16 and this
        // takes 4.
        for (int i = from; i < numSamples; ++i)
        {
            sum += samples[i] * samples[i];
            magnitude = largerOf (magnitude, std::abs (samples[i]));
        }

        // The sum is gathered in single precision and widened only here.
        return { (double) sum, magnitude };
    }
};

#if BLOCK_LEVELS_VECTORS
struct Lanes
{
    // sumA and maxA hold lanes 0 to 3, sumB and maxB lanes 4 to 7.
    __m128 sumA = _mm_setzero_ps(), sumB = _mm_setzero_ps(), maxA = _mm_setzero_ps(), maxB = _mm_setzero_ps();

    void take (const float* samples) noexcept
    {
        // Clearing the top bit of a float gives its magnitude, with no branch and no change to the
        // other bits.
        const auto noSign = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        // Unaligned loads, as callers may pass a pointer into the middle of a buffer.
        const auto a = _mm_loadu_ps (samples), b = _mm_loadu_ps (samples + 4);
        sumA = _mm_add_ps (sumA, _mm_mul_ps (a, a));
        sumB = _mm_add_ps (sumB, _mm_mul_ps (b, b));
        maxA = _mm_max_ps (maxA, _mm_and_ps (a, noSign));
        maxB = _mm_max_ps (maxB, _mm_and_ps (b, noSign));
    }

    Folded fold() const noexcept
    {
        Folded f;
        // Adds lane k + 4 to lane k; the wider versions fold the same pairs.
        _mm_storeu_ps (f.sums, _mm_add_ps (sumA, sumB));
        _mm_storeu_ps (f.maxima, _mm_max_ps (maxA, maxB));
        return f;
    }
};
#endif

#if BLOCK_LEVELS_WIDE
// Both channels' sums of squares and peaks in eight lanes each, for the functions built for AVX2 below.
struct WideLanes
{
    // sum0 and max0 belong to the first channel, sum1 and max1 to the second.
    __m256 sum0, sum1, max0, max1;

    // The members carry the same target as the functions that use them, so the AVX2 instructions
    // stay out of the code built for the baseline. An object may only be made after wideLanes has
    // answered 8 or more.
    __attribute__ ((target ("avx2"))) WideLanes() noexcept
        : sum0 (_mm256_setzero_ps()), sum1 (_mm256_setzero_ps()), max0 (_mm256_setzero_ps()), max1 (_mm256_setzero_ps())
    {
    }

    __attribute__ ((target ("avx2"))) void take (__m256 x, __m256 y) noexcept
    {
        const auto noSign = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        sum0 = _mm256_add_ps (sum0, _mm256_mul_ps (x, x));
        sum1 = _mm256_add_ps (sum1, _mm256_mul_ps (y, y));
        max0 = _mm256_max_ps (max0, _mm256_and_ps (x, noSign));
        max1 = _mm256_max_ps (max1, _mm256_and_ps (y, noSign));
    }

    // the low four lanes are the first register of four, the high four the second
    __attribute__ ((target ("avx2"))) void store (Folded& a, Folded& b) const noexcept
    {
        _mm_storeu_ps (a.sums, _mm_add_ps (_mm256_castps256_ps128 (sum0), _mm256_extractf128_ps (sum0, 1)));
        _mm_storeu_ps (a.maxima, _mm_max_ps (_mm256_castps256_ps128 (max0), _mm256_extractf128_ps (max0, 1)));
        _mm_storeu_ps (b.sums, _mm_add_ps (_mm256_castps256_ps128 (sum1), _mm256_extractf128_ps (sum1, 1)));
        _mm_storeu_ps (b.maxima, _mm_max_ps (_mm256_castps256_ps128 (max1), _mm256_extractf128_ps (max1, 1)));
    }
};

// Both channels' eight lanes in one register each, where the processor has AVX2; answers where the
// single samples start.
__attribute__ ((target ("avx2"))) int takePairWide (const float* first, const float* second, int numSamples, Folded& a,
                                                    Folded& b) noexcept
{
    WideLanes lanes;
    int i = 0;

    // Stops before a group that would read past the end; the index returned is a multiple of
    // eight.
    for (; i + 8 <= numSamples; i += 8)
    {
        const auto x = _mm256_loadu_ps (first + i), y = _mm256_loadu_ps (second + i);
        lanes.take (x, y);
    }

    lanes.store (a, b);
    return i;
}

// Both channels' eight lanes in one register, where the processor has AVX-512: channel 0 in the low
// half, channel 1 in the high half, so each lane takes the samples it takes in the registers above. No
// multiply may fuse with its add (that rounds once where the steps round twice).
__attribute__ ((target ("avx512f"), optimize ("fp-contract=off"))) int takePairWidest (const float* first, const float* second, int numSamples, Folded& a,
                                                                                       Folded& b) noexcept
{
    const auto noSign = _mm512_set1_epi32 (0x7fffffff);
    auto sums = _mm512_setzero_ps(), maxima = _mm512_setzero_ps();
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        // Goes through doubles because inserting eight floats at once needs AVX-512DQ, while this
        // insert is in AVX-512F. The casts change no bits.
        const auto both = _mm512_castpd_ps (_mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_castps_pd (_mm256_loadu_ps (first + i))),
                                                                _mm256_castps_pd (_mm256_loadu_ps (second + i)), 1));
        sums = _mm512_add_ps (sums, _mm512_mul_ps (both, both));
        // The sign is cleared with an integer AND for the same reason: the float version needs
        // AVX-512DQ.
        maxima = _mm512_max_ps (maxima, _mm512_castsi512_ps (_mm512_and_si512 (_mm512_castps_si512 (both), noSign)));
    }

    // _mm512_store_ps requires a 64-byte boundary.
    alignas (64) float s[16], m[16];
    _mm512_store_ps (s, sums);
    _mm512_store_ps (m, maxima);

    for (int k = 0; k < 4; ++k)
    {
        // Entries 0 to 7 are the first channel's lanes and 8 to 15 the second's, so lane 1 of the
        // second channel folds s[9] with s[13].
        a.sums[k] = s[k] + s[k + 4];
        b.sums[k] = s[k + 8] + s[k + 12];
        // Written as _mm_max_ps compares: if either side is not a number, the second one is taken.
        // std::max would choose differently and break the match with the other paths.
        a.maxima[k] = m[k] > m[k + 4] ? m[k] : m[k + 4];
        b.maxima[k] = m[k + 8] > m[k + 12] ? m[k + 8] : m[k + 12];
    }

    return i;
}

// One channel's eight lanes in one register, where the processor has AVX2: the lanes of the two
// registers of four above, side by side.
__attribute__ ((target ("avx2"))) int takeOneWide (const float* samples, int numSamples, Folded& a) noexcept
{
    const auto noSign = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    auto sum = _mm256_setzero_ps(), max = _mm256_setzero_ps();
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        // One register holds what Lanes keeps in two, so a single channel gives the same sums here
        // as in takePairWide.
        const auto x = _mm256_loadu_ps (samples + i);
        sum = _mm256_add_ps (sum, _mm256_mul_ps (x, x));
        max = _mm256_max_ps (max, _mm256_and_ps (x, noSign));
    }

    _mm_storeu_ps (a.sums, _mm_add_ps (_mm256_castps256_ps128 (sum), _mm256_extractf128_ps (sum, 1)));
    _mm_storeu_ps (a.maxima, _mm_max_ps (_mm256_castps256_ps128 (max), _mm256_extractf128_ps (max, 1)));
    return i;
}

// Both channels scaled in place and measured after the scaling, in the lanes of takePairWide.
__attribute__ ((target ("avx2"))) int scalePairWide (float* first, float* second, float firstGain, float secondGain,
                                                     int numSamples, Folded& a, Folded& b) noexcept
{
    const auto g0 = _mm256_set1_ps (firstGain), g1 = _mm256_set1_ps (secondGain);
    WideLanes lanes;
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        // The products are both stored and measured. Samples past the last group are left unscaled
        // for the caller.
        const auto x = _mm256_mul_ps (_mm256_loadu_ps (first + i), g0);
        const auto y = _mm256_mul_ps (_mm256_loadu_ps (second + i), g1);
        _mm256_storeu_ps (first + i, x);
        _mm256_storeu_ps (second + i, y);
        lanes.take (x, y);
    }

    lanes.store (a, b);
    return i;
}

// Both channels copied and measured in the lanes of takePairWide; answers where the single samples
// start, and whether every sample taken so far is finite.
__attribute__ ((target ("avx2"))) int copyPairWide (const float* first, const float* second, float* firstCopy,
                                                    float* secondCopy, int numSamples, Folded& a, Folded& b,
                                                    bool& finite) noexcept
{
    const auto noSign = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    const auto infinity = _mm256_set1_ps (std::numeric_limits<float>::infinity());
    WideLanes lanes;
    // Gathers a mark for each lane over the whole loop, so there is one test at the end and no
    // branch per group.
    auto beyond = _mm256_setzero_ps();
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        const auto x = _mm256_loadu_ps (first + i), y = _mm256_loadu_ps (second + i);
        _mm256_storeu_ps (firstCopy + i, x);
        _mm256_storeu_ps (secondCopy + i, y);
        const auto ax = _mm256_and_ps (x, noSign), ay = _mm256_and_ps (y, noSign);
        lanes.take (x, y);
        // an infinity, or a NaN (unordered)
        beyond = _mm256_or_ps (beyond, _mm256_or_ps (_mm256_cmp_ps (ax, infinity, _CMP_NLT_UQ),
                                                     _mm256_cmp_ps (ay, infinity, _CMP_NLT_UQ)));
    }

    lanes.store (a, b);
    // A marked lane has all its bits set, so its sign bit shows in the mask; zero means no lane
    // was ever marked.
    finite = _mm256_movemask_ps (beyond) == 0;
    return i;
}

// Each destination crossfaded with its source as crossfadeSamples does it, and the sources measured in
// the lanes of takePairWide, in one pass.
template <bool clearDest, bool scaleDest, bool scaleSource>
__attribute__ ((target ("avx2"))) int crossfadePairWideAs (float* firstDest, float* secondDest, float destGain,
                                                           const float* first, const float* second, float sourceGain,
                                                           int numSamples, Folded& a, Folded& b) noexcept
{
    // The three flags are fixed at compile time, so the loop holds no branches on the gains. A
    // gain whose flag is off is not used.
    const auto dg = _mm256_set1_ps (destGain), sg = _mm256_set1_ps (sourceGain);
    WideLanes lanes;
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        const auto x = _mm256_loadu_ps (first + i), y = _mm256_loadu_ps (second + i);
        // Measures the source before its gain is applied.
        lanes.take (x, y);

        auto sx = x, sy = y;

        if constexpr (scaleSource)
        {
            sx = _mm256_mul_ps (sx, sg);
            sy = _mm256_mul_ps (sy, sg);
        }

        // With clearDest the old destination is not even read. Multiplying it by 0 instead would
        // let a NaN or an infinity in it through as NaN.
        auto dx = _mm256_setzero_ps(), dy = _mm256_setzero_ps();

        if constexpr (! clearDest)
        {
            dx = _mm256_loadu_ps (firstDest + i);
            dy = _mm256_loadu_ps (secondDest + i);

            if constexpr (scaleDest)
            {
                dx = _mm256_mul_ps (dx, dg);
                dy = _mm256_mul_ps (dy, dg);
            }
        }

        _mm256_storeu_ps (firstDest + i, _mm256_add_ps (dx, sx));
        _mm256_storeu_ps (secondDest + i, _mm256_add_ps (dy, sy));
    }

    lanes.store (a, b);
    return i;
}

int crossfadePairWide (float* firstDest, float* secondDest, float destGain, const float* first, const float* second,
                       float sourceGain, int numSamples, Folded& a, Folded& b) noexcept
{
    // Turns the gains into template flags: a destination gain of 0 clears, 1 skips the multiply,
    // and others scale. Gains of 0.5 for the destination and 1 for the source choose <false, true,
    // false>.
    const bool scaleSource = sourceGain != 1.0f;

    if (destGain == 0.0f)
        return scaleSource ? crossfadePairWideAs<true, false, true> (firstDest, secondDest, destGain, first, second, sourceGain, numSamples, a, b)
                           : crossfadePairWideAs<true, false, false> (firstDest, secondDest, destGain, first, second, sourceGain, numSamples, a, b);

    if (destGain == 1.0f)
        return scaleSource ? crossfadePairWideAs<false, false, true> (firstDest, secondDest, destGain, first, second, sourceGain, numSamples, a, b)
                           : crossfadePairWideAs<false, false, false> (firstDest, secondDest, destGain, first, second, sourceGain, numSamples, a, b);

    return scaleSource ? crossfadePairWideAs<false, true, true> (firstDest, secondDest, destGain, first, second, sourceGain, numSamples, a, b)
                       : crossfadePairWideAs<false, true, false> (firstDest, secondDest, destGain, first, second, sourceGain, numSamples, a, b);
}

int wideLanes() noexcept
{
    // The processor is asked once, on the first call, and the answer kept. The value is the number
    // of floats in the widest register to use; 4 means the wide functions must not be called.
    static const int lanes = __builtin_cpu_supports ("avx512f") ? 16 : (__builtin_cpu_supports ("avx2") ? 8 : 4);
    return lanes;
}
#endif
} // namespace

BlockLevels measureBlockLevels (const float* samples, int numSamples) noexcept
{
    // A missing or empty block gives default levels.
    if (samples == nullptr || numSamples <= 0)
        return {};

    int i = 0;
    Folded folded;

#if BLOCK_LEVELS_WIDE
    // The arguments are evaluated before finish runs, so takeOneWide has filled folded by the time
    // finish reads it. Processors with AVX-512 come this way too, as one channel's eight lanes
    // already fit an AVX2 register.
    if (wideLanes() >= 8)
        return folded.finish (samples, takeOneWide (samples, numSamples, folded), numSamples);
#endif

#if BLOCK_LEVELS_VECTORS
    Lanes lanes;

    for (; i + 8 <= numSamples; i += 8)
        lanes.take (samples + i);

    folded = lanes.fold();
#endif

    // Without vector support i is still 0 and the whole block is added here.
    return folded.finish (samples, i, numSamples);
}

void measureBlockLevels (const float* first, const float* second, int numSamples, BlockLevels& firstLevels,
                         BlockLevels& secondLevels) noexcept
{
    // The paired loops read both channels, so if one is missing the other is measured alone.
    if (first == nullptr || second == nullptr || numSamples <= 0)
    {
        firstLevels = first == nullptr ? BlockLevels() : measureBlockLevels (first, numSamples);
        secondLevels = second == nullptr ? BlockLevels() : measureBlockLevels (second, numSamples);
        return;
    }

    int i = 0;
    Folded a, b;

#if BLOCK_LEVELS_WIDE
    // The widest set is asked for first, since 16 also passes the test for 8. The last else
    // belongs to the block after the #endif, which runs unconditionally in builds without the wide
    // functions.
    if (wideLanes() >= 16)
    {
        i = takePairWidest (first, second, numSamples, a, b);
    }
    else if (wideLanes() >= 8)
    {
        i = takePairWide (first, second, numSamples, a, b);
    }
    else
#endif
    {
#if BLOCK_LEVELS_VECTORS
        Lanes x, y;

        for (; i + 8 <= numSamples; i += 8)
        {
            x.take (first + i);
            y.take (second + i);
        }

        a = x.fold();
        b = y.fold();
#endif
    }

    // The three ways stop at the same i, so the same samples are left over whichever ran.
    firstLevels = a.finish (first, i, numSamples);
    secondLevels = b.finish (second, i, numSamples);
}

float blockRms (const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    // The guard above avoids a division by zero. Samples 0.6 and 0.8 give a sum of 1, a mean of
    // 0.5 and a result of about 0.707.
    return (float) std::sqrt (measureBlockLevels (samples, numSamples).sumOfSquares / numSamples);
}

void scaleAndMeasureBlockLevels (float* first, float* second, float firstGain, float secondGain, int numSamples,
                                 BlockLevels& firstLevels, BlockLevels& secondLevels) noexcept
{
#if BLOCK_LEVELS_WIDE
    // The wide loop needs both channels; with one missing, the general way below scales and
    // measures the one that is there.
    if (first != nullptr && second != nullptr && numSamples > 0 && wideLanes() >= 8)
    {
        Folded a, b;
        const auto i = scalePairWide (first, second, firstGain, secondGain, numSamples, a, b);

        // The leftover samples have to be scaled before finish, which reads them from the channel
        // itself.
        for (int k = i; k < numSamples; ++k)
        {
            first[k] *= firstGain;
            second[k] *= secondGain;
        }

        firstLevels = a.finish (first, i, numSamples);
        secondLevels = b.finish (second, i, numSamples);
        return;
    }
#endif

    // The pairs hold copies of the pointers, so the gain still reaches the caller's samples.
    // Measuring comes afterwards, to see the scaled values.
    for (auto [samples, gain] : { std::pair { first, firstGain }, std::pair { second, secondGain } })
        if (samples != nullptr)
            for (int k = 0; k < numSamples; ++k)
                samples[k] *= gain;

    measureBlockLevels (first, second, numSamples, firstLevels, secondLevels);
}

bool copyAndMeasureBlockLevels (const float* first, const float* second, float* firstCopy, float* secondCopy,
                                int numSamples, BlockLevels& firstLevels, BlockLevels& secondLevels) noexcept
{
    // Has no null checks of its own: with numSamples above 0, both sources and both copies have to
    // be valid. With 0 or less nothing is copied and the answer is true.
    int i = 0;
    bool finite = true;

#if BLOCK_LEVELS_WIDE
    if (numSamples > 0 && wideLanes() >= 8)
    {
        Folded a, b;
        i = copyPairWide (first, second, firstCopy, secondCopy, numSamples, a, b, finite);

        for (int k = i; k < numSamples; ++k)
        {
            firstCopy[k] = first[k];
            secondCopy[k] = second[k];
            // finish does not report bad samples, so the leftover ones are tested here. Once
            // finite is false the tests are skipped, but the copying goes on.
            finite = finite && std::isfinite (first[k]) && std::isfinite (second[k]);
        }

        firstLevels = a.finish (first, i, numSamples);
        secondLevels = b.finish (second, i, numSamples);
        return finite;
    }
#endif

    // Without the wide loop this takes two passes, one to measure and one to copy and test.
    measureBlockLevels (first, second, numSamples, firstLevels, secondLevels);

    for (int k = 0; k < numSamples; ++k)
    {
        firstCopy[k] = first[k];
        secondCopy[k] = second[k];
        finite = finite && std::isfinite (first[k]) && std::isfinite (second[k]);
    }

    return finite;
}

void crossfadeAndMeasureBlockLevels (float* firstDest, float* secondDest, float destGain, const float* first,
                                     const float* second, float sourceGain, int numSamples, BlockLevels& firstLevels,
                                     BlockLevels& secondLevels) noexcept
{
#if BLOCK_LEVELS_WIDE
    // An empty block takes the general way below, where the levels are set to their defaults.
    if (numSamples > 0 && wideLanes() >= 8)
    {
        Folded a, b;
        const auto i = crossfadePairWide (firstDest, secondDest, destGain, first, second, sourceGain, numSamples, a, b);

        // The sources are measured to their end before the leftover destination samples are
        // written, in the order the general way below keeps.
        firstLevels = a.finish (first, i, numSamples);
        secondLevels = b.finish (second, i, numSamples);

        if (i < numSamples)
        {
            // The pointers and counts move on together: of 20 samples, the loop above has mixed 16
            // and this starts at 16 with 4 to go.
            crossfadeSamples (firstDest + i, destGain, first + i, sourceGain, numSamples - i, numSamples - i);
            crossfadeSamples (secondDest + i, destGain, second + i, sourceGain, numSamples - i, numSamples - i);
        }

        return;
    }
#endif

    // The levels are those of the sources without sourceGain, as in the wide loop.
    measureBlockLevels (first, second, numSamples, firstLevels, secondLevels);
    crossfadeSamples (firstDest, destGain, first, sourceGain, numSamples, numSamples);
    crossfadeSamples (secondDest, destGain, second, sourceGain, numSamples, numSamples);
}
