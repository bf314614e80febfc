/*
 * Scans sample blocks for values that are not finite or exceed a limit. Both functions work alike:
 * with SSE2 they take eight samples at a time and gather the verdict without branching, then a
 * scalar loop finishes the rest, or does everything where SSE2 is missing. A null pointer passes.
 */
#include "dsp/FiniteCheck.h"

#include <cstdint>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define FINITE_CHECK_VECTORS 1
#else
#define FINITE_CHECK_VECTORS 0
#endif

namespace
{
// NaN and the infinities are the numbers with every exponent bit set.
constexpr std::uint32_t exponentBits = 0x7f800000u;
} // namespace

bool samplesAreFinite (const float* samples, int numSamples) noexcept
{
    if (samples == nullptr)
        return true;

    int i = 0;

#if FINITE_CHECK_VECTORS
    const auto exponent = _mm_set1_epi32 ((int) exponentBits);
    auto found = _mm_setzero_si128();

    for (; i + 8 <= numSamples; i += 8)
    {
        const auto a = _mm_and_si128 (_mm_loadu_si128 ((const __m128i*) (samples + i)), exponent);
        const auto b = _mm_and_si128 (_mm_loadu_si128 ((const __m128i*) (samples + i + 4)), exponent);
        // A lane of found turns to all ones at its first bad sample and stays so, which lets one
        // test after the loop decide.
        found = _mm_or_si128 (found, _mm_or_si128 (_mm_cmpeq_epi32 (a, exponent), _mm_cmpeq_epi32 (b, exponent)));
    }

    if (_mm_movemask_epi8 (found) != 0)
        return false;
#endif

    // With 19 samples the vector loop covers 16 and this one the last 3.
    for (; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));

        if ((bits & exponentBits) == exponentBits)
            return false;
    }

    return true;
}

bool samplesWithin (const float* samples, int numSamples, float limit) noexcept
{
    if (samples == nullptr)
        return true;

    int i = 0;

#if FINITE_CHECK_VECTORS
    const auto noSign = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const auto bound = _mm_set1_ps (limit);
    // Starts all true, so a block shorter than eight passes on to the scalar loop.
    auto inside = _mm_castsi128_ps (_mm_set1_epi32 (-1));

    for (; i + 8 <= numSamples; i += 8)
    {
        // an unordered comparison, with a NaN, is false
        const auto a = _mm_cmple_ps (_mm_and_ps (_mm_loadu_ps (samples + i), noSign), bound);
        const auto b = _mm_cmple_ps (_mm_and_ps (_mm_loadu_ps (samples + i + 4), noSign), bound);
        inside = _mm_and_ps (inside, _mm_and_ps (a, b));
    }

    if (_mm_movemask_ps (inside) != 0xf)
        return false;
#endif

    // The negated comparison makes a NaN fail, as in the vector loop.
    for (; i < numSamples; ++i)
        if (! (std::abs (samples[i]) <= limit))
            return false;

    return true;
}
