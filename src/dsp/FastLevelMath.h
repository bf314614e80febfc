#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define FAST_LEVEL_MATH_VECTORS 1
#else
#define FAST_LEVEL_MATH_VECTORS 0
#endif

// Logarithm and power of two for the detector's per-sample gain, where the library functions cost more
// than the rest of the detector together. Both are good to a few parts in ten million, far below what
// a level in dB can show.
namespace FastLevelMath
{
// log2 (x) for x > 0 (a denormal reads as a very small number).
inline float log2 (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    auto exponent = (int) ((bits >> 23) & 0xffu) - 127;
    bits = (bits & 0x007fffffu) | 0x3f800000u;

    float m;
    std::memcpy (&m, &bits, sizeof (m));

    // the mantissa about 1, so the series below converges fast: m in [0.707, 1.414)
    if (m > 1.41421356f)
    {
        m *= 0.5f;
        ++exponent;
    }

    // ln m = 2 atanh (s), s = (m - 1) / (m + 1), |s| < 0.172
    const auto s = (m - 1.0f) / (m + 1.0f);
    const auto s2 = s * s;
    const auto lnM = s * (2.0f + s2 * (2.0f / 3.0f + s2 * (2.0f / 5.0f + s2 * (2.0f / 7.0f))));
    return (float) exponent + lnM * 1.44269504f;
}

// 2^y, y limited to -126..126.
inline float exp2 (float y) noexcept
{
    y = y < -126.0f ? -126.0f : (y > 126.0f ? 126.0f : y);

    const auto whole = (int) (y + (y >= 0.0f ? 0.5f : -0.5f));
    const auto z = (y - (float) whole) * 0.693147181f; // |z| <= 0.347

    const auto fraction = 1.0f + z * (1.0f + z * (0.5f + z * (1.0f / 6.0f + z * (1.0f / 24.0f + z * (1.0f / 120.0f + z * (1.0f / 720.0f))))));

    const auto bits = (std::uint32_t) (whole + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    return fraction * scale;
}

#if FAST_LEVEL_MATH_VECTORS
// The same arithmetic on four values at once, step for step, so a block gives exactly what the
// functions above give one value at a time.
inline __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

inline __m128 log2 (__m128 x) noexcept
{
    const auto bits = _mm_castps_si128 (x);
    auto exponent = _mm_sub_epi32 (_mm_and_si128 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (0xff)), _mm_set1_epi32 (127));
    auto m = _mm_castsi128_ps (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x007fffff)), _mm_set1_epi32 (0x3f800000)));

    const auto high = _mm_cmpgt_ps (m, _mm_set1_ps (1.41421356f));
    m = select (high, _mm_mul_ps (m, _mm_set1_ps (0.5f)), m);
    exponent = _mm_sub_epi32 (exponent, _mm_castps_si128 (high)); // the mask is -1 where it was halved

    const auto one = _mm_set1_ps (1.0f);
    const auto s = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
    const auto s2 = _mm_mul_ps (s, s);
    auto series = _mm_add_ps (_mm_set1_ps (2.0f / 5.0f), _mm_mul_ps (s2, _mm_set1_ps (2.0f / 7.0f)));
    series = _mm_add_ps (_mm_set1_ps (2.0f / 3.0f), _mm_mul_ps (s2, series));
    series = _mm_add_ps (_mm_set1_ps (2.0f), _mm_mul_ps (s2, series));
    const auto lnM = _mm_mul_ps (s, series);
    return _mm_add_ps (_mm_cvtepi32_ps (exponent), _mm_mul_ps (lnM, _mm_set1_ps (1.44269504f)));
}

inline __m128 exp2 (__m128 y) noexcept
{
    y = _mm_min_ps (_mm_max_ps (y, _mm_set1_ps (-126.0f)), _mm_set1_ps (126.0f));

    const auto half = select (_mm_cmpge_ps (y, _mm_setzero_ps()), _mm_set1_ps (0.5f), _mm_set1_ps (-0.5f));
    const auto whole = _mm_cvttps_epi32 (_mm_add_ps (y, half));
    const auto z = _mm_mul_ps (_mm_sub_ps (y, _mm_cvtepi32_ps (whole)), _mm_set1_ps (0.693147181f));

    const auto one = _mm_set1_ps (1.0f);
    auto fraction = _mm_add_ps (_mm_set1_ps (1.0f / 120.0f), _mm_mul_ps (z, _mm_set1_ps (1.0f / 720.0f)));
    fraction = _mm_add_ps (_mm_set1_ps (1.0f / 24.0f), _mm_mul_ps (z, fraction));
    fraction = _mm_add_ps (_mm_set1_ps (1.0f / 6.0f), _mm_mul_ps (z, fraction));
    fraction = _mm_add_ps (_mm_set1_ps (0.5f), _mm_mul_ps (z, fraction));
    fraction = _mm_add_ps (one, _mm_mul_ps (z, fraction));
    fraction = _mm_add_ps (one, _mm_mul_ps (z, fraction));

    const auto scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (whole, _mm_set1_epi32 (127)), 23));
    return _mm_mul_ps (fraction, scale);
}
#endif
} // namespace FastLevelMath
