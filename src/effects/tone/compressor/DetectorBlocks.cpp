/*
 * Turns the samples of two detector channels into levels, smoothed envelopes and finally linear
 * gains. With one release for the block, levelsAndEnvelopes does the levels and envelopes in a
 * single loop; with a release per sample, levels, squareRoots, releaseCoefficients and
 * envelopesWithReleases split that work into passes. gainsOfEnvelopes then maps envelopes through
 * a GainCurve. The loops that depend on the previous sample carry both channels side by side in
 * one register, while the maps that treat values independently run at the widest vector width
 * allowed. Peak, envelope, window sum and window position pass from block to block through the
 * caller's ChannelPair and Window, so blocks have to arrive in order.
 */
#include "effects/tone/compressor/DetectorBlocks.h"

#include <algorithm>

#include "dsp/FastLevelMath.h"
#include "effects/tone/compressor/DetectorLanes.h"
#include "effects/tone/compressor/CompressorProcessor.h"

#include <cmath>

// Nothing here may fuse a multiply with an add, which rounds once where the steps round twice, on any
// instruction set a function is built for.
#pragma GCC optimize("fp-contract=off")

// The wide vectors are only ever passed inside the entry of their width, once inlined.
#pragma GCC diagnostic ignored "-Wpsabi"

GainCurve::GainCurve (int modeToUse, float thresholdDb, float ratio, float kneeValue) noexcept
    : mode (modeToUse), t (thresholdDb), r (ratio), kneeOn (kneeValue != 0.0f)
{
    // Outside the knee every mode is (l - t) times a slope on one side of the threshold and 0 on
    // the other: modes 0 and 3 act above it, 1 and 2 below; 0 and 1 with slope r, 2 and 3 with -r.
    actsBelow = mode == CompressorProcessor::compressUpwards || mode == CompressorProcessor::expandDownwards;
    // A positive change lowers the level and a negative one raises it. With t = -20 and r = 0.5,
    // mode 0 at -10 dB gives 10 x 0.5 = 5 dB down; at -30 dB, mode 1 gives -10 x 0.5 = -5, so 5 dB
    // up, and mode 2 gives -10 x -0.5 = 5 dB down.
    slope = mode == CompressorProcessor::compressDownwards || mode == CompressorProcessor::compressUpwards ? r : -r;

    // An unknown mode changes nothing. Within the knee this holds as well: baseChangeDb gives 0
    // there, the three Bezier points fall on a straight line, and the level comes back out
    // unchanged.
    if (mode < CompressorProcessor::compressDownwards || mode > CompressorProcessor::expandUpwards)
        slope = 0.0f;

    if (! kneeOn)
        return;

    // a quadratic Bezier from the straight part below the knee (width 2 w) to the one above it
    const auto w = 24.0f * kneeValue;
    // The knee formula stops 0.1 dB short of either end, where the straight parts take over. A
    // knee of 0.5 gives w = 12, so it applies within 11.9 dB of the threshold.
    halfBand = w - 0.1f;
    kneeStart = t - w;
    inverseSpan = 1.0f / (2.0f * w);
    // p0 and p2 are level plus change, not the change alone; changeDb subtracts the level again.
    // With mode 0, t = -20, r = 0.5 and w = 12, p0 is -32 + 0 = -32 and p2 is -8 + 6 = -2. The
    // level handed to baseChangeDb is held at silentDb, the same floor gainOf uses.
    p0 = (t - w) + baseChangeDb (juce::jmax (silentDb, t - w), mode, t, r);
    p2 = (t + w) + baseChangeDb (t + w, mode, t, r);
}

// The curve without a knee, used to place the ends of the Bezier. It has to agree with the
// straight part of changeDb, or the curve would jump where the knee meets it. At the threshold
// itself all modes give 0.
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
        // The threshold is the middle control point. With the points -32, -20 and -2, a level of
        // -20 has u = 0.5 and gives -8 - 10 - 0.5 = -18.5; less the level, that is a change of 1.5
        // dB where the curve without a knee has 0.
        return (1.0f - u) * (1.0f - u) * p0 + 2.0f * u * (1.0f - u) * t + u * u * p2 - l;
    }

    const auto d = l - t;
    return (actsBelow ? d < 0.0f : d > 0.0f) ? d * slope : 0.0f;
}

//==============================================================================
namespace
{
using DetectorLanes::toExponent;

// Compares linear values, so samples the curve leaves alone need no logarithm. The edge therefore
// has to allow for the knee, where the curve acts before the threshold is reached. An envelope
// exactly on the edge counts as left alone.
bool acts (const GainCurve& curve, float e, float edgeLevel) noexcept
{
    return curve.actsBelow ? e < edgeLevel : e > edgeLevel;
}

float gainOf (const GainCurve& curve, float e, float edgeLevel) noexcept
{
    if (! acts (curve, e, edgeLevel))
        return 1.0f;

    // 20 log10 (e) is 6.0206 log2 (e), so 0.5 reads as about -6.02 dB. An envelope of 0 has no
    // logarithm and takes the floor directly.
    const auto level = e > 0.0f ? juce::jmax (GainCurve::silentDb, 6.02059991f * FastLevelMath::log2 (e)) : GainCurve::silentDb;
    // The sign turns here: the curve counts lowering as positive, a gain in dB counts it as
    // negative. A gain of -100 dB or less becomes exactly 0.
    const auto change = -curve.changeDb (level);
    return change > -100.0f ? FastLevelMath::exp2 (change * toExponent) : 0.0f;
}

float releaseOf (float rms, float peak, float exponent) noexcept
{
    // With a negative exponent a higher ratio of rms to peak gives a smaller coefficient and so a
    // faster release: at -0.01 a ratio of 0.5 gives 2^-0.005, about 0.9965. When both are 0 the
    // ratio is not a number and passes the limits, but envelopesWithReleases takes no coefficient
    // from a sample whose rms is 0.
    return FastLevelMath::exp2 (exponent * juce::jlimit (0.004f, 4000.0f, rms / peak));
}

#if FAST_LEVEL_MATH_VECTORS
// One entry per width; 16 is built in a file of its own.
int gains4 (const GainCurve& curve, const float* envelopes, float* gains, int from, int to, float edge) noexcept
{
    // The result is the index where the vector part stopped; byWidth carries on from there.
    return DetectorLanes::gainsInPasses<4> (curve, envelopes, gains, from, to, edge);
}

int releases4 (const float* rms, const float* peaks, float* out, int from, int to, float exponent) noexcept
{
    return DetectorLanes::releasesOf<4> (rms, peaks, out, exponent, from, to);
}

#if defined(__x86_64__) && ! defined(__clang__)
// The same macro switches the wide entries and the processor query in widestLanes, so a width
// above 4 is reported only in a build that has them.
#define DETECTOR_WIDE_LANES 1

// This function is compiled for AVX2 whatever the rest of the file is built for, so it may run
// only on a processor that has it. byWidth sees to that by limiting the width to widestLanes().
__attribute__ ((target ("avx2"))) int gains8 (const GainCurve& curve, const float* envelopes, float* gains, int n, float edge) noexcept
{
    return DetectorLanes::gainsInPasses<8> (curve, envelopes, gains, 0, n, edge);
}

__attribute__ ((target ("avx2"))) int releases8 (const float* rms, const float* peaks, float* out, int n, float exponent) noexcept
{
    return DetectorLanes::releasesOf<8> (rms, peaks, out, exponent, 0, n);
}
#endif
#endif

#if ! defined(DETECTOR_WIDE_LANES)
// never called: the processor's widest is below these widths
int gains8 (const GainCurve&, const float*, float*, int, float) noexcept { return 0; }
int releases8 (const float*, const float*, float*, int, float) noexcept { return 0; }
#endif

#if ! FAST_LEVEL_MATH_VECTORS
int gains4 (const GainCurve&, const float*, float*, int from, int, float) noexcept
{
    // Returning the start index reports that no value was handled, which leaves them all to the
    // loop that takes one at a time.
    return from;
}
int releases4 (const float*, const float*, float*, int from, int, float) noexcept { return from; }
#endif
} // namespace

//==============================================================================
int DetectorBlocks::widestLanes() noexcept
{
#if defined(DETECTOR_WIDE_LANES)
    // The processor is asked once, on the first call, and the answer is kept. Sixteen lanes need
    // all four AVX-512 subsets; with one missing the choice falls to 8 or 4.
    static const int widest = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq")
                                      && __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("avx512vl")
                                  ? 16
                                  : (__builtin_cpu_supports ("avx2") ? 8 : 4);
    return widest;
#elif FAST_LEVEL_MATH_VECTORS
    return 4;
#else
    return 1;
#endif
}

namespace
{
// A step over numValues values at the widest width allowed (lanes 0: the processor's widest), then four
// at a time up to the last whole four, where the vector part has always ended, then one at a time.
template <typename Sixteen, typename Eight, typename Four, typename One>
void byWidth (int numValues, int lanes, Sixteen&& sixteen, Eight&& eight, Four&& four, One&& one) noexcept
{
    // A request can lower the width but not raise it above the processor's: 16 on an AVX2 machine
    // becomes 8, while 1 sends all values through the single step.
    const auto width = lanes <= 0 ? DetectorBlocks::widestLanes() : juce::jmin (lanes, DetectorBlocks::widestLanes());
    int i = 0;

    // With 23 values this is 20. If the eights stop at 16, the fours take 16 to 19 and the last
    // loop 20 to 22. The end of the vector part thus depends on the count and not on which vector
    // width is in use.
    const auto whole = numValues & ~3;

    if (width >= 16)
        i = sixteen (whole);
    else if (width >= 8)
        i = eight (whole);

    if (width >= 4)
        i = four (i, whole);

    for (; i < numValues; ++i)
        one (i);
}
} // namespace

// Returns true when all gains are 1, which includes an empty block. False means that at least one
// envelope lies beyond the edge.
bool DetectorBlocks::gainsOfEnvelopes (const GainCurve& curve, const float* envelopes, float* gains, int numSamples,
                                       float edgeLevel, int lanes) noexcept
{
    // A block the curve leaves alone throughout (a gate on a loud passage, a compressor on a quiet
    // one) takes no logarithms: each of its gains is 1 all the same.
    int first = 0;

    while (first < numSamples && ! acts (curve, envelopes[first], edgeLevel))
        ++first;

    if (first == numSamples)
    {
        std::fill (gains, gains + numSamples, 1.0f);
        return true;
    }

    // The work starts again at 0 rather than at first, so the split into vectors and single values
    // stays the same wherever the first acting sample lies. The samples already scanned come out
    // as 1 here too.
    byWidth (
        numSamples, lanes,
        [&] (int whole) { return DetectorLanes::gains16 (curve, envelopes, gains, whole, edgeLevel); },
        [&] (int whole) { return gains8 (curve, envelopes, gains, whole, edgeLevel); },
        [&] (int from, int to) { return gains4 (curve, envelopes, gains, from, to, edgeLevel); },
        [&] (int i) { gains[i] = gainOf (curve, envelopes[i], edgeLevel); });

    return false;
}

// The values are independent of each other, so interleaved channels may go through together;
// numSamples then has to count values, twice the number of samples per channel.
void DetectorBlocks::releaseCoefficients (const float* rms, const float* peaks, float* coefficients, int numSamples,
                                          float exponent, int lanes) noexcept
{
    byWidth (
        numSamples, lanes,
        [&] (int whole) { return DetectorLanes::releases16 (rms, peaks, coefficients, whole, exponent); },
        [&] (int whole) { return releases8 (rms, peaks, coefficients, whole, exponent); },
        [&] (int from, int to) { return releases4 (rms, peaks, coefficients, from, to, exponent); },
        [&] (int i) { coefficients[i] = releaseOf (rms[i], peaks[i], exponent); });
}

//==============================================================================
namespace
{
// Two channels in one register: lane 0 channel 0, lane 1 channel 1 (the upper lanes unused). The
// vector types take + - * as they are.
#if FAST_LEVEL_MATH_VECTORS
using Pair = __m128;
using DoublePair = __m128d;

// Reads exactly two floats, with no demand on alignment, so the last pair of an array can be
// loaded without reaching past its end.
inline Pair loadPair (const float* p) noexcept { return _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p)); }
inline void storePair (float* p, Pair v) noexcept { _mm_storel_pi (reinterpret_cast<__m64*> (p), v); }
inline Pair pairOf (float a, float b) noexcept { return _mm_setr_ps (a, b, 0.0f, 0.0f); }
inline Pair splatPair (float v) noexcept { return _mm_set1_ps (v); }
inline float lane (Pair v, int which) noexcept { return which == 0 ? _mm_cvtss_f32 (v) : _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); }
inline double lane (DoublePair v, int which) noexcept { return which == 0 ? _mm_cvtsd_f64 (v) : _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
inline DoublePair doublePairOf (double a, double b) noexcept { return _mm_setr_pd (a, b); }

// Clears the sign bit, the only bit set in -0.0.
inline Pair magnitude (Pair v) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), v); }
// The mask here is all ones or all zeros in a lane, whereas the plain version below uses 1 and 0.
// Masks should therefore go only to choose, which knows the form of its own branch.
inline Pair greater (Pair a, Pair b) noexcept { return _mm_cmpgt_ps (a, b); }
inline Pair choose (Pair mask, Pair a, Pair b) noexcept { return FastLevelMath::select (mask, a, b); }
inline Pair squareRoot (Pair v) noexcept { return _mm_sqrt_ps (v); }

inline DoublePair toDouble (Pair v) noexcept { return _mm_cvtps_pd (v); }
inline Pair toFloat (DoublePair v) noexcept { return _mm_cvtpd_ps (v); }
// v where it is above 0, else 0 (a non-number too)
inline DoublePair atLeastZero (DoublePair v) noexcept { return _mm_max_pd (v, _mm_setzero_pd()); }
#else
// Stands in for the registers where there are no vectors. It has to offer the same functions and
// operators as the branch above, since the loops further down are written once for both.
template <typename T>
struct Two
{
    T v[2];
};

using Pair = Two<float>;
using DoublePair = Two<double>;

template <typename T, typename Op>
inline Two<T> each (Two<T> a, Two<T> b, Op op) noexcept
{
    return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]) } };
}

inline Pair loadPair (const float* p) noexcept { return { { p[0], p[1] } }; }
inline void storePair (float* p, Pair v) noexcept
{
    p[0] = v.v[0];
    p[1] = v.v[1];
}
inline Pair pairOf (float a, float b) noexcept { return { { a, b } }; }
inline Pair splatPair (float v) noexcept { return { { v, v } }; }
inline float lane (Pair v, int which) noexcept { return v.v[which]; }
inline double lane (DoublePair v, int which) noexcept { return v.v[which]; }
inline DoublePair doublePairOf (double a, double b) noexcept { return { { a, b } }; }

inline Pair magnitude (Pair v) noexcept { return { { std::abs (v.v[0]), std::abs (v.v[1]) } }; }
inline Pair greater (Pair a, Pair b) noexcept
{
    return each (a, b, [] (float x, float y) { return x > y ? 1.0f : 0.0f; });
}
inline Pair choose (Pair mask, Pair a, Pair b) noexcept { return { { mask.v[0] != 0.0f ? a.v[0] : b.v[0], mask.v[1] != 0.0f ? a.v[1] : b.v[1] } }; }
inline Pair operator+ (Pair a, Pair b) noexcept
{
    return each (a, b, [] (float x, float y) { return x + y; });
}
inline Pair operator- (Pair a, Pair b) noexcept
{
    return each (a, b, [] (float x, float y) { return x - y; });
}
inline Pair operator* (Pair a, Pair b) noexcept
{
    return each (a, b, [] (float x, float y) { return x * y; });
}
inline Pair squareRoot (Pair v) noexcept { return { { std::sqrt (v.v[0]), std::sqrt (v.v[1]) } }; }

inline DoublePair toDouble (Pair v) noexcept { return { { (double) v.v[0], (double) v.v[1] } }; }
inline Pair toFloat (DoublePair v) noexcept { return { { (float) v.v[0], (float) v.v[1] } }; }
inline DoublePair operator+ (DoublePair a, DoublePair b) noexcept
{
    return each (a, b, [] (double x, double y) { return x + y; });
}
inline DoublePair operator- (DoublePair a, DoublePair b) noexcept
{
    return each (a, b, [] (double x, double y) { return x - y; });
}
inline DoublePair operator* (DoublePair a, DoublePair b) noexcept
{
    return each (a, b, [] (double x, double y) { return x * y; });
}
inline DoublePair atLeastZero (DoublePair v) noexcept
{
    // A comparison with a non-number is false, so that becomes 0 as well, just as _mm_max_pd
    // returns its second operand in the other branch.
    return each (v, v, [] (double x, double) { return x > 0.0 ? x : 0.0; });
}
#endif

// The pairs a pass carries, and back into the state when it is done.
struct Running
{
    explicit Running (const DetectorBlocks::ChannelPair& s) noexcept
        : peak (pairOf (s.peak[0], s.peak[1])),
          envelope (pairOf (s.envelope[0], s.envelope[1])),
          sum (doublePairOf (s.sumSquares[0], s.sumSquares[1]))
    {
    }

    // Each pass has to end with this call, or the next block would go on from the old peak,
    // envelope and sum.
    void saveTo (DetectorBlocks::ChannelPair& s) const noexcept
    {
        for (int j = 0; j < 2; ++j)
        {
            s.peak[j] = lane (peak, j);
            s.envelope[j] = lane (envelope, j);
            s.sumSquares[j] = lane (sum, j);
        }
    }

    Pair peak, envelope;
    DoublePair sum;
};

// One sample of both channels: the peak follows, the square enters the window (the oldest leaves it),
// and the mean square of the window comes out.
[[gnu::always_inline]] inline Pair levelOf (Pair x, Running& r, DetectorBlocks::Window& w, Pair decay, DoublePair perWindowSample) noexcept
{
    x = magnitude (x);
    // A louder sample sets the peak at once, otherwise it fades by the factor: with a decay of
    // 0.9, a peak of 1.0 followed by a sample of 0.5 becomes 0.9.
    r.peak = choose (greater (x, r.peak), x, r.peak * decay);

    const auto square = x * x;
    auto* slot = w.squares + 2 * w.pos;
    // The oldest square has to be read from the slot before the new one overwrites it. The float
    // value added is the one stored, so the same number is taken out later. The sum is a double to
    // keep rounding small over a long run, and what error remains cannot push it below 0, where
    // the square root would fail.
    r.sum = atLeastZero ((r.sum - toDouble (loadPair (slot))) + toDouble (square));
    storePair (slot, square);
    // Wraps without a division, which relies on a position that starts between 0 and size - 1.
    w.pos = w.pos + 1 < w.size ? w.pos + 1 : 0;

    // The factor is meant to be one over the window length: with a window of 4 holding the squares
    // 1, 0, 0 and 0, 1 x 0.25 gives a mean square of 0.25 and an rms of 0.5.
    return toFloat (r.sum * perWindowSample);
}

// The envelope moves toward v by the attack coefficient or the release one.
[[gnu::always_inline]] inline Pair follow (Pair v, Pair envelope, Pair attack, Pair release, bool attackFalling) noexcept
{
    // Which direction counts as attack depends on the flag: a rising level normally, a falling one
    // with attackFalling. Equal values count as release, which makes no difference because the
    // distance is 0.
    const auto attacking = attackFalling ? greater (envelope, v) : greater (v, envelope);
    // The coefficient is the share of the distance that remains: from an envelope of 1 toward 0, a
    // coefficient of 0.9 leaves 0.9 after one sample. A coefficient of 0 jumps straight to v.
    return v + choose (attacking, attack, release) * (envelope - v);
}
} // namespace

// Needs room for 2 x numSamples values in both outputs, since the pairs are interleaved. The peak
// is followed even when the envelope runs on the rms, so it is up to date if usePeak changes
// between blocks.
void DetectorBlocks::levelsAndEnvelopes (const float* inputs, int numSamples, Window& window, ChannelPair& state,
                                         LevelSettings level, FollowSettings followSettings, float releaseCoef,
                                         float* rms, float* envelopes) noexcept
{
    // local copies of the running values keep them in registers: the stores of the results might reach
    // the caller's, and each step would read them back from memory
    Running r (state);
    auto w = window;
    const auto decay = splatPair (level.peakDecay);
    const auto perWindowSample = doublePairOf (level.perWindowSample, level.perWindowSample);
    const auto attack = splatPair (followSettings.attackCoef), release = splatPair (releaseCoef);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto root = squareRoot (levelOf (loadPair (inputs + 2 * i), r, w, decay, perWindowSample));
        storePair (rms + 2 * i, root);
        r.envelope = follow (followSettings.usePeak ? r.peak : root, r.envelope, attack, release, followSettings.attackFalling);
        storePair (envelopes + 2 * i, r.envelope);
    }

    // The squares were written through the copy's pointer into the caller's storage, so the
    // position is all that has to be handed back. Without it the next block would take the wrong
    // squares out of the sum.
    window.pos = w.pos;
    r.saveTo (state);
}

// The first pass for a release that varies per sample. It stops at mean squares, so the roots can
// be taken four at a time by squareRoots before the ratio to the peak is formed.
void DetectorBlocks::levels (const float* inputs, int numSamples, Window& window, ChannelPair& state, LevelSettings level,
                             float* peaks, float* meanSquares) noexcept
{
    Running r (state);
    auto w = window;
    const auto decay = splatPair (level.peakDecay);
    const auto perWindowSample = doublePairOf (level.perWindowSample, level.perWindowSample);

    for (int i = 0; i < numSamples; ++i)
    {
        // levelOf also moves the running peak, so it has to come before the peak is stored.
        storePair (meanSquares + 2 * i, levelOf (loadPair (inputs + 2 * i), r, w, decay, perWindowSample));
        storePair (peaks + 2 * i, r.peak);
    }

    window.pos = w.pos;
    r.saveTo (state);
}

void DetectorBlocks::envelopesWithReleases (const float* rms, const float* peaks, const float* coefficients, int numSamples,
                                            ChannelPair& state, FollowSettings followSettings, float (&carry)[2],
                                            float* envelopes) noexcept
{
    Running r (state);
    const auto attack = splatPair (followSettings.attackCoef), zero = splatPair (0.0f);
    auto release = pairOf (carry[0], carry[1]);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto level = loadPair (rms + 2 * i);
        // Where the rms is 0 a channel keeps its last coefficient: after a sound sample followed
        // by two of silence, all three use the first one's. The carry holds that coefficient
        // across the end of a block.
        release = choose (greater (level, zero), loadPair (coefficients + 2 * i), release);
        r.envelope = follow (followSettings.usePeak ? loadPair (peaks + 2 * i) : level, r.envelope, attack, release,
                             followSettings.attackFalling);
        storePair (envelopes + 2 * i, r.envelope);
    }

    carry[0] = lane (release, 0);
    carry[1] = lane (release, 1);
    // Only the envelope has moved in this pass. The peak and the sum go back as they came, so what
    // levels left in the state is preserved.
    r.saveTo (state);
}

// The output must not overlap the inputs: it is written at twice the pace they are read, so it
// would overwrite samples still to come.
void DetectorBlocks::interleave (const float* first, const float* second, float* pairs, int numSamples) noexcept
{
    int i = 0;
#if FAST_LEVEL_MATH_VECTORS
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto a = _mm_loadu_ps (first + i), b = _mm_loadu_ps (second + i);
        // The low halves combine to a0 b0 a1 b1, the high halves to a2 b2 a3 b3, which is the
        // order the single loop writes.
        _mm_storeu_ps (pairs + 2 * i, _mm_unpacklo_ps (a, b));
        _mm_storeu_ps (pairs + 2 * i + 4, _mm_unpackhi_ps (a, b));
    }
#endif
    for (; i < numSamples; ++i)
    {
        pairs[2 * i] = first[i];
        pairs[2 * i + 1] = second[i];
    }
}

void DetectorBlocks::deinterleave (const float* pairs, float* first, float* second, int numSamples) noexcept
{
    int i = 0;
#if FAST_LEVEL_MATH_VECTORS
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto a = _mm_loadu_ps (pairs + 2 * i), b = _mm_loadu_ps (pairs + 2 * i + 4);
        // From a0 b0 a1 b1 and a2 b2 a3 b3, the even lanes give the first channel and the odd
        // lanes the second.
        _mm_storeu_ps (first + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (second + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#endif
    for (; i < numSamples; ++i)
    {
        first[i] = pairs[2 * i];
        second[i] = pairs[2 * i + 1];
    }
}

// Works in place and counts values, so interleaved pairs need twice the number of samples. Both
// forms of the square root round correctly, so a value gets the same result in the vector part and
// in the remainder.
void DetectorBlocks::squareRoots (float* values, int count) noexcept
{
    int i = 0;
#if FAST_LEVEL_MATH_VECTORS
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (values + i, _mm_sqrt_ps (_mm_loadu_ps (values + i)));
#endif
    for (; i < count; ++i)
        values[i] = std::sqrt (values[i]);
}
