// The detector's steps sixteen values at a time. This whole file is built for AVX-512 (the compiler
// keeps the comparisons of a vector that wide in mask registers only when everything around them is
// built for it), and nothing in it but these entries is called from outside; DetectorBlocks runs them
// only where the processor has the instructions. No multiply may fuse with an add here either.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")
#pragma GCC optimize("fp-contract=off")
#endif

#include "effects/tone/compressor/DetectorLanes.h"

#if FAST_LEVEL_MATH_VECTORS && defined(__x86_64__) && ! defined(__clang__)
int DetectorLanes::gains16 (const GainCurve& curve, const float* envelopes, float* gains, int numValues, float edgeLevel) noexcept
{
    return gainsInPasses<16> (curve, envelopes, gains, 0, numValues, edgeLevel);
}

int DetectorLanes::releases16 (const float* rms, const float* peaks, float* out, int numValues, float exponent) noexcept
{
    return releasesOf<16> (rms, peaks, out, exponent, 0, numValues);
}
#else
// never called: without these instructions the widest width is below sixteen
int DetectorLanes::gains16 (const GainCurve&, const float*, float*, int, float) noexcept { return 0; }
int DetectorLanes::releases16 (const float*, const float*, float*, int, float) noexcept { return 0; }
#endif
