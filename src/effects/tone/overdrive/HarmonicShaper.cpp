#include "effects/tone/overdrive/HarmonicShaper.h"

#include "dsp/FiniteCheck.h"

#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
#include <emmintrin.h>
#endif

void HarmonicShaper::setOrder (int k)
{
    const juce::ScopedLock sl (lock);

    order = k;
    b0 = b1 = b2 = a1 = a2 = p2 = p4 = 0.0;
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
    b0 = c1;
    b1 = 2.0 * c1;
    b2 = c1;
    a1 = 2.0 * c1 * (1.0 - w * w);
    a2 = c1 * (1.0 - root2 * w + w * w);
    p2 = a1 * a1 - 2.0 * a2;
    p4 = -a2 * a2;

    filterStates = {};

    // the Lagrange weights of the offsets j / 2k, as JUCE's interpolator forms them for the points -2..2
    const auto factor = 2 * k;
    for (int j = 0; j < factor; ++j)
    {
        const auto offset = (float) ((double) j / (double) factor);

        for (int m = 0; m < numPoints; ++m)
        {
            auto w = 1.0f;
            for (int q = 0; q < numPoints; ++q)
                if (q != m)
                    w *= ((float) q - 2.0f - offset) * (1.0f / (float) (q - m));

            upWeights[(size_t) m][(size_t) j] = w;
        }
    }
}

void HarmonicShaper::prepare (int maxBlockSize)
{
    const juce::ScopedLock sl (lock);
    const auto longest = 2 * maxOrder * juce::jmax (1, maxBlockSize);

    // reserve, then fall back to no block so the next one counts as a change of length; later sizes
    // within the reserve reuse it
    oversampled.setSize (maxChannels, longest, false, true, true);
    oversampled.setSize (maxChannels, 0, false, true, true);
    resetInterpolators();
}

void HarmonicShaper::reset()
{
    const juce::ScopedLock sl (lock);
    filterStates = {};
    resetInterpolators();
    oversampled.clear();
}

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

    const auto factor = 2 * order;
    const auto length = factor * n;

    if (oversampled.getNumSamples() != length || oversampled.getNumChannels() != channels)
    {
        oversampled.setSize (channels, length, false, true, true);
        oversampled.clear();
        resetInterpolators();
    }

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
        oversampled.clear();
    }
}

template <int k>
void HarmonicShaper::processOrder (juce::AudioBuffer<float>& block, int channels, int n) noexcept
{
    constexpr int factor = 2 * k;
    const auto length = factor * n;

    // local copies, so the compiler knows the output touches neither and spreads the phases over vector lanes
    float w0[factor], w1[factor], w2[factor], w3[factor], w4[factor];
    for (int j = 0; j < factor; ++j)
    {
        w0[j] = upWeights[0][(size_t) j];
        w1[j] = upWeights[1][(size_t) j];
        w2[j] = upWeights[2][(size_t) j];
        w3[j] = upWeights[3][(size_t) j];
        w4[j] = upWeights[4][(size_t) j];
    }

    for (int c = 0; c < channels; ++c)
    {
        const auto* in = block.getReadPointer (c);
        float* __restrict out = oversampled.getWritePointer (c);
        auto h = upHistory[(size_t) c];

        for (int m = 0; m < n; ++m)
        {
            h[0] = h[1];
            h[1] = h[2];
            h[2] = h[3];
            h[3] = h[4];
            h[4] = in[m];

            const auto h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3], h4 = h[4];
            float* __restrict o = out + m * factor;
            for (int j = 0; j < factor; ++j)
                o[j] = w0[j] * h0 + w1[j] * h1 + w2[j] * h2 + w3[j] * h3 + w4[j] * h4;
        }

        upHistory[(size_t) c] = h;
    }

    {
        const juce::ScopedLock filterLock (lock);
        lowPass (channels, length);
    }

    // T_k without its lowest-order term, taken only of the samples the decimation keeps: every output is the
    // oversampled sample two behind the last one taken (the history before a reset is zero, and so is its shape)
    const auto shape = [] (float v) {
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

    const auto first = downsamplerFresh ? -2 : factor - 3;
    for (int c = 0; c < channels; ++c)
    {
        const auto* x = oversampled.getReadPointer (c);
        auto* out = block.getWritePointer (c);

        for (int i = 0; i < n; ++i)
        {
            const auto at = first + factor * i;
            out[i] = at >= 0 ? shape (x[at]) : 0.0f;
        }
    }

    downsamplerFresh = false;
}

void HarmonicShaper::lowPass (int channels, int length) noexcept
{
    constexpr double flushLevel = 1.0e-8;

    // a value within 1e-8 of zero is written as zero, and a state all within it is cleared, so a tail ends in
    // exact zeros
    const auto flush = [] (double y) { return y >= -flushLevel && y <= flushLevel ? 0.0 : y; };
    const auto settle = [] (FilterState& s) {
        for (const auto v : { s.x1, s.x2, s.f1, s.f2, s.y1, s.y2, s.y3, s.y4 })
            if (std::abs (v) >= flushLevel)
                return;
        s = {};
    };

    // B(z) D(-z) / (D(z) D(-z)): the feed-forward part, then the recursion on the outputs two and four back
    const auto step = [this] (FilterState& s, double x) {
        const auto f = b0 * x + b1 * s.x1 + b2 * s.x2;
        const auto h = f - a1 * s.f1 + a2 * s.f2;
        const auto y = h + p2 * s.y2 + p4 * s.y4;
        s = { x, s.x1, f, s.f1, y, s.y1, s.y2, s.y3 };
        return y;
    };

#if JUCE_USE_SSE_INTRINSICS
    if (channels == 2)
    {
        // both channels side by side in one register pair: left in the low lane
        auto* l = oversampled.getWritePointer (0);
        auto* r = oversampled.getWritePointer (1);
        auto& sl = filterStates[0];
        auto& sr = filterStates[1];

        const auto B0 = _mm_set1_pd (b0), B1 = _mm_set1_pd (b1), B2 = _mm_set1_pd (b2);
        const auto A1 = _mm_set1_pd (a1), A2 = _mm_set1_pd (a2), P2 = _mm_set1_pd (p2), P4 = _mm_set1_pd (p4);
        const auto level = _mm_set1_pd (flushLevel);
        const auto absMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));

        auto x1 = _mm_set_pd (sr.x1, sl.x1), x2 = _mm_set_pd (sr.x2, sl.x2);
        auto f1 = _mm_set_pd (sr.f1, sl.f1), f2 = _mm_set_pd (sr.f2, sl.f2);
        auto y1 = _mm_set_pd (sr.y1, sl.y1), y2 = _mm_set_pd (sr.y2, sl.y2);
        auto y3 = _mm_set_pd (sr.y3, sl.y3), y4 = _mm_set_pd (sr.y4, sl.y4);

        for (int i = 0; i < length; ++i)
        {
            const auto x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (l + i), _mm_load_ss (r + i)));
            const auto f = _mm_add_pd (_mm_add_pd (_mm_mul_pd (B0, x), _mm_mul_pd (B1, x1)), _mm_mul_pd (B2, x2));
            const auto h = _mm_add_pd (_mm_sub_pd (f, _mm_mul_pd (A1, f1)), _mm_mul_pd (A2, f2));
            const auto y = _mm_add_pd (_mm_add_pd (h, _mm_mul_pd (P2, y2)), _mm_mul_pd (P4, y4));

            x2 = x1;
            x1 = x;
            f2 = f1;
            f1 = f;
            y4 = y3;
            y3 = y2;
            y2 = y1;
            y1 = y;

            // not-less-or-equal keeps a NaN, so it is seen and cleared rather than hidden as silence
            const auto kept = _mm_and_pd (y, _mm_cmpnle_pd (_mm_and_pd (y, absMask), level));
            const auto out = _mm_cvtpd_ps (kept);
            _mm_store_ss (l + i, out);
            _mm_store_ss (r + i, _mm_shuffle_ps (out, out, 1));
        }

        const auto store = [] (__m128d v, double& left, double& right) {
            left = _mm_cvtsd_f64 (v);
            right = _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
        };
        store (x1, sl.x1, sr.x1);
        store (x2, sl.x2, sr.x2);
        store (f1, sl.f1, sr.f1);
        store (f2, sl.f2, sr.f2);
        store (y1, sl.y1, sr.y1);
        store (y2, sl.y2, sr.y2);
        store (y3, sl.y3, sr.y3);
        store (y4, sl.y4, sr.y4);

        settle (sl);
        settle (sr);
        return;
    }
#else
    if (channels == 2)
    {
        auto* l = oversampled.getWritePointer (0);
        auto* r = oversampled.getWritePointer (1);
        auto sl = filterStates[0], sr = filterStates[1];

        for (int i = 0; i < length; ++i)
        {
            l[i] = (float) flush (step (sl, (double) l[i]));
            r[i] = (float) flush (step (sr, (double) r[i]));
        }

        settle (sl);
        settle (sr);
        filterStates[0] = sl;
        filterStates[1] = sr;
        return;
    }
#endif

    for (int c = 0; c < channels; ++c)
    {
        auto* x = oversampled.getWritePointer (c);
        auto s = filterStates[(size_t) c];

        for (int i = 0; i < length; ++i)
            x[i] = (float) flush (step (s, (double) x[i]));

        settle (s);
        filterStates[(size_t) c] = s;
    }
}
