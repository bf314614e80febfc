#pragma once

#include "dsp/filters/Biquad.h"

namespace Dsp
{
// Second-order Butterworth sections at Q 1/sqrt 2 by the bilinear transform (the designs of JUCE's IIR
// low-pass and high-pass at their default quality), worked out in double precision.
Biquad butterworthLowPass (double sampleRate, double frequency) noexcept;
Biquad butterworthHighPass (double sampleRate, double frequency) noexcept;
// The low-pass plus the high-pass of the same frequency: the all-pass with their poles, whose numerator is
// their denominator reversed. Squared low-pass plus squared high-pass (a fourth-order Linkwitz-Riley pair)
// equals it, so a split into the two squared halves sums back to this all-pass.
Biquad butterworthAllPass (double sampleRate, double frequency) noexcept;

// One second-order section for two channels (transposed direct form II, single precision).
struct StereoSection
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1[2] = { 0.0f, 0.0f }, z2[2] = { 0.0f, 0.0f };

    void setCoefficients (const Biquad& design) noexcept;
    void reset() noexcept;
};

// Runs the sections in series over a block, sample by sample with both channels together (right may be
// null for one channel), which keeps several independent recursions in flight. Afterwards state values of
// magnitude below 1e-8 are set to 0, so silence decays to exact zeros.
void runCascade (StereoSection* const* sections, int numSections, float* left, float* right, int numSamples) noexcept;

// The same for sections that lie next to each other.
void runCascade (StereoSection* sections, int numSections, float* left, float* right, int numSamples) noexcept;

// A split of a stereo block into two paths of at most four sections each: the band path's output goes
// to bandLeft/bandRight, the rest path's replaces left/right. The same result as copying the block into
// the band and running both cascades, with both paths and both channels side by side.
void runSplit (StereoSection* bandPath, int bandLength, StereoSection* restPath, int restLength, float* bandLeft,
               float* bandRight, float* left, float* right, int numSamples) noexcept;
} // namespace Dsp
