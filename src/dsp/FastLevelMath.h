#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && defined(__GNUC__)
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
// The same arithmetic on a vector of values (any width the compiler's vector extension gives: an __m128
// or wider), step for step, so a block gives exactly what the functions above give one value at a time.
// A caller compiled for a wider instruction set runs them at its width; it keeps the compiler from
// fusing multiplies and adds, which would round differently.
template <int N>
struct Lanes
{
    typedef float Floats __attribute__ ((vector_size (4 * N)));
    typedef std::int32_t Ints __attribute__ ((vector_size (4 * N)));
    typedef std::uint32_t Bits __attribute__ ((vector_size (4 * N)));
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // only ever inlined into callers of the width

template <typename F>
[[gnu::always_inline]] inline F splat (float value) noexcept
{
    F v;

    for (std::size_t k = 0; k < sizeof (F) / sizeof (float); ++k)
        v[k] = value;

    return v;
}

template <typename F>
[[gnu::always_inline]] inline F loadLanes (const float* source) noexcept
{
    F v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

template <typename F>
[[gnu::always_inline]] inline void storeLanes (float* destination, const F& v) noexcept
{
    std::memcpy (destination, &v, sizeof (v));
}

// max and min as the instruction sets give them: the second value when either is not a number.
template <typename F>
[[gnu::always_inline]] inline F maxLanes (const F& a, const F& b) noexcept
{
    return a > b ? a : b;
}

template <typename F>
[[gnu::always_inline]] inline F minLanes (const F& a, const F& b) noexcept
{
    return a < b ? a : b;
}

template <typename F>
[[gnu::always_inline]] inline F log2Lanes (const F& x) noexcept
{
    using Ints = typename Lanes<(int) (sizeof (F) / sizeof (float))>::Ints;
    using Bits = typename Lanes<(int) (sizeof (F) / sizeof (float))>::Bits;

    const auto bits = (Bits) x;
    auto exponent = (Ints) ((bits >> 23) & 0xffu) - 127;
    auto m = (F) ((bits & 0x007fffffu) | 0x3f800000u);

    const Ints high = m > 1.41421356f;
    m = high ? m * 0.5f : m;
    exponent = exponent - high; // the mask is -1 where it was halved

    const auto s = (m - 1.0f) / (m + 1.0f);
    const auto s2 = s * s;
    auto series = (2.0f / 5.0f) + s2 * (2.0f / 7.0f);
    series = (2.0f / 3.0f) + s2 * series;
    series = 2.0f + s2 * series;
    const auto lnM = s * series;
    return __builtin_convertvector(exponent, F) + lnM * 1.44269504f;
}

template <typename F>
[[gnu::always_inline]] inline F exp2Lanes (const F& x) noexcept
{
    using Ints = typename Lanes<(int) (sizeof (F) / sizeof (float))>::Ints;

    const auto y = minLanes (maxLanes (x, splat<F> (-126.0f)), splat<F> (126.0f));
    const auto half = y >= 0.0f ? splat<F> (0.5f) : splat<F> (-0.5f);
    const auto whole = __builtin_convertvector(y + half, Ints);
    const auto z = (y - __builtin_convertvector(whole, F)) * 0.693147181f;

    auto fraction = (1.0f / 120.0f) + z * (1.0f / 720.0f);
    fraction = (1.0f / 24.0f) + z * fraction;
    fraction = (1.0f / 6.0f) + z * fraction;
    fraction = 0.5f + z * fraction;
    fraction = 1.0f + z * fraction;
    fraction = 1.0f + z * fraction;

    const auto scale = (F) ((whole + 127) << 23);
    return fraction * scale;
}

#pragma GCC diagnostic pop

inline __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

inline __m128 log2 (__m128 x) noexcept { return log2Lanes (x); }
inline __m128 exp2 (__m128 y) noexcept { return exp2Lanes (y); }
#endif
} // namespace FastLevelMath
