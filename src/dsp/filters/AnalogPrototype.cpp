/*
 * Turns analog prototypes into digital biquads. The add calls fill a list of sections, invert and
 * scale reshape it, and one of the four transforms then moves each pole and zero to the wanted
 * frequency, maps it into the z plane and packs the results into sections. Every transform ends in
 * normalise, because makeSection leaves b0 at 1 and the gain is arbitrary until then. Cutoffs and
 * edges are fractions of the sample rate, which normalisedFrequency and bandEdges derive from Hz.
 * The caller owns out and must give it room for the sections the chosen transform writes.
 */
#include "dsp/filters/AnalogPrototype.h"

#include <algorithm>
#include <cmath>

namespace Dsp
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double lowestFrequency = 1.0e-7, highestFrequency = 0.4999;

// Plain complex division: the operands here are always finite, so the library's careful version (which
// handles infinities) only costs time.
Complex divide (Complex a, Complex b) noexcept
{
    const auto d = b.real() * b.real() + b.imag() * b.imag();
    return { (a.real() * b.real() + a.imag() * b.imag()) / d, (a.imag() * b.real() - a.real() * b.imag()) / d };
}

// Maps s = 0 to z = 1 and the left half plane to the inside of the unit circle, so stable poles
// stay stable: s = -0.5 gives 0.5 / 1.5 = 1/3. An infinite s cannot be passed in; callers write
// its image, z = -1, themselves.
Complex bilinear (Complex s) noexcept
{
    return divide (1.0 + s, 1.0 - s);
}

Complex upper (Complex z) noexcept
{
    return z.imag() < 0.0 ? std::conj (z) : z;
}

// Extreme settings (an elliptic design of order 50, say) put poles within rounding of the unit circle;
// they are held this far inside it, which no usable design comes near.
constexpr double largestPoleRadius = 1.0 - 1.0e-9;

// Shortens the pole along its own radius, so its angle stays as designed. The test compares
// squares and needs the square root only when a pole has to move.
Complex inside (Complex p) noexcept
{
    const auto r2 = std::norm (p);
    return r2 > largestPoleRadius * largestPoleRadius ? p * (largestPoleRadius / std::sqrt (r2)) : p;
}

// Multiplies out (1 - p1 z^-1)(1 - p2 z^-1), and the same for the zeros. Only real parts are kept,
// so each pair must be conjugate or both real: poles 0.5 +- 0.5i give a1 = -1 and a2 = 0.5. A
// first-order section ignores p2 and z2.
Biquad makeSection (Complex p1, Complex p2, Complex z1, Complex z2, bool firstOrder) noexcept
{
    Biquad b;
    p1 = inside (p1);
    p2 = inside (p2);

    if (firstOrder)
    {
        b.b1 = -z1.real();
        b.a1 = -p1.real();
        return b;
    }

    b.b1 = -(z1 + z2).real();
    b.b2 = (z1 * z2).real();
    b.a1 = -(p1 + p2).real();
    b.a2 = (p1 * p2).real();
    return b;
}

double magnitudeAt (const Biquad& b, Complex z) noexcept
{
    const auto z1 = divide (1.0, z), z2 = z1 * z1;
    return std::sqrt (std::norm (b.b0 + b.b1 * z1 + b.b2 * z2) / std::norm (1.0 + b.a1 * z1 + b.a2 * z2));
}

// Scales every section to unit gain at the reference point, then the first to the prototype's gain.
void normalise (Biquad* out, int count, Complex reference, double gain) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const auto m = magnitudeAt (out[k], reference);

        // A section with a zero at the reference point, or a magnitude that is not finite, is left
        // unscaled instead of being divided by it.
        if (m > 1.0e-300 && std::isfinite (m))
        {
            out[k].b0 /= m;
            out[k].b1 /= m;
            out[k].b2 /= m;
        }
    }

    // The sections run in series, so their gains multiply and the prototype's gain may enter only
    // once.
    if (count > 0)
    {
        out[0].b0 *= gain;
        out[0].b1 *= gain;
        out[0].b2 *= gain;
    }
}

// The bilinear map takes s = j tan (w / 2) to the angle w, so scaling by this value puts 1 rad/s
// exactly on the cutoff. A quarter of the sample rate gives 1.
double warp (double normalised) noexcept
{
    return std::tan (pi * std::clamp (normalised, lowestFrequency, highestFrequency));
}

// The two roots of s^2 - r B s + w0^2 = 0 (band pass) for the prototype root r.
void bandPassRoots (Complex r, double w0, double width, Complex& a, Complex& b) noexcept
{
    // The roots multiply to w0^2. With r = -1 and w0 = width = 1 they are -0.5 +- 0.866i; a
    // strongly damped r gives two real roots instead.
    const auto rb = r * width;
    const auto root = std::sqrt (rb * rb - 4.0 * w0 * w0);
    a = 0.5 * (rb + root);
    b = 0.5 * (rb - root);
}

// The two roots of r s^2 - B s + r w0^2 = 0 (band stop); a root at 0 gives 0 and infinity.
void bandStopRoots (Complex r, double w0, double width, Complex& a, Complex& b, bool& bInfinite) noexcept
{
    bInfinite = false;

    if (std::abs (r) < 1.0e-300)
    {
        a = 0.0;
        // Only a placeholder: the flag tells the caller to use z = -1 for this root.
        b = 0.0;
        bInfinite = true;
        return;
    }

    const auto root = std::sqrt (width * width - 4.0 * r * r * w0 * w0);
    a = divide (width + root, 2.0 * r);
    b = divide (width - root, 2.0 * r);
}

// Two digital roots in descending order of their angle, each as the member with Im >= 0.
void ordered (Complex& a, Complex& b) noexcept
{
    a = upper (a);
    b = upper (b);

    // Both lie in the upper half plane: b is at the larger angle when it lies to the left of a.
    if (a.real() * b.imag() - a.imag() * b.real() > 0.0)
        std::swap (a, b);
}
} // namespace

//==============================================================================
void AnalogPrototype::addPair (Complex pole) noexcept
{
    // A full prototype ignores the call, so the write stays inside the array; the other three
    // overloads do the same.
    if (numSections < capacity)
        sections[numSections++] = { upper (pole), Complex(), false, true };
}

void AnalogPrototype::addPair (Complex pole, Complex zero) noexcept
{
    if (numSections < capacity)
        sections[numSections++] = { upper (pole), upper (zero), false, false };
}

void AnalogPrototype::addReal (double pole) noexcept
{
    if (numSections < capacity)
        sections[numSections++] = { Complex (pole), Complex(), true, true };
}

void AnalogPrototype::addReal (double pole, double zero) noexcept
{
    if (numSections < capacity)
        sections[numSections++] = { Complex (pole), Complex (zero), true, false };
}

void AnalogPrototype::invert() noexcept
{
    for (int i = 0; i < numSections; ++i)
    {
        auto& s = sections[i];
        // Inverting flips the sign of the imaginary part, so upper restores the stored half: -0.6
        // + 0.8i becomes -0.6 - 0.8i and is stored as -0.6 + 0.8i again. No pole may be 0.
        s.pole = upper (1.0 / s.pole);

        if (s.zeroAtInfinity)
        {
            s.zero = 0.0;
            s.zeroAtInfinity = false;
        }
        else if (std::abs (s.zero) == 0.0)
        {
            s.zeroAtInfinity = true;
        }
        else
        {
            s.zero = upper (1.0 / s.zero);
        }
    }

    // What was the gain at s = 0 is now the gain at infinity, so the reference point moves while
    // referenceGain stays.
    referenceAtInfinity = ! referenceAtInfinity;
}

// Factors must be positive, or the roots would leave the half plane they are stored in. Zeros at
// infinity are held as 0 and are not affected.
void AnalogPrototype::scale (double poleFactor, double zeroFactor) noexcept
{
    for (int i = 0; i < numSections; ++i)
    {
        sections[i].pole *= poleFactor;
        sections[i].zero *= zeroFactor;
    }
}

//==============================================================================
double normalisedFrequency (double hz, double sampleRate) noexcept
{
    const auto f = hz / sampleRate;
    // A sample rate of 0 gives infinity or NaN, and clamp would let NaN through, so a mid-range
    // frequency is returned.
    return std::isfinite (f) ? std::clamp (f, lowestFrequency, highestFrequency) : 0.25;
}

void bandEdges (double centreHz, double widthHz, double sampleRate, double& lowEdge, double& highEdge) noexcept
{
    const auto centre = normalisedFrequency (centreHz, sampleRate);
    auto width = widthHz / sampleRate;
    width = std::isfinite (width) ? std::clamp (width, lowestFrequency, 1.0) : 0.01;

    // Solves low (low + width) = centre^2. Centre 0.1 and width 0.15 give 0.5 (0.25 - 0.15) =
    // 0.05, so the edges are 0.05 and 0.2 and their product is 0.01.
    lowEdge = 0.5 * (std::sqrt (width * width + 4.0 * centre * centre) - width);
    highEdge = lowEdge + width;

    if (highEdge > highestFrequency)
    {
        highEdge = highestFrequency;
        lowEdge = std::min (lowEdge, centre * centre / highEdge);
    }

    // Holds the low edge just under the high one, so the width the band transforms compute from
    // the two does not collapse to 0.
    lowEdge = std::clamp (lowEdge, lowestFrequency, highEdge * 0.999999);
}

int lowPassTransform (const AnalogPrototype& prototype, double cutoff, Biquad* out) noexcept
{
    const auto k = warp (cutoff);

    for (int i = 0; i < prototype.numSections; ++i)
    {
        const auto& s = prototype.sections[i];
        const auto p = bilinear (k * s.pole);
        const auto z = s.zeroAtInfinity ? Complex (-1.0) : bilinear (k * s.zero);
        out[i] = makeSection (p, std::conj (p), z, std::conj (z), s.isReal);
    }

    // s = 0 lies at z = 1 and infinity at z = -1. A single pole at -1 with cutoff 0.25 gives 1 +
    // z^-1, whose gain of 2 at z = 1 is divided out to b0 = b1 = 0.5.
    normalise (out, prototype.numSections, prototype.referenceAtInfinity ? -1.0 : 1.0, prototype.referenceGain);
    return prototype.numSections;
}

int highPassTransform (const AnalogPrototype& prototype, double cutoff, Biquad* out) noexcept
{
    const auto k = warp (cutoff);

    for (int i = 0; i < prototype.numSections; ++i)
    {
        const auto& s = prototype.sections[i];
        // High pass substitutes k / s, so a root r moves to k / r. A zero at infinity therefore
        // lands on z = 1 and one at 0 on z = -1, both handled below without dividing by zero.
        const auto p = bilinear (divide (k, s.pole));
        Complex z;

        if (s.zeroAtInfinity)
            z = 1.0;
        else if (std::abs (s.zero) == 0.0)
            z = -1.0;
        else
            z = bilinear (divide (k, s.zero));

        out[i] = makeSection (p, std::conj (p), z, std::conj (z), s.isReal);
    }

    // The reference points are swapped compared with the low pass, since k / s exchanges 0 and
    // infinity.
    normalise (out, prototype.numSections, prototype.referenceAtInfinity ? 1.0 : -1.0, prototype.referenceGain);
    return prototype.numSections;
}

int bandPassTransform (const AnalogPrototype& prototype, double lowEdge, double highEdge, Biquad* out) noexcept
{
    const auto w1 = warp (lowEdge), w2 = warp (highEdge);
    const auto w0 = std::sqrt (w1 * w2), width = w2 - w1;
    int count = 0;

    for (int i = 0; i < prototype.numSections; ++i)
    {
        const auto& s = prototype.sections[i];
        // A prototype zero at infinity splits into one at s = 0 and one at infinity, which are z =
        // 1 and z = -1.
        Complex pa, pb, za (1.0), zb (-1.0);
        bandPassRoots (s.pole, w0, width, pa, pb);
        pa = bilinear (pa);
        pb = bilinear (pb);

        if (! s.zeroAtInfinity)
        {
            bandPassRoots (s.zero, w0, width, za, zb);
            za = bilinear (za);
            zb = bilinear (zb);
        }

        if (s.isReal)
        {
            out[count++] = makeSection (pa, pb, za, zb, false);
            continue;
        }

        // For a complex root the two results are not each other's conjugates, so each makes a
        // section with its own conjugate. Sorting poles and zeros alike by angle puts neighbours
        // in the same section.
        ordered (pa, pb);

        if (s.zeroAtInfinity)
        {
            out[count++] = makeSection (pa, std::conj (pa), 1.0, -1.0, false);
            out[count++] = makeSection (pb, std::conj (pb), 1.0, -1.0, false);
        }
        else
        {
            ordered (za, zb);
            out[count++] = makeSection (pa, std::conj (pa), za, std::conj (za), false);
            out[count++] = makeSection (pb, std::conj (pb), zb, std::conj (zb), false);
        }
    }

    const auto centre = std::polar (1.0, 2.0 * std::atan (w0));
    // The prototype's s = 0 sits at the band centre w0, which is the angle 2 atan (w0); its
    // infinity sits at z = 1.
    normalise (out, count, prototype.referenceAtInfinity ? Complex (1.0) : centre, prototype.referenceGain);
    return count;
}

int bandStopTransform (const AnalogPrototype& prototype, double lowEdge, double highEdge, Biquad* out) noexcept
{
    const auto w1 = warp (lowEdge), w2 = warp (highEdge);
    const auto w0 = std::sqrt (w1 * w2), width = w2 - w1;
    const auto notch = std::polar (1.0, 2.0 * std::atan (w0));
    int count = 0;

    for (int i = 0; i < prototype.numSections; ++i)
    {
        const auto& s = prototype.sections[i];
        // Prototype zeros at infinity land on +-j w0, the centre of the stopped band, which is the
        // notch point on the unit circle.
        Complex pa, pb, za = notch, zb = std::conj (notch);
        bool infinite = false;
        bandStopRoots (s.pole, w0, width, pa, pb, infinite);
        pa = bilinear (pa);
        pb = infinite ? Complex (-1.0) : bilinear (pb);

        if (! s.zeroAtInfinity)
        {
            bandStopRoots (s.zero, w0, width, za, zb, infinite);
            za = bilinear (za);
            zb = infinite ? Complex (-1.0) : bilinear (zb);
        }

        if (s.isReal)
        {
            out[count++] = makeSection (pa, pb, za, zb, false);
            continue;
        }

        ordered (pa, pb);

        if (s.zeroAtInfinity)
        {
            out[count++] = makeSection (pa, std::conj (pa), notch, std::conj (notch), false);
            out[count++] = makeSection (pb, std::conj (pb), notch, std::conj (notch), false);
        }
        else
        {
            ordered (za, zb);
            out[count++] = makeSection (pa, std::conj (pa), za, std::conj (za), false);
            out[count++] = makeSection (pb, std::conj (pb), zb, std::conj (zb), false);
        }
    }

    // The reverse of the band pass: s = 0 maps to z = 1 and infinity to the notch.
    normalise (out, count, prototype.referenceAtInfinity ? notch : Complex (1.0), prototype.referenceGain);
    return count;
}
} // namespace Dsp
