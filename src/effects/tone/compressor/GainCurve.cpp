#include "effects/tone/compressor/GainCurve.h"

#include "dsp/FastLevelMath.h"
#include "effects/tone/compressor/CompressorProcessor.h"

#include <cmath>

GainCurve::GainCurve (int modeToUse, float thresholdDb, float ratio, float kneeValue) noexcept
    : mode (modeToUse), t (thresholdDb), r (ratio), kneeOn (kneeValue != 0.0f)
{
    // Outside the knee every mode is (l - t) times a slope on one side of the threshold and 0 on
    // the other: modes 0 and 3 act above it, 1 and 2 below; 0 and 1 with slope r, 2 and 3 with -r.
    actsBelow = mode == CompressorProcessor::compressUpwards || mode == CompressorProcessor::expandDownwards;
    slope = mode == CompressorProcessor::compressDownwards || mode == CompressorProcessor::compressUpwards ? r : -r;

    if (mode < CompressorProcessor::compressDownwards || mode > CompressorProcessor::expandUpwards)
        slope = 0.0f;

    if (! kneeOn)
        return;

    // a quadratic Bezier from the straight part below the knee (width 2 w) to the one above it
    const auto w = 24.0f * kneeValue;
    halfBand = w - 0.1f;
    kneeStart = t - w;
    inverseSpan = 1.0f / (2.0f * w);
    p0 = (t - w) + baseChangeDb (juce::jmax (silentDb, t - w), mode, t, r);
    p2 = (t + w) + baseChangeDb (t + w, mode, t, r);
}

float GainCurve::baseChangeDb (float levelInDb, int mode, float t, float r) noexcept
{
    switch (mode)
    {
        case CompressorProcessor::compressDownwards: return levelInDb > t ? (levelInDb - t) * r : 0.0f;
        case CompressorProcessor::compressUpwards: return levelInDb < t ? -(t - levelInDb) * r : 0.0f;
        case CompressorProcessor::expandDownwards: return levelInDb < t ? (t - levelInDb) * r : 0.0f;
        case CompressorProcessor::expandUpwards: return levelInDb > t ? -(levelInDb - t) * r : 0.0f;
        default: return 0.0f;
    }
}

float GainCurve::changeDb (float l) const noexcept
{
    if (kneeOn && std::abs (l - t) < halfBand)
    {
        const auto u = juce::jlimit (0.0f, 1.0f, (l - kneeStart) * inverseSpan);
        return (1.0f - u) * (1.0f - u) * p0 + 2.0f * u * (1.0f - u) * t + u * u * p2 - l;
    }

    const auto d = l - t;
    return (actsBelow ? d < 0.0f : d > 0.0f) ? d * slope : 0.0f;
}

//==============================================================================
namespace
{
constexpr float toExponent = 0.166096405f; // dB to a power of two

bool acts (const GainCurve& curve, float e, float edgeLevel) noexcept
{
    return curve.actsBelow ? e < edgeLevel : e > edgeLevel;
}

float gainOf (const GainCurve& curve, float e, float edgeLevel) noexcept
{
    if (! acts (curve, e, edgeLevel))
        return 1.0f;

    const auto level = e > 0.0f ? juce::jmax (GainCurve::silentDb, 6.02059991f * FastLevelMath::log2 (e)) : GainCurve::silentDb;
    const auto change = -curve.changeDb (level);
    return change > -100.0f ? FastLevelMath::exp2 (change * toExponent) : 0.0f;
}

float releaseOf (float rms, float peak, float exponent) noexcept
{
    return FastLevelMath::exp2 (exponent * juce::jlimit (0.004f, 4000.0f, rms / peak));
}

#if FAST_LEVEL_MATH_VECTORS
using namespace FastLevelMath;

// The wide vectors are only ever passed inside the entry of their width, once inlined.
#pragma GCC diagnostic ignored "-Wpsabi"


// Each step runs groups of N values over [from, to) and answers where it stopped; groups of four finish
// what is left of the vector part, and single values the last few, as they always have.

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
[[gnu::always_inline]] inline int gainsOfChanges (const GainCurve& curve, const float* envelopes, float* values, float edgeLevel, int from, int to) noexcept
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

// Three passes over the block, each with a short body, so many groups are in flight at once (one pass
// doing it all is held up by its own long chain of steps): the level in dB, the change the curve asks
// for, and its gain. The first two work in the gains array.
template <int N>
[[gnu::always_inline]] inline int gainsInLanes (const GainCurve& curve, const float* envelopes, float* gains, int numSamples, float edgeLevel) noexcept
{
    const auto whole = numSamples & ~3;
    levelsDb<4> (envelopes, gains, levelsDb<N> (envelopes, gains, 0, whole), whole);
    changesDb<4> (curve, gains, changesDb<N> (curve, gains, 0, whole), whole);
    gainsOfChanges<4> (curve, envelopes, gains, edgeLevel, gainsOfChanges<N> (curve, envelopes, gains, edgeLevel, 0, whole), whole);
    return whole;
}

template <int N>
[[gnu::always_inline]] inline int releasesInLanes (const float* rms, const float* peaks, float* out, int numSamples, float exponent) noexcept
{
    const auto whole = numSamples & ~3;
    releasesOf<4> (rms, peaks, out, exponent, releasesOf<N> (rms, peaks, out, exponent, 0, whole), whole);
    return whole;
}

// One entry per width. None may fuse a multiply with an add: that rounds once where the steps round twice.
#define DETECTOR_NO_FUSING __attribute__ ((optimize ("fp-contract=off")))

DETECTOR_NO_FUSING int gains4 (const GainCurve& curve, const float* envelopes, float* gains, int n, float edge) noexcept
{
    return gainsInLanes<4> (curve, envelopes, gains, n, edge);
}

DETECTOR_NO_FUSING int releases4 (const float* rms, const float* peaks, float* out, int n, float exponent) noexcept
{
    return releasesInLanes<4> (rms, peaks, out, n, exponent);
}

#if defined(__x86_64__) && ! defined(__clang__)
#define DETECTOR_WIDE_LANES 1

__attribute__ ((target ("avx2"))) DETECTOR_NO_FUSING int gains8 (const GainCurve& curve, const float* envelopes, float* gains, int n, float edge) noexcept
{
    return gainsInLanes<8> (curve, envelopes, gains, n, edge);
}

__attribute__ ((target ("avx2"))) DETECTOR_NO_FUSING int releases8 (const float* rms, const float* peaks, float* out, int n, float exponent) noexcept
{
    return releasesInLanes<8> (rms, peaks, out, n, exponent);
}

__attribute__ ((target ("avx512f,avx512dq,avx512bw,avx512vl"))) DETECTOR_NO_FUSING int gains16 (const GainCurve& curve, const float* envelopes, float* gains, int n, float edge) noexcept
{
    return gainsInLanes<16> (curve, envelopes, gains, n, edge);
}

__attribute__ ((target ("avx512f,avx512dq,avx512bw,avx512vl"))) DETECTOR_NO_FUSING int releases16 (const float* rms, const float* peaks, float* out, int n, float exponent) noexcept
{
    return releasesInLanes<16> (rms, peaks, out, n, exponent);
}
#endif

#undef DETECTOR_NO_FUSING
#endif
} // namespace

//==============================================================================
int DetectorBlocks::widestLanes() noexcept
{
#if FAST_LEVEL_MATH_VECTORS && defined(DETECTOR_WIDE_LANES)
    static const int widest = __builtin_cpu_supports ("avx2") ? 8 : 4;
    return widest;
#elif FAST_LEVEL_MATH_VECTORS
    return 4;
#else
    return 1;
#endif
}

void DetectorBlocks::gainsOfEnvelopes (const GainCurve& curve, const float* envelopes, float* gains, int numSamples,
                                       float edgeLevel, int lanes) noexcept
{
    const auto width = lanes <= 0 ? widestLanes() : juce::jmin (lanes, widestLanes());
    int i = 0;

#if FAST_LEVEL_MATH_VECTORS
#if defined(DETECTOR_WIDE_LANES)
    if (width >= 16)
        i = gains16 (curve, envelopes, gains, numSamples, edgeLevel);
    else if (width >= 8)
        i = gains8 (curve, envelopes, gains, numSamples, edgeLevel);
    else
#endif
        if (width >= 4)
        i = gains4 (curve, envelopes, gains, numSamples, edgeLevel);
#endif

    for (; i < numSamples; ++i)
        gains[i] = gainOf (curve, envelopes[i], edgeLevel);
}

void DetectorBlocks::releaseCoefficients (const float* rms, const float* peaks, float* coefficients, int numSamples,
                                          float exponent, int lanes) noexcept
{
    const auto width = lanes <= 0 ? widestLanes() : juce::jmin (lanes, widestLanes());
    int i = 0;

#if FAST_LEVEL_MATH_VECTORS
#if defined(DETECTOR_WIDE_LANES)
    if (width >= 16)
        i = releases16 (rms, peaks, coefficients, numSamples, exponent);
    else if (width >= 8)
        i = releases8 (rms, peaks, coefficients, numSamples, exponent);
    else
#endif
        if (width >= 4)
        i = releases4 (rms, peaks, coefficients, numSamples, exponent);
#endif

    for (; i < numSamples; ++i)
        coefficients[i] = releaseOf (rms[i], peaks[i], exponent);
}
