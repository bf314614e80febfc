/*
 * Designs second-order Butterworth sections and runs chains of them over mono or stereo blocks. A
 * double-precision design is rounded into a StereoSection, and runCascade then filters the block
 * in place in groups of up to four sections, each sample passing through a whole group before the
 * next sample starts. runSplit feeds one input through two chains, side by side in one register
 * where SSE is available and both are short enough. Filter memory is loaded from the sections at
 * the start of a block and stored at its end, so consecutive blocks join without a break as long
 * as the same sections are used in order.
 */
#include "dsp/filters/CrossoverSections.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#define DSP_CROSSOVER_VECTORS 1
#else
#define DSP_CROSSOVER_VECTORS 0
#endif

namespace Dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
} // namespace

Biquad butterworthLowPass (double sampleRate, double frequency) noexcept
{
    // The frequency must lie strictly between 0 and half the sample rate, since d is infinite at
    // 0. At a quarter of the rate d = 1, e = 0.2929, a1 = 0 and a2 = 0.1716, so the gain at 0 Hz
    // is 4 * 0.2929 / 1.1716 = 1.
    const auto d = 1.0 / std::tan (pi * frequency / sampleRate);
    const auto e = 1.0 / (1.0 + std::sqrt (2.0) * d + d * d);

    Biquad s;
    s.b0 = e;
    s.b1 = 2.0 * e;
    s.b2 = e;
    s.a1 = 2.0 * e * (1.0 - d * d);
    s.a2 = e * (1.0 - std::sqrt (2.0) * d + d * d);
    return s;
}

Biquad butterworthHighPass (double sampleRate, double frequency) noexcept
{
    // k is the reciprocal of the low pass's d, which makes a1 and a2 equal to the low pass's apart
    // from rounding. Only the numerator differs: its double zero sits at 0 Hz instead of at half
    // the sample rate.
    const auto k = std::tan (pi * frequency / sampleRate);
    const auto h = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);

    Biquad s;
    s.b0 = h;
    s.b1 = -2.0 * h;
    s.b2 = h;
    s.a1 = 2.0 * h * (k * k - 1.0);
    s.a2 = h * (1.0 - std::sqrt (2.0) * k + k * k);
    return s;
}

Biquad butterworthAllPass (double sampleRate, double frequency) noexcept
{
    // Reversing the denominator's coefficients to form the numerator gives unit magnitude at every
    // frequency, leaving only phase. It is the phase of two such low passes in series plus two
    // such high passes in series, so it can align a band that skipped that split.
    const auto lp = butterworthLowPass (sampleRate, frequency);

    Biquad s;
    s.b0 = lp.a2;
    s.b1 = lp.a1;
    s.b2 = 1.0;
    s.a1 = lp.a1;
    s.a2 = lp.a2;
    return s;
}

// Only the coefficients change. The filter memory is kept, so a new design carries on from the
// running signal; call reset to start from silence.
void StereoSection::setCoefficients (const Biquad& design) noexcept
{
    b0 = (float) design.b0;
    b1 = (float) design.b1;
    b2 = (float) design.b2;
    a1 = (float) design.a1;
    a2 = (float) design.a2;
}

void StereoSection::reset() noexcept
{
    z1[0] = z1[1] = z2[0] = z2[1] = 0.0f;
}

namespace
{
// Lets a decaying tail reach exact zero instead of lingering in slow denormal numbers. It is
// applied to the stored states once per block, not per sample, and a NaN passes through unchanged.
inline float snapped (float v) noexcept
{
    return std::abs (v) < 1.0e-8f ? 0.0f : v;
}

// Up to four sections at once, their coefficients and states held in locals for the whole block, so the
// recursions of both channels and of the sections in series overlap.
template <int N, typename SectionAt>
void runGroup (SectionAt&& sectionAt, int first, float* left, float* right, int numSamples) noexcept
{
    constexpr auto size = (size_t) N;
    float b0[size], b1[size], b2[size], a1[size], a2[size], z1l[size], z2l[size], z1r[size], z2r[size];

#pragma GCC unroll 4
    for (int k = 0; k < N; ++k)
    {
        const auto& s = sectionAt (first + k);
        b0[k] = s.b0;
        b1[k] = s.b1;
        b2[k] = s.b2;
        a1[k] = s.a1;
        a2[k] = s.a2;
        z1l[k] = s.z1[0];
        z2l[k] = s.z2[0];
        z1r[k] = s.z1[1];
        z2r[k] = s.z2[1];
    }

    // Without a right channel the right states are still loaded and written back, unchanged except
    // for the snapping.
    if (right == nullptr)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto x = left[i];

#pragma GCC unroll 4
            for (int k = 0; k < N; ++k)
            {
                // Transposed direct form II: y uses the old z1, then z1 takes the old z2, and only
                // then is z2 replaced. Reordering these lines would mix states from different
                // samples.
                const auto y = b0[k] * x + z1l[k];
                z1l[k] = b1[k] * x - a1[k] * y + z2l[k];
                z2l[k] = b2[k] * x - a2[k] * y;
                x = y;
            }

            left[i] = x;
        }
    }
    else
    {
#if DSP_CROSSOVER_VECTORS
        // both channels side by side in one register (left in the lowest lane), the same operations in
        // the same order as the plain loop below, so the results are the same to the bit
        __m128 vb0[size], vb1[size], vb2[size], va1[size], va2[size], vz1[size], vz2[size];

#pragma GCC unroll 4
        for (int k = 0; k < N; ++k)
        {
            vb0[k] = _mm_set1_ps (b0[k]);
            vb1[k] = _mm_set1_ps (b1[k]);
            vb2[k] = _mm_set1_ps (b2[k]);
            va1[k] = _mm_set1_ps (a1[k]);
            va2[k] = _mm_set1_ps (a2[k]);
            // The two upper lanes start at 0 and receive zero input; only the lower two carry
            // audio.
            vz1[k] = _mm_setr_ps (z1l[k], z1r[k], 0.0f, 0.0f);
            vz2[k] = _mm_setr_ps (z2l[k], z2r[k], 0.0f, 0.0f);
        }

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));

#pragma GCC unroll 4
            for (int k = 0; k < N; ++k)
            {
                const auto y = _mm_add_ps (_mm_mul_ps (vb0[k], x), vz1[k]);
                vz1[k] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (vb1[k], x), _mm_mul_ps (va1[k], y)), vz2[k]);
                vz2[k] = _mm_sub_ps (_mm_mul_ps (vb2[k], x), _mm_mul_ps (va2[k], y));
                x = y;
            }

            _mm_store_ss (left + i, x);
            // A scalar store writes the lowest lane only, so the right channel is first copied
            // down from lane 1.
            _mm_store_ss (right + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
        }

#pragma GCC unroll 4
        // Returns the states to the plain arrays, so the write-back at the end serves the vector
        // and scalar loops alike.
        for (int k = 0; k < N; ++k)
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, vz1[k]);
            z1l[k] = lanes[0];
            z1r[k] = lanes[1];
            _mm_store_ps (lanes, vz2[k]);
            z2l[k] = lanes[0];
            z2r[k] = lanes[1];
        }
#else
        for (int i = 0; i < numSamples; ++i)
        {
            auto xl = left[i], xr = right[i];

#pragma GCC unroll 4
            for (int k = 0; k < N; ++k)
            {
                const auto yl = b0[k] * xl + z1l[k];
                const auto yr = b0[k] * xr + z1r[k];
                z1l[k] = b1[k] * xl - a1[k] * yl + z2l[k];
                z1r[k] = b1[k] * xr - a1[k] * yr + z2r[k];
                z2l[k] = b2[k] * xl - a2[k] * yl;
                z2r[k] = b2[k] * xr - a2[k] * yr;
                xl = yl;
                xr = yr;
            }

            left[i] = xl;
            right[i] = xr;
        }
#endif
    }

#pragma GCC unroll 4
    for (int k = 0; k < N; ++k)
    {
        auto& s = sectionAt (first + k);
        s.z1[0] = snapped (z1l[k]);
        s.z2[0] = snapped (z2l[k]);
        s.z1[1] = snapped (z1r[k]);
        s.z2[1] = snapped (z2r[k]);
    }
}

// Each group finishes the whole block before the next one reads the result from the same buffers.
// Seven sections run as a group of four from index 0 and a group of three from index 4; with no
// sections the audio is left as it was.
template <typename SectionAt>
void runSections (SectionAt&& sectionAt, int numSections, float* left, float* right, int numSamples) noexcept
{
    int k = 0;

    for (; k + 4 <= numSections; k += 4)
        runGroup<4> (sectionAt, k, left, right, numSamples);

    // The group size is a template argument, so the remainder has to be chosen among compile-time
    // sizes.
    switch (numSections - k)
    {
        case 3: runGroup<3> (sectionAt, k, left, right, numSamples); break;
        case 2: runGroup<2> (sectionAt, k, left, right, numSamples); break;
        case 1: runGroup<1> (sectionAt, k, left, right, numSamples); break;
        default: break;
    }
}
} // namespace

// The pointers let a chain be put together from scattered sections. They must be distinct: a
// section listed twice would be loaded twice with the same state, and one of the two results would
// be lost.
void runCascade (StereoSection* const* sections, int numSections, float* left, float* right, int numSamples) noexcept
{
    runSections ([sections] (int k) -> StereoSection& { return *sections[k]; }, numSections, left, right, numSamples);
}

void runCascade (StereoSection* sections, int numSections, float* left, float* right, int numSamples) noexcept
{
    runSections ([sections] (int k) -> StereoSection& { return sections[k]; }, numSections, left, right, numSamples);
}

// The band chain's output goes to bandLeft and bandRight, while the rest chain replaces left and
// right. The band buffers must not overlap the input.
void runSplit (StereoSection* bandPath, int bandLength, StereoSection* restPath, int restLength, float* bandLeft,
               float* bandRight, float* left, float* right, int numSamples) noexcept
{
#if DSP_CROSSOVER_VECTORS
    constexpr int most = 4;

    // Four lanes hold two channels of two chains, so this route needs both right channels and at
    // most four sections per chain. Anything else takes the plain route at the end.
    if (right != nullptr && bandRight != nullptr && bandLength >= 0 && restLength >= 0 && bandLength <= most && restLength <= most)
    {
        // lanes: band left, band right, rest left, rest right; the shorter path ends in sections that pass
        // the sample on as it is (1 x + 0), so every real section sees what it would in its own cascade
        const auto sections = std::max (bandLength, restLength);
        __m128 b0[most], b1[most], b2[most], a1[most], a2[most], z1[most], z2[most];

        for (int k = 0; k < sections; ++k)
        {
            const StereoSection pass;
            const auto& band = k < bandLength ? bandPath[k] : pass;
            // With two band sections and four rest sections, steps 2 and 3 pair a real rest
            // section with the pass-through in the band lanes.
            const auto& rest = k < restLength ? restPath[k] : pass;
            b0[k] = _mm_setr_ps (band.b0, band.b0, rest.b0, rest.b0);
            b1[k] = _mm_setr_ps (band.b1, band.b1, rest.b1, rest.b1);
            b2[k] = _mm_setr_ps (band.b2, band.b2, rest.b2, rest.b2);
            a1[k] = _mm_setr_ps (band.a1, band.a1, rest.a1, rest.a1);
            a2[k] = _mm_setr_ps (band.a2, band.a2, rest.a2, rest.a2);
            z1[k] = _mm_setr_ps (band.z1[0], band.z1[1], rest.z1[0], rest.z1[1]);
            z2[k] = _mm_setr_ps (band.z2[0], band.z2[1], rest.z2[0], rest.z2[1]);
        }

        // The length arrives as a type, which makes it a constant inside the lambda and lets the
        // inner loop unroll fully.
        const auto run = [&] (auto count) {
            constexpr int length = decltype (count)::value;

            for (int i = 0; i < numSamples; ++i)
            {
                const auto lr = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
                // Copies the left and right pair into the upper half, so both chains start from
                // the same input sample. It is read before the stores below overwrite left and
                // right.
                auto x = _mm_movelh_ps (lr, lr);

#pragma GCC unroll 4
                for (int k = 0; k < length; ++k)
                {
                    const auto y = _mm_add_ps (_mm_mul_ps (b0[k], x), z1[k]);
                    z1[k] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1[k], x), _mm_mul_ps (a1[k], y)), z2[k]);
                    z2[k] = _mm_sub_ps (_mm_mul_ps (b2[k], x), _mm_mul_ps (a2[k], y));
                    x = y;
                }

                _mm_store_ss (bandLeft + i, x);
                _mm_store_ss (bandRight + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
                _mm_store_ss (left + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 2, 2, 2)));
                _mm_store_ss (right + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 3, 3, 3)));
            }
        };

        switch (sections)
        {
            case 4: run (std::integral_constant<int, 4>()); break;
            case 3: run (std::integral_constant<int, 3>()); break;
            case 2: run (std::integral_constant<int, 2>()); break;
            case 1: run (std::integral_constant<int, 1>()); break;
            default: break;
        }

        // Pass-through steps have no section behind them, so the length tests keep their lanes
        // from being written past the end of the shorter chain.
        for (int k = 0; k < sections; ++k)
        {
            alignas (16) float w1[4], w2[4];
            _mm_store_ps (w1, z1[k]);
            _mm_store_ps (w2, z2[k]);

            if (k < bandLength)
            {
                bandPath[k].z1[0] = snapped (w1[0]);
                bandPath[k].z1[1] = snapped (w1[1]);
                bandPath[k].z2[0] = snapped (w2[0]);
                bandPath[k].z2[1] = snapped (w2[1]);
            }

            if (k < restLength)
            {
                restPath[k].z1[0] = snapped (w1[2]);
                restPath[k].z1[1] = snapped (w1[3]);
                restPath[k].z2[0] = snapped (w2[2]);
                restPath[k].z2[1] = snapped (w2[3]);
            }
        }

        return;
    }
#endif

    // The copy has to come before the rest chain runs, because that chain overwrites the input in
    // place.
    std::copy (left, left + numSamples, bandLeft);
    if (right != nullptr && bandRight != nullptr)
        std::copy (right, right + numSamples, bandRight);

    // The band chain runs in stereo only when both right pointers are given. If right is null,
    // bandRight is left untouched even when it is supplied.
    runCascade (bandPath, bandLength, bandLeft, right != nullptr ? bandRight : nullptr, numSamples);
    runCascade (restPath, restLength, left, right, numSamples);
}
} // namespace Dsp
