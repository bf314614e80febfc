#pragma once

#include "dsp/FastLevelMath.h"
#include "effects/tone/compressor/DetectorBlocks.h"

// The detector's steps on groups of N values at once. Templates only: each file that runs them builds
// them for its own instruction set and widths (DetectorBlocks.cpp 4 and 8, DetectorBlocksWide.cpp 16),
// never a width another file builds too.
namespace DetectorLanes
{
constexpr float toExponent = 0.166096405f; // dB to a power of two

#if FAST_LEVEL_MATH_VECTORS
using namespace FastLevelMath;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // the wide vectors are only ever passed inside the entry of their width

// Each step runs groups of N values over [from, to) and answers where the groups end.

// The level of each envelope value in dB, into out.
template <int N>
[[gnu::always_inline]] inline int levelsDb (const float* envelopes, float* out, int from, int to) noexcept
{
    using F = typename Lanes<N>::Floats;
    const auto silent = splat<F> (GainCurve::silentDb);
    int i = from;

    for (; i + N <= to; i += N)
    {
        const auto e = loadLanes<F> (envelopes + i);
        const auto db = maxLanes (6.02059991f * log2Lanes (e), silent);
        storeLanes (out + i, e > 0.0f ? db : silent);
    }

    return i;
}

// The curve's change of each level, negated, in place.
template <int N>
[[gnu::always_inline]] inline int changesDb (const GainCurve& curve, float* values, int from, int to) noexcept
{
    using F = typename Lanes<N>::Floats;
    using Bits = typename Lanes<N>::Bits;
    const auto zero = splat<F> (0.0f), one = splat<F> (1.0f);
    int i = from;

    for (; i + N <= to; i += N)
    {
        const auto l = loadLanes<F> (values + i);
        const auto d = l - curve.t;
        const auto side = curve.actsBelow ? d < 0.0f : d > 0.0f;
        auto change = side ? d * curve.slope : zero;

        if (curve.kneeOn)
        {
            const auto magnitude = (F) ((Bits) d & 0x7fffffffu);
            const auto u = minLanes (maxLanes ((l - curve.kneeStart) * curve.inverseSpan, zero), one);
            const auto v = 1.0f - u;
            const auto bend = (((v * v) * curve.p0 + ((u + u) * v) * curve.t) + (u * u) * curve.p2) - l;
            change = magnitude < curve.halfBand ? bend : change;
        }

        storeLanes (values + i, -change);
    }

    return i;
}

// The gain of each change where the curve acts, 1 where it does not, in place.
template <int N>
[[gnu::always_inline]] inline int gainsOfChanges (const GainCurve& curve, const float* envelopes, float* values, float edgeLevel, int from,
                                                  int to) noexcept
{
    using F = typename Lanes<N>::Floats;
    const auto zero = splat<F> (0.0f), one = splat<F> (1.0f);
    int i = from;

    for (; i + N <= to; i += N)
    {
        const auto e = loadLanes<F> (envelopes + i);
        const auto change = loadLanes<F> (values + i);
        const auto gain = change > -100.0f ? exp2Lanes (change * toExponent) : zero;
        storeLanes (values + i, (curve.actsBelow ? e < edgeLevel : e > edgeLevel) ? gain : one);
    }

    return i;
}

template <int N>
[[gnu::always_inline]] inline int releasesOf (const float* rms, const float* peaks, float* out, float exponent, int from, int to) noexcept
{
    using F = typename Lanes<N>::Floats;
    const auto lowest = splat<F> (0.004f), highest = splat<F> (4000.0f);
    int i = from;

    for (; i + N <= to; i += N)
    {
        const auto inverse = minLanes (maxLanes (loadLanes<F> (rms + i) / loadLanes<F> (peaks + i), lowest), highest);
        storeLanes (out + i, exp2Lanes (exponent * inverse));
    }

    return i;
}

// Three passes over the values, each with a short body, so many groups are in flight at once (one pass
// doing it all is held up by its own long chain of steps): the level in dB, the change the curve asks
// for, and its gain. The first two work in the gains array.
template <int N>
[[gnu::always_inline]] inline int gainsInPasses (const GainCurve& curve, const float* envelopes, float* gains, int from, int to,
                                                 float edgeLevel) noexcept
{
    levelsDb<N> (envelopes, gains, from, to);
    changesDb<N> (curve, gains, from, to);
    return gainsOfChanges<N> (curve, envelopes, gains, edgeLevel, from, to);
}

#pragma GCC diagnostic pop

// Built for AVX-512 in DetectorBlocksWide.cpp, run only where the processor has it: groups of 16 over
// [0, numValues), answering where they end.
#endif
int gains16 (const GainCurve& curve, const float* envelopes, float* gains, int numValues, float edgeLevel) noexcept;
int releases16 (const float* rms, const float* peaks, float* out, int numValues, float exponent) noexcept;
} // namespace DetectorLanes
