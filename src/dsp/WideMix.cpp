#include "dsp/WideMix.h"

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
#include <immintrin.h>
#define WIDE_MIX_AVX2 1
#else
#define WIDE_MIX_AVX2 0
#endif

namespace
{
// The steps of one sample, in the order applyGain then addFrom take them.
inline float scaled (float x, float gain) noexcept { return gain == 1.0f ? x : (gain == 0.0f ? 0.0f : x * gain); }

#if WIDE_MIX_AVX2
bool hasAvx2() noexcept
{
    static const bool avx2 = __builtin_cpu_supports ("avx2");
    return avx2;
}

__attribute__ ((target ("avx2"))) int addWide (float* dest, const float* source, int numSamples) noexcept
{
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
        _mm256_storeu_ps (dest + i, _mm256_add_ps (_mm256_loadu_ps (dest + i), _mm256_loadu_ps (source + i)));

    return i;
}

__attribute__ ((target ("avx2"))) int crossfadeWide (float* dest, float destGain, const float* source, float sourceGain,
                                                     int numSamples) noexcept
{
    const auto a = _mm256_set1_ps (destGain), b = _mm256_set1_ps (sourceGain);
    int i = 0;

    for (; i + 8 <= numSamples; i += 8)
    {
        auto d = _mm256_loadu_ps (dest + i);
        auto s = _mm256_loadu_ps (source + i);

        if (destGain == 0.0f)
            d = _mm256_setzero_ps();
        else if (destGain != 1.0f)
            d = _mm256_mul_ps (d, a);

        if (sourceGain != 1.0f)
            s = _mm256_mul_ps (s, b);

        _mm256_storeu_ps (dest + i, _mm256_add_ps (d, s));
    }

    return i;
}
#endif
} // namespace

void addSamples (float* dest, const float* source, int numSamples) noexcept
{
    int i = 0;

#if WIDE_MIX_AVX2
    if (hasAvx2())
        i = addWide (dest, source, numSamples);
#endif

    for (; i < numSamples; ++i)
        dest[i] += source[i];
}

void crossfadeSamples (float* dest, float destGain, const float* source, float sourceGain, int sourceSamples,
                       int numSamples) noexcept
{
    int i = 0;

#if WIDE_MIX_AVX2
    if (hasAvx2())
        i = crossfadeWide (dest, destGain, source, sourceGain, sourceSamples);
#endif

    for (; i < sourceSamples; ++i)
        dest[i] = scaled (dest[i], destGain) + scaled (source[i], sourceGain);

    for (; i < numSamples; ++i)
        dest[i] = scaled (dest[i], destGain);
}
