#include "dsp/BlockLevels.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BLOCK_LEVELS_VECTORS 1
#else
#define BLOCK_LEVELS_VECTORS 0
#endif

BlockLevels measureBlockLevels (const float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return {};

    int i = 0;
    float sum = 0.0f, magnitude = 0.0f;

#if BLOCK_LEVELS_VECTORS
    // two sums and two maxima of four lanes each, so no lane waits on the one before
    auto sumA = _mm_setzero_ps(), sumB = _mm_setzero_ps(), maxA = _mm_setzero_ps(), maxB = _mm_setzero_ps();
    const auto noSign = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));

    for (; i + 8 <= numSamples; i += 8)
    {
        const auto a = _mm_loadu_ps (samples + i), b = _mm_loadu_ps (samples + i + 4);
        sumA = _mm_add_ps (sumA, _mm_mul_ps (a, a));
        sumB = _mm_add_ps (sumB, _mm_mul_ps (b, b));
        maxA = _mm_max_ps (maxA, _mm_and_ps (a, noSign));
        maxB = _mm_max_ps (maxB, _mm_and_ps (b, noSign));
    }

    alignas (16) float sums[4], maxima[4];
    _mm_store_ps (sums, _mm_add_ps (sumA, sumB));
    _mm_store_ps (maxima, _mm_max_ps (maxA, maxB));
    sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    magnitude = std::fmax (std::fmax (maxima[0], maxima[1]), std::fmax (maxima[2], maxima[3]));
#endif

    for (; i < numSamples; ++i)
    {
        sum += samples[i] * samples[i];
        magnitude = std::fmax (magnitude, std::abs (samples[i]));
    }

    return { (double) sum, magnitude };
}

float blockRms (const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    return (float) std::sqrt (measureBlockLevels (samples, numSamples).sumOfSquares / numSamples);
}
