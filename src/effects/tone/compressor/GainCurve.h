#pragma once

// The compressor's gain computer for one set of settings, on levels in dB, and the detector's block
// steps that run many values at once: the gain of each envelope value and the automatic release's
// coefficient of each level. The block steps take 4, 8 or 16 values at a time (the widest the processor
// has), each value through the same steps, so the result is the same on any processor and at any place
// in a block.
struct GainCurve
{
    static constexpr float silentDb = -200.0f;

    GainCurve (int mode, float thresholdDb, float ratio, float knee) noexcept;

    // The change outside the knee: positive lowers, negative raises.
    static float baseChangeDb (float levelInDb, int mode, float t, float r) noexcept;

    float changeDb (float levelInDb) const noexcept;

    int mode;
    float t, r;
    bool kneeOn, actsBelow = false;
    float slope = 0.0f, halfBand = 0.0f, kneeStart = 0.0f, inverseSpan = 0.0f, p0 = 0.0f, p2 = 0.0f;
};

namespace DetectorBlocks
{
// The widest number of values the processor takes at once: 16, 8 or 4 (1 without vectors).
int widestLanes() noexcept;

// The linear gain of each envelope value. Values the curve leaves alone (below edgeLevel, or above it
// for the modes that act below the threshold) keep gain 1. lanes 0 runs the widest; a test may ask for
// a narrower width (a wider one than the processor has runs at the widest).
void gainsOfEnvelopes (const GainCurve& curve, const float* envelopes, float* gains, int numSamples, float edgeLevel,
                       int lanes = 0) noexcept;

// The release coefficient 2^(exponent x rms / peak), the ratio within 0.004..4000, of each sample.
void releaseCoefficients (const float* rms, const float* peaks, float* coefficients, int numSamples, float exponent,
                          int lanes = 0) noexcept;
} // namespace DetectorBlocks
