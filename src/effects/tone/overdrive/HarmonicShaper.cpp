/*
 * Folds upsampling, low-pass and decimation into small precomputed matrices, so one input sample
 * costs one state move and one read-out before the polynomial is applied. setOrder does the design
 * work and fills groupStep, groupInput and the two taps; process only reads them and runs
 * processOrder, which carries upHistory and filterStates from block to block. Until setOrder has
 * been given a valid order, process returns at once. resetInterpolators raises downsamplerFresh,
 * the next block is then read through freshTap, and processOrder lowers the flag when that block
 * is done. Setup, reset and processing all hold the same lock.
 */
#include "effects/tone/overdrive/HarmonicShaper.h"

#include "dsp/FiniteCheck.h"

#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
#include <emmintrin.h>
#endif

namespace
{
using Matrix = std::array<std::array<double, 2>, 2>;

Matrix times (const Matrix& a, const Matrix& b) noexcept
{
    Matrix m {};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            m[(size_t) r][(size_t) c] = a[(size_t) r][0] * b[0][(size_t) c] + a[(size_t) r][1] * b[1][(size_t) c];
    return m;
}

// Values within 1e-8 of zero are taken as zero, so a tail ends in exact zeros; a NaN is kept, to be seen.
inline float kept (double y) noexcept
{
    // The comparison is false for a NaN, so it falls through to the cast. Turning the test round
    // to "> 1e-8 ? y : 0" would turn a NaN into silence.
    return std::abs (y) <= 1.0e-8 ? 0.0f : (float) y;
}
} // namespace

// Rebuilds every coefficient from k alone; the sample rate plays no part, since the cutoff is a
// fixed fraction of the oversampled rate.
void HarmonicShaper::setOrder (int k)
{
    const juce::ScopedLock sl (lock);

    // Stored even when out of range: process tests it and then leaves its block alone.
    order = k;
    // groupInput is summed into with += below, so it has to start from zero on each call.
    groupStep = {};
    groupInput = {};
    steadyTap = freshTap = {};
    filterStates = {};

    if (k < minOrder || k > maxOrder)
        return;

    // the block's own Nyquist frequency as a fraction of the oversampled rate: 1 / (4k)
    auto c = 1.0f / (2.0f * (float) k);
    c = c > 1.0f ? 0.5f / c : c * 0.5f;

    // second-order Butterworth low-pass
    const auto w = 1.0 / std::tan (juce::MathConstants<double>::pi * juce::jmax ((double) c, 0.001));
    const auto root2 = std::sqrt (2.0);
    const auto c1 = 1.0 / (1.0 + root2 * w + w * w);
    const auto b0 = c1, b1 = 2.0 * c1, b2 = c1;
    const auto a1 = 2.0 * c1 * (1.0 - w * w);
    const auto a2 = c1 * (1.0 - root2 * w + w * w);

    // the Lagrange weights of the offsets j / 2k, as JUCE's interpolator forms them for the points -2..2
    const auto factor = 2 * k;
    std::array<std::array<double, maxFactor>, numPoints> weights {};

    for (int j = 0; j < factor; ++j)
    {
        // At j = 0 the offset is 0 and only point 2 has a weight (1), so the interpolated signal
        // runs two input samples behind the newest, point 4. At offset 0.5 point 2 weighs 1.25 *
        // 1.5 * 0.5 * 0.75 = 0.703.
        const auto offset = (float) ((double) j / (double) factor);

        for (int m = 0; m < numPoints; ++m)
        {
            auto weight = 1.0f;
            for (int q = 0; q < numPoints; ++q)
                if (q != m)
                    weight *= ((float) q - 2.0f - offset) * (1.0f / (float) (q - m));

            weights[(size_t) m][(size_t) j] = weight;
        }
    }

    // transposed direct form II, y = s1 + b0 x: state' = step state + input x
    const Matrix step { { { -a1, 1.0 }, { -a2, 0.0 } } };
    // Putting y = s1 + b0 x into the state updates leaves b1 - a1 b0 and b2 - a2 b0 as the direct
    // share of x.
    const std::array<double, 2> input { b1 - a1 * b0, b2 - a2 * b0 };

    // powers[p] = step^p
    std::array<Matrix, maxFactor + 1> powers {};
    powers[0] = { { { 1.0, 0.0 }, { 0.0, 1.0 } } };
    for (int p = 1; p <= factor; ++p)
        powers[(size_t) p] = times (step, powers[(size_t) p - 1]);

    groupStep = powers[(size_t) factor];

    // what oversampled sample j of a group adds to the state at the group's end, and to its sample p
    for (int j = 0; j < factor; ++j)
    {
        // Sample j enters the state after its own step and then passes through the remaining
        // factor - 1 - j steps. With k = 2 (factor 4), sample 0 is carried by step^3 and sample 3
        // by the identity.
        const auto& toEnd = powers[(size_t) (factor - 1 - j)];

        for (int r = 0; r < 2; ++r)
        {
            const auto gain = toEnd[(size_t) r][0] * input[0] + toEnd[(size_t) r][1] * input[1];
            for (int q = 0; q < numPoints; ++q)
                groupInput[(size_t) r][(size_t) q] += gain * weights[(size_t) q][(size_t) j];
        }
    }

    // Gives the filter's output at oversampled sample p of a group, from the state at the group's
    // start. Only row 0 of each power is needed because y reads s1 alone; samples before p arrive
    // through the state, and sample p itself through b0.
    const auto tapAt = [&] (int p) {
        Tap tap;
        tap.fromState = powers[(size_t) p][0];

        for (int q = 0; q < numPoints; ++q)
        {
            auto sum = b0 * weights[(size_t) q][(size_t) p];

            for (int j = 0; j < p; ++j)
            {
                const auto& toTap = powers[(size_t) (p - 1 - j)][0];
                sum += (toTap[0] * input[0] + toTap[1] * input[1]) * weights[(size_t) q][(size_t) j];
            }

            tap.fromHistory[(size_t) q] = sum;
        }

        return tap;
    };

    // For k = 2 these are samples 1 and 2 of 4, for k = 5 samples 7 and 8 of 10. The smallest
    // factor is 4, so neither index can go negative.
    steadyTap = tapAt (factor - 3);
    freshTap = tapAt (factor - 2);
}

void HarmonicShaper::prepare (int)
{
    const juce::ScopedLock sl (lock);

    // the next block counts as a change of length
    oversampledLength = 0;
    oversampledChannels = 0;
    resetInterpolators();
}

void HarmonicShaper::reset()
{
    const juce::ScopedLock sl (lock);
    filterStates = {};
    resetInterpolators();
}

// Callers hold the lock. The filter's state is not touched here; whoever needs it cleared does so
// separately.
void HarmonicShaper::resetInterpolators() noexcept
{
    upHistory = {};
    downsamplerFresh = true;
}

void HarmonicShaper::process (juce::AudioBuffer<float>& block)
{
    const juce::ScopedLock sl (lock);

    if (order < minOrder || order > maxOrder)
        return;

    const auto n = block.getNumSamples();
    const auto channels = juce::jmin (maxChannels, block.getNumChannels());

    if (n <= 0 || channels <= 0)
        return;

    // With order 3 and 512 samples this is 3072.
    const auto length = 2 * order * n;

    if (oversampledLength != length || oversampledChannels != channels)
    {
        oversampledLength = length;
        oversampledChannels = channels;
        resetInterpolators();
    }

    // The range check above leaves only 5 for the default case.
    switch (order)
    {
        case 2: processOrder<2> (block, channels, n); break;
        case 3: processOrder<3> (block, channels, n); break;
        case 4: processOrder<4> (block, channels, n); break;
        default: processOrder<5> (block, channels, n); break;
    }

    // a NaN or an infinity would stay in the interpolators and the filter for good
    if (! allSamplesFinite (block, channels, n))
    {
        for (int c = 0; c < channels; ++c)
            block.clear (c, 0, n);

        filterStates = {};
        resetInterpolators();
    }
}

template <int k>
void HarmonicShaper::processOrder (juce::AudioBuffer<float>& block, int channels, int n) noexcept
{
    // T_k without its lowest-order term
    const auto shape = [] (float v) {
        // With the lowest term dropped, an input of 0 gives 0 at every order, so silence stays
        // silent. For example, v = 0.5 at k = 4 gives 0.5 - 2 = -1.5.
        const auto v2 = v * v;

        if constexpr (k == 2)
            return 2.0f * v2;
        else if constexpr (k == 3)
            return 4.0f * v2 * v;
        else if constexpr (k == 4)
            return 8.0f * v2 * v2 - 8.0f * v2;
        else
            return v * v2 * (16.0f * v2 - 20.0f);
    };

    const juce::ScopedLock filterLock (lock);

    // Chosen once for the whole block; the flag changes only after the last sample.
    const auto& tap = downsamplerFresh ? freshTap : steadyTap;
    const auto fresh = downsamplerFresh;
    const auto g = groupStep;
    const auto u = groupInput;

#if JUCE_USE_SSE_INTRINSICS
    if (channels == 2)
    {
        // both channels side by side in one register (left in the low lane), step for step as below
        auto* l = block.getWritePointer (0);
        auto* r = block.getWritePointer (1);
        const auto pair = [] (double left, double right) { return _mm_set_pd (right, left); };
        const auto both = [] (double v) { return _mm_set1_pd (v); };

        __m128d h[numPoints], tapHistory[numPoints], input0[numPoints], input1[numPoints];
        for (int q = 0; q < numPoints; ++q)
        {
            h[q] = pair (upHistory[0][(size_t) q], upHistory[1][(size_t) q]);
            tapHistory[q] = both (tap.fromHistory[(size_t) q]);
            input0[q] = both (u[0][(size_t) q]);
            input1[q] = both (u[1][(size_t) q]);
        }

        const auto tap0 = both (tap.fromState[0]), tap1 = both (tap.fromState[1]);
        const auto g00 = both (g[0][0]), g01 = both (g[0][1]), g10 = both (g[1][0]), g11 = both (g[1][1]);
        auto s0 = pair (filterStates[0][0], filterStates[1][0]);
        auto s1 = pair (filterStates[0][1], filterStates[1][1]);

        const auto absMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        const auto level = both (1.0e-8);
        auto pending = _mm_setzero_ps();

        // Adds from left to right like the plain loop; another grouping would round differently.
        const auto fromHistory = [&h] (const __m128d* w) {
            auto sum = _mm_add_pd (_mm_mul_pd (w[0], h[0]), _mm_mul_pd (w[1], h[1]));
            sum = _mm_add_pd (sum, _mm_mul_pd (w[2], h[2]));
            sum = _mm_add_pd (sum, _mm_mul_pd (w[3], h[3]));
            return _mm_add_pd (sum, _mm_mul_pd (w[4], h[4]));
        };

        const auto shapeAll = [] (__m128 v) {
            const auto v2 = _mm_mul_ps (v, v);

            if constexpr (k == 2)
                return _mm_mul_ps (_mm_set1_ps (2.0f), v2);
            else if constexpr (k == 3)
                return _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (4.0f), v2), v);
            else if constexpr (k == 4)
                return _mm_sub_ps (_mm_mul_ps (_mm_mul_ps (_mm_set1_ps (8.0f), v2), v2), _mm_mul_ps (_mm_set1_ps (8.0f), v2));
            else
                return _mm_mul_ps (_mm_mul_ps (v, v2), _mm_sub_ps (_mm_mul_ps (_mm_set1_ps (16.0f), v2), _mm_set1_ps (20.0f)));
        };

        for (int m = 0; m < n; ++m)
        {
            h[0] = h[1];
            h[1] = h[2];
            h[2] = h[3];
            h[3] = h[4];
            h[4] = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (l + m), _mm_load_ss (r + m)));

            // The tap is defined from the state at the group's start, so y must be read before s0
            // and s1 move on. Both new values are likewise worked out before either is stored.
            const auto y = _mm_add_pd (_mm_add_pd (fromHistory (tapHistory), _mm_mul_pd (tap0, s0)), _mm_mul_pd (tap1, s1));
            const auto in0 = fromHistory (input0), in1 = fromHistory (input1);
            const auto next0 = _mm_add_pd (_mm_add_pd (in0, _mm_mul_pd (g00, s0)), _mm_mul_pd (g01, s1));
            const auto next1 = _mm_add_pd (_mm_add_pd (in1, _mm_mul_pd (g10, s0)), _mm_mul_pd (g11, s1));
            s0 = next0;
            s1 = next1;

            // not-less-or-equal keeps a NaN, so it is seen and cleared rather than hidden as silence
            const auto keptY = _mm_and_pd (y, _mm_cmpnle_pd (_mm_and_pd (y, absMask), level));
            auto value = shapeAll (_mm_cvtpd_ps (keptY));

            // Hands out the value held from the sample before and holds the new one: shaped values
            // a, b, c leave as 0, a, b.
            if (fresh)
                std::swap (value, pending);

            _mm_store_ss (l + m, value);
            _mm_store_ss (r + m, _mm_shuffle_ps (value, value, 1));
        }

        for (int q = 0; q < numPoints; ++q)
        {
            upHistory[0][(size_t) q] = _mm_cvtsd_f64 (h[q]);
            upHistory[1][(size_t) q] = _mm_cvtsd_f64 (_mm_unpackhi_pd (h[q], h[q]));
        }

        filterStates[0] = { _mm_cvtsd_f64 (s0), _mm_cvtsd_f64 (s1) };
        filterStates[1] = { _mm_cvtsd_f64 (_mm_unpackhi_pd (s0, s0)), _mm_cvtsd_f64 (_mm_unpackhi_pd (s1, s1)) };
        // Reads the member arrays, so the history and states must have been written back first.
        settleStates (channels);
        downsamplerFresh = false;
        return;
    }
#endif

    // both channels in one pass: their state chains are independent and overlap
    float* samples[maxChannels] = { block.getWritePointer (0), block.getWritePointer (channels - 1) };
    auto h = upHistory;
    auto s = filterStates;
    float pending[maxChannels] = { 0.0f, 0.0f };

    for (int m = 0; m < n; ++m)
    {
        for (int c = 0; c < channels; ++c)
        {
            auto& hc = h[(size_t) c];
            auto& sc = s[(size_t) c];

            hc[0] = hc[1];
            hc[1] = hc[2];
            hc[2] = hc[3];
            hc[3] = hc[4];
            hc[4] = (double) samples[c][m];

            const auto fromHistory = [&hc] (const std::array<double, numPoints>& weights) {
                return weights[0] * hc[0] + weights[1] * hc[1] + weights[2] * hc[2] + weights[3] * hc[3] + weights[4] * hc[4];
            };

            const auto y = fromHistory (tap.fromHistory) + tap.fromState[0] * sc[0] + tap.fromState[1] * sc[1];
            const auto in0 = fromHistory (u[0]), in1 = fromHistory (u[1]);
            const auto s0 = in0 + g[0][0] * sc[0] + g[0][1] * sc[1];
            const auto s1 = in1 + g[1][0] * sc[0] + g[1][1] * sc[1];
            // Assigned as a pair, since s1 above still needs the old sc[0].
            sc = { s0, s1 };

            // right after a reset the kept sample is of the group before: one sample late
            const auto value = shape (kept (y));

            if (fresh)
            {
                samples[c][m] = pending[c];
                pending[c] = value;
            }
            else
            {
                samples[c][m] = value;
            }
        }
    }

    upHistory = h;
    filterStates = s;
    settleStates (channels);
    downsamplerFresh = false;
}

void HarmonicShaper::settleStates (int channels) noexcept
{
    // a state all within 1e-8 of zero, with an interpolator as quiet, is cleared, so a tail ends in exact zeros
    for (int c = 0; c < channels; ++c)
    {
        bool tiny = true;

        // A NaN fails this test, so a broken state is never mistaken for a quiet one.
        for (const auto v : filterStates[(size_t) c])
            tiny = tiny && std::abs (v) < 1.0e-8;

        for (const auto v : upHistory[(size_t) c])
            tiny = tiny && std::abs (v) < 1.0e-8;

        // The history is left alone, as it empties itself: five zero inputs push out every old
        // value.
        if (tiny)
            filterStates[(size_t) c] = {};
    }
}
