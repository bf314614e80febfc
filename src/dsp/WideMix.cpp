/*
 * Adds, crossfades and scales sample arrays, eight samples at a time where the processor supports
 * it. Each public function starts at index 0, lets a wide helper handle the whole groups of eight,
 * and finishes from the index that helper returns with a plain loop. Without wide support the
 * index stays 0 and the plain loop does all the work, so it has to compute the same steps.
 */
#include "dsp/WideMix.h"

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
#include <immintrin.h>
#define WIDE_MIX_AVX2 1
#else
#define WIDE_MIX_AVX2 0
#endif

namespace
{
// The steps of one sample, in the order applyGain then addFrom take them.
inline float scaled (float x, float gain) noexcept { return gain == 1.0f ? x : (gain == 0.0f ? 0.0f : x * gain); }

#if WIDE_MIX_AVX2
// The processor is asked once, on the first call; later calls read the stored answer.
bool hasAvx2() noexcept
{
    static const bool avx2 = __builtin_cpu_supports ("avx2");
    return avx2;
}

// Returns how many samples were done, a multiple of eight: for 20 samples it handles 16 and leaves
// 4 to the caller. The unaligned loads and stores allow buffers at any address.
__attribute__ ((target ("avx2"))) int addWide (float* dest, const float* source, int numSamples) noexcept
{
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
        _mm256_storeu_ps (dest + i, _mm256_add_ps (_mm256_loadu_ps (dest + i), _mm256_loadu_ps (source + i)));

    return i;
}

// One loop per kind of gain pair, so no sample asks again what its gains are.
template <bool clearDest, bool scaleDest, bool scaleSource>
__attribute__ ((target ("avx2"))) int crossfadeWideAs (float* dest, float destGain, const float* source, float sourceGain,
                                                       int numSamples) noexcept
{
    const auto a = _mm256_set1_ps (destGain), b = _mm256_set1_ps (sourceGain);
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        auto s = _mm256_loadu_ps (source + i);

        if constexpr (scaleSource)
            s = _mm256_mul_ps (s, b);

        if constexpr (clearDest)
        {
            // The old destination is never read, so a NaN in it does not survive. Adding zero
            // matches the plain loop, where it turns -0 into +0.
            _mm256_storeu_ps (dest + i, _mm256_add_ps (_mm256_setzero_ps(), s));
        }
        else
        {
            auto d = _mm256_loadu_ps (dest + i);

            if constexpr (scaleDest)
                d = _mm256_mul_ps (d, a);

            _mm256_storeu_ps (dest + i, _mm256_add_ps (d, s));
        }
    }

    return i;
}

__attribute__ ((target ("avx2"))) int crossfadeWide (float* dest, float destGain, const float* source, float sourceGain,
                                                     int numSamples) noexcept
{
    // The gains are compared once per call to pick a loop, and a gain of exactly 1 skips its
    // multiplication.
    const bool scaleSource = sourceGain != 1.0f;

    if (destGain == 0.0f)
        return scaleSource ? crossfadeWideAs<true, false, true> (dest, destGain, source, sourceGain, numSamples)
                           : crossfadeWideAs<true, false, false> (dest, destGain, source, sourceGain, numSamples);

    if (destGain == 1.0f)
        return scaleSource ? crossfadeWideAs<false, false, true> (dest, destGain, source, sourceGain, numSamples)
                           : crossfadeWideAs<false, false, false> (dest, destGain, source, sourceGain, numSamples);

    return scaleSource ? crossfadeWideAs<false, true, true> (dest, destGain, source, sourceGain, numSamples)
                       : crossfadeWideAs<false, true, false> (dest, destGain, source, sourceGain, numSamples);
}

__attribute__ ((target ("avx2"))) int scaleWide (float* dest, float gain, int numSamples) noexcept
{
    const auto g = _mm256_set1_ps (gain);
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
        _mm256_storeu_ps (dest + i, _mm256_mul_ps (_mm256_loadu_ps (dest + i), g));

    return i;
}

__attribute__ ((target ("avx2"))) int scaleRampWide (float* dest, float start, float step, int numSamples) noexcept
{
    const auto first = _mm256_set1_ps (start), delta = _mm256_set1_ps (step);
    auto index = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    const auto eight = _mm256_set1_epi32 (8);
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        // Each gain comes from the sample's index instead of a running sum, so rounding does not
        // build up. With start 0.5 and step 0.01, sample 8 gets 0.58, as in the plain loop.
        const auto gain = _mm256_add_ps (_mm256_mul_ps (_mm256_cvtepi32_ps (index), delta), first);
        _mm256_storeu_ps (dest + i, _mm256_mul_ps (_mm256_loadu_ps (dest + i), gain));
        index = _mm256_add_epi32 (index, eight);
    }

    return i;
}
#endif
} // namespace

void addSamples (float* dest, const float* source, int numSamples) noexcept
{
    int i = 0;

#if WIDE_MIX_AVX2
    if (hasAvx2())
        i = addWide (dest, source, numSamples);
#endif

    for (; i < numSamples; ++i)
        dest[i] += source[i];
}

// The source may be shorter than the destination but must not be longer, since the first two
// stages run to sourceSamples. With 20 and 32 samples, 16 are mixed wide, 4 singly, and the last
// 12 are only scaled by destGain.
void crossfadeSamples (float* dest, float destGain, const float* source, float sourceGain, int sourceSamples,
                       int numSamples) noexcept
{
    int i = 0;

#if WIDE_MIX_AVX2
    if (hasAvx2())
        i = crossfadeWide (dest, destGain, source, sourceGain, sourceSamples);
#endif

    for (; i < sourceSamples; ++i)
        dest[i] = scaled (dest[i], destGain) + scaled (source[i], sourceGain);

    for (; i < numSamples; ++i)
        dest[i] = scaled (dest[i], destGain);
}

// Multiplies even at gain 0, so a NaN in the buffer stays NaN, unlike in the crossfade.
void scaleSamples (float* dest, float gain, int numSamples) noexcept
{
    int i = 0;

#if WIDE_MIX_AVX2
    if (hasAvx2())
        i = scaleWide (dest, gain, numSamples);
#endif

    for (; i < numSamples; ++i)
        dest[i] *= gain;
}

// The last sample gets start + (numSamples - 1) * step; the ramp's end value, start + numSamples *
// step, belongs to the sample after the block.
void scaleSamplesWithRamp (float* dest, float start, float step, int numSamples) noexcept
{
    int i = 0;

#if WIDE_MIX_AVX2
    if (hasAvx2())
        i = scaleRampWide (dest, start, step, numSamples);
#endif

    for (; i < numSamples; ++i)
        dest[i] *= start + (float) i * step;
}
