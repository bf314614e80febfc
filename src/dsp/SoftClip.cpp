#include "SoftClip.h"

#include "dsp/FastLevelMath.h"

#include <cmath>

void softClipCubic (float* samples, int count) noexcept
{
    if (samples == nullptr)
        return;

    int i = 0;

#if FAST_LEVEL_MATH_VECTORS
    // the same steps four at a time; a NaN fails both limits and stays NaN through the cubic
    const auto one = _mm_set1_ps (1.0f), minusOne = _mm_set1_ps (-1.0f);

    for (; i + 4 <= count; i += 4)
    {
        const auto x = _mm_loadu_ps (samples + i);
        const auto cubic = _mm_mul_ps (_mm_set1_ps (1.5f), _mm_sub_ps (x, _mm_div_ps (_mm_mul_ps (_mm_mul_ps (x, x), x), _mm_set1_ps (3.0f))));
        const auto y = FastLevelMath::select (_mm_cmpgt_ps (x, one), one, FastLevelMath::select (_mm_cmplt_ps (x, minusOne), minusOne, cubic));
        _mm_storeu_ps (samples + i, y);
    }
#endif

    for (; i < count; ++i)
    {
        const auto x = samples[i];

        if (x > 1.0f)
            samples[i] = 1.0f;
        else if (x < -1.0f)
            samples[i] = -1.0f;
        else
            samples[i] = 1.5f * (x - x * x * x / 3.0f);
    }
}

void softClipStereo (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    for (int c = 0; c < channels; ++c)
        softClipCubic (buffer.getWritePointer (c), buffer.getNumSamples());
}

namespace
{
// tanh by an odd polynomial up to 0.625 and 1 - 2 / (e^2x + 1) beyond it, good to about two parts in
// ten million of the library's; NaN stays NaN.
float fastTanh (float x) noexcept
{
    if (std::isnan (x))
        return x;

    const auto a = std::abs (x);
    float t;

    if (a > 0.625f)
    {
        const auto e = FastLevelMath::exp2 (a * 2.88539008f); // e^2a
        t = 1.0f - 2.0f / (e + 1.0f);
    }
    else
    {
        const auto s = a * a;
        t = ((((-5.70498872745e-3f * s + 2.06390887954e-2f) * s - 5.37397155531e-2f) * s + 1.33314422036e-1f) * s - 3.33332819422e-1f) * s * a + a;
    }

    return x < 0.0f ? -t : t;
}

#if FAST_LEVEL_MATH_VECTORS
__m128 fastTanh (__m128 x) noexcept
{
    using FastLevelMath::select;

    const auto signBit = _mm_set1_ps (-0.0f);
    const auto a = _mm_andnot_ps (signBit, x);

    const auto e = FastLevelMath::exp2 (_mm_mul_ps (a, _mm_set1_ps (2.88539008f)));
    const auto one = _mm_set1_ps (1.0f);
    const auto far = _mm_sub_ps (one, _mm_div_ps (_mm_set1_ps (2.0f), _mm_add_ps (e, one)));

    const auto s = _mm_mul_ps (a, a);
    auto near = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (-5.70498872745e-3f), s), _mm_set1_ps (2.06390887954e-2f));
    near = _mm_sub_ps (_mm_mul_ps (near, s), _mm_set1_ps (5.37397155531e-2f));
    near = _mm_add_ps (_mm_mul_ps (near, s), _mm_set1_ps (1.33314422036e-1f));
    near = _mm_sub_ps (_mm_mul_ps (near, s), _mm_set1_ps (3.33332819422e-1f));
    near = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (near, s), a), a);

    const auto t = select (_mm_cmpgt_ps (a, _mm_set1_ps (0.625f)), far, near);
    const auto signed_ = _mm_or_ps (t, _mm_and_ps (x, signBit));
    return select (_mm_cmpunord_ps (x, x), x, signed_);
}
#endif
} // namespace

void tanhInPlace (float* samples, int count, float gain) noexcept
{
    if (samples == nullptr)
        return;

    int i = 0;

#if FAST_LEVEL_MATH_VECTORS
    const auto g = _mm_set1_ps (gain);

    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (samples + i, fastTanh (_mm_mul_ps (g, _mm_loadu_ps (samples + i))));
#endif

    for (; i < count; ++i)
        samples[i] = fastTanh (gain * samples[i]);
}

void tanhDriveBuffer (juce::AudioBuffer<float>& buffer, float driveDb) noexcept
{
    const auto a = std::pow (2.0f, driveDb / 6.0f);
    const auto norm = std::tanh (a);

    if (! (norm > 0.0f))
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* s = buffer.getWritePointer (c);
        tanhInPlace (s, buffer.getNumSamples(), a);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            s[i] /= norm;
    }
}
