#include "dsp/BlockLevels.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BLOCK_LEVELS_VECTORS 1
#else
#define BLOCK_LEVELS_VECTORS 0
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

// The lanes of one channel: two sums and two maxima of four lanes each, so no lane waits on the one
// before. Channels measured together each keep lanes of their own, so a channel's levels do not
// depend on its company.
struct Lanes
{
#if BLOCK_LEVELS_VECTORS
    __m128 sumA = _mm_setzero_ps(), sumB = _mm_setzero_ps(), maxA = _mm_setzero_ps(), maxB = _mm_setzero_ps();

    void take (const float* samples) noexcept
    {
        const auto noSign = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto a = _mm_loadu_ps (samples), b = _mm_loadu_ps (samples + 4);
        sumA = _mm_add_ps (sumA, _mm_mul_ps (a, a));
        sumB = _mm_add_ps (sumB, _mm_mul_ps (b, b));
        maxA = _mm_max_ps (maxA, _mm_and_ps (a, noSign));
        maxB = _mm_max_ps (maxB, _mm_and_ps (b, noSign));
    }
#endif

    // The lanes folded, then the samples from `from` on one at a time.
    BlockLevels finish (const float* samples, int from, int numSamples) const noexcept
    {
        float sum = 0.0f, magnitude = 0.0f;

#if BLOCK_LEVELS_VECTORS
        alignas (16) float sums[4], maxima[4];
        _mm_store_ps (sums, _mm_add_ps (sumA, sumB));
        _mm_store_ps (maxima, _mm_max_ps (maxA, maxB));
        sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        magnitude = largerOf (largerOf (maxima[0], maxima[1]), largerOf (maxima[2], maxima[3]));
#endif

        for (int i = from; i < numSamples; ++i)
        {
            sum += samples[i] * samples[i];
            magnitude = largerOf (magnitude, std::abs (samples[i]));
        }

        return { (double) sum, magnitude };
    }
};

constexpr int laneStep = BLOCK_LEVELS_VECTORS ? 8 : 1;
} // namespace

BlockLevels measureBlockLevels (const float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return {};

    Lanes lanes;
    int i = 0;

#if BLOCK_LEVELS_VECTORS
    for (; i + laneStep <= numSamples; i += laneStep)
        lanes.take (samples + i);
#endif

    return lanes.finish (samples, i, numSamples);
}

void measureBlockLevels (const float* first, const float* second, int numSamples, BlockLevels& firstLevels,
                         BlockLevels& secondLevels) noexcept
{
    if (first == nullptr || second == nullptr || numSamples <= 0)
    {
        firstLevels = first == nullptr ? BlockLevels() : measureBlockLevels (first, numSamples);
        secondLevels = second == nullptr ? BlockLevels() : measureBlockLevels (second, numSamples);
        return;
    }

    Lanes a, b;
    int i = 0;

#if BLOCK_LEVELS_VECTORS
    for (; i + laneStep <= numSamples; i += laneStep)
    {
        a.take (first + i);
        b.take (second + i);
    }
#endif

    firstLevels = a.finish (first, i, numSamples);
    secondLevels = b.finish (second, i, numSamples);
}

float blockRms (const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return 0.0f;

    return (float) std::sqrt (measureBlockLevels (samples, numSamples).sumOfSquares / numSamples);
}
