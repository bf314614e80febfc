#pragma once

#include "dsp/filters/Biquad.h"

#include <complex>

namespace Dsp
{
using Complex = std::complex<double>;

// One section of an analog prototype whose cutoff is 1 rad/s: a conjugate pair of poles (the one with a
// non-negative imaginary part stored) with a conjugate pair of zeros, or one real pole with one real zero.
// Zeros may lie at infinity.
struct AnalogSection
{
    Complex pole, zero;
    bool isReal = false;
    bool zeroAtInfinity = true;
};

// An analog prototype and the gain it has at s = 0 or at s = infinity; the digital designs are scaled to
// have exactly that gain at the matching frequency.
struct AnalogPrototype
{
    static constexpr int capacity = 26;

    AnalogSection sections[capacity];
    int numSections = 0;
    bool referenceAtInfinity = false;
    double referenceGain = 1.0;

    void addPair (Complex pole) noexcept;
    void addPair (Complex pole, Complex zero) noexcept;
    void addReal (double pole) noexcept;
    void addReal (double pole, double zero) noexcept;

    // Substitutes 1/s for s: a low-pass shape becomes a high-pass one.
    void invert() noexcept;
    // Multiplies the radius of every pole and every finite zero.
    void scale (double poleFactor, double zeroFactor) noexcept;
};

// The last prototype a design made and what it was made from: a cutoff glide redoes only the frequency
// transform. Each design keeps its own, used by one thread.
struct PrototypeCache
{
    bool valid = false;
    int family = -1, order = 0;
    bool shelf = false;
    double gainDb = 0.0, rippleDb = 0.0, stopDb = 0.0;
    AnalogPrototype prototype;
};

// The digital sections of a prototype by the bilinear transform, pre-warped so that the prototype's
// 1 rad/s lands exactly on the cutoff (or on the band edges). Frequencies are divided by the sample rate
// and lie inside (0, 0.5). out holds one section per prototype section (low and high pass) or two per
// conjugate pair and one per real pole (band pass and band stop); the count is returned.
int lowPassTransform (const AnalogPrototype& prototype, double cutoff, Biquad* out) noexcept;
int highPassTransform (const AnalogPrototype& prototype, double cutoff, Biquad* out) noexcept;
int bandPassTransform (const AnalogPrototype& prototype, double lowEdge, double highEdge, Biquad* out) noexcept;
int bandStopTransform (const AnalogPrototype& prototype, double lowEdge, double highEdge, Biquad* out) noexcept;

// The band edges around a centre at the given width in Hz (edges with f1 * f2 = centre^2 and
// f2 - f1 = width), divided by the sample rate and kept inside (0, 0.5).
void bandEdges (double centreHz, double widthHz, double sampleRate, double& lowEdge, double& highEdge) noexcept;
// A frequency in Hz divided by the sample rate, kept inside (0, 0.5).
double normalisedFrequency (double hz, double sampleRate) noexcept;
} // namespace Dsp
