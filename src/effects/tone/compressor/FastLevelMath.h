#pragma once

#include <cstdint>
#include <cstring>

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
} // namespace FastLevelMath
