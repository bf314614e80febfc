/*
 * Computes single biquads in closed form, without an analog prototype: the RBJ equaliser kinds
 * from frequency, Q, bandwidth, gain or slope, and the custom sections from pole and zero
 * positions. Inputs are made finite and clamped before use, then turned into coefficients whose a0
 * is 1. The functions share no state and can be called in any order.
 */
#include "dsp/filters/DirectDesigns.h"
#include "dsp/filters/AnalogPrototype.h"

#include <algorithm>
#include <cmath>

namespace Dsp::DirectDesigns
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Divides through by a0, which the Biquad doesn't store, so a0 must not be 0.
Biquad normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    Biquad b;
    b.b0 = b0 / a0;
    b.b1 = b1 / a0;
    b.b2 = b2 / a0;
    b.a1 = a1 / a0;
    b.a2 = a2 / a0;
    return b;
}

// Needed ahead of std::clamp, which would let a NaN through.
double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

Biquad rbj (Kind kind, const RbjSettings& s) noexcept
{
    // The angle must lie strictly between 0 and pi, as sn is a divisor below.
    const auto w = 2.0 * pi * normalisedFrequency (s.frequency, s.sampleRate);
    const auto cs = std::cos (w), sn = std::sin (w);
    const auto q = std::max (1.0e-4, finiteOr (s.q, 1.0));
    const auto bandwidth = std::clamp (finiteOr (s.bandwidth, 1.0), 1.0e-4, 32.0);
    // only the shelves have a gain, only the band kinds a bandwidth: the rest never pay for them
    const auto usesGain = kind == Kind::bandShelf || kind == Kind::lowShelf || kind == Kind::highShelf;
    const auto usesBandwidth = kind == Kind::bandPass1 || kind == Kind::bandPass2 || kind == Kind::bandStop || kind == Kind::bandShelf;
    // The square root of the linear gain, hence 40 and not 20: +12 dB gives about 1.995, and a
    // band shelf reaches a * a, about 3.98, at its centre.
    const auto a = usesGain ? std::pow (10.0, std::clamp (finiteOr (s.gainDb, 0.0), -200.0, 200.0) / 40.0) : 1.0;

    // The cookbook's bandwidth form, with its correction of the bilinear transform's warping.
    const auto alphaQ = sn / (2.0 * q);
    // Near Nyquist w / sn grows without limit, so the argument is capped at 30 before sinh can
    // overflow. At low frequencies one octave gives sinh (0.347), about 0.354, which matches a Q
    // of 1.41.
    const auto alphaBw = usesBandwidth ? sn * std::sinh (std::min (30.0, std::log (2.0) / 2.0 * bandwidth * w / sn)) : 0.0;

    switch (kind)
    {
        case Kind::lowPass:
            return normalised ((1.0 - cs) / 2.0, 1.0 - cs, (1.0 - cs) / 2.0, 1.0 + alphaQ, -2.0 * cs, 1.0 - alphaQ);
        case Kind::highPass:
            return normalised ((1.0 + cs) / 2.0, -(1.0 + cs), (1.0 + cs) / 2.0, 1.0 + alphaQ, -2.0 * cs, 1.0 - alphaQ);
        case Kind::bandPass1:
            return normalised (sn / 2.0, 0.0, -sn / 2.0, 1.0 + alphaBw, -2.0 * cs, 1.0 - alphaBw);
        case Kind::bandPass2:
            return normalised (alphaBw, 0.0, -alphaBw, 1.0 + alphaBw, -2.0 * cs, 1.0 - alphaBw);
        case Kind::bandStop:
            return normalised (1.0, -2.0 * cs, 1.0, 1.0 + alphaBw, -2.0 * cs, 1.0 - alphaBw);
        // The numerator is the denominator reversed, so the magnitude is 1 at every frequency.
        case Kind::allPass:
            return normalised (1.0 - alphaQ, -2.0 * cs, 1.0 + alphaQ, 1.0 + alphaQ, -2.0 * cs, 1.0 - alphaQ);
        // The alpha terms cancel at 0 Hz and at Nyquist, which leaves unity gain there.
        case Kind::bandShelf:
            return normalised (1.0 + alphaBw * a, -2.0 * cs, 1.0 - alphaBw * a, 1.0 + alphaBw / a, -2.0 * cs, 1.0 - alphaBw / a);
        case Kind::lowShelf:
        case Kind::highShelf:
        {
            // Slopes past 1 overshoot; past the steepest the gain allows the root would fall below 0. The
            // resonance stops at a Q of 4.
            const auto slope = std::clamp (finiteOr (s.slope, 1.0), 1.0e-4, 1.0e4);
            // Slope 1 gives root 2 and so a Q of 0.707. The floor of 1/16 gives alpha = sn / 8,
            // which is the Q of 4.
            const auto root = std::max (1.0 / 16.0, (a + 1.0 / a) * (1.0 / slope - 1.0) + 2.0);
            const auto alpha = sn / 2.0 * std::sqrt (root);
            const auto k = 2.0 * std::sqrt (a) * alpha;

            if (kind == Kind::lowShelf)
                return normalised (a * ((a + 1.0) - (a - 1.0) * cs + k),
                                   2.0 * a * ((a - 1.0) - (a + 1.0) * cs),
                                   a * ((a + 1.0) - (a - 1.0) * cs - k),
                                   (a + 1.0) + (a - 1.0) * cs + k,
                                   -2.0 * ((a - 1.0) + (a + 1.0) * cs),
                                   (a + 1.0) + (a - 1.0) * cs - k);

            // The low shelf with the sign of cs flipped, so the full gain a * a lies at Nyquist
            // and unity at 0 Hz.
            return normalised (a * ((a + 1.0) + (a - 1.0) * cs + k),
                               -2.0 * a * ((a - 1.0) + (a + 1.0) * cs),
                               a * ((a + 1.0) + (a - 1.0) * cs - k),
                               (a + 1.0) - (a - 1.0) * cs + k,
                               2.0 * ((a - 1.0) - (a + 1.0) * cs),
                               (a + 1.0) - (a - 1.0) * cs - k);
        }
        // These kinds have no RBJ form and get a default Biquad.
        case Kind::bandPass:
        case Kind::onePole:
        case Kind::twoPole: break;
    }

    return {};
}

// The zero may sit on the unit circle, but the pole must stay inside it for the recursion to
// decay. A pole of 0.5 gives a1 = -0.5, so half of the last output is fed back.
Biquad onePole (double pole, double zero) noexcept
{
    Biquad b;
    b.b1 = -std::clamp (finiteOr (zero, 0.0), -1.0, 1.0);
    b.a1 = -std::clamp (finiteOr (pole, 0.0), -0.999, 0.999);
    return b;
}

// Each radius and angle (in radians) describes a conjugate pair. A pole radius of 0.5 at angle 0
// gives a1 = -1 and a2 = 0.25, a double pole at 0.5.
Biquad twoPole (double poleRadius, double poleAngle, double zeroRadius, double zeroAngle) noexcept
{
    const auto rp = std::clamp (finiteOr (poleRadius, 0.0), 0.0, 0.999);
    const auto rz = std::clamp (finiteOr (zeroRadius, 0.0), 0.0, 1.0);

    Biquad b;
    b.b1 = -2.0 * rz * std::cos (finiteOr (zeroAngle, 0.0));
    b.b2 = rz * rz;
    b.a1 = -2.0 * rp * std::cos (finiteOr (poleAngle, 0.0));
    b.a2 = rp * rp;
    return b;
}
} // namespace Dsp::DirectDesigns
