#include "dsp/filters/Prototypes.h"

#include <algorithm>
#include <cmath>

namespace Dsp::Prototypes
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Pole k (1-based) of a Chebyshev type I low pass with ripple factor eps: the ones up to order / 2
// have a positive imaginary part, the middle one of an odd order is real.
Complex chebyshevPole (int order, int k, double eps) noexcept
{
    const auto mu = std::asinh (1.0 / eps) / order;
    const auto theta = (2 * k - 1) * pi / (2.0 * order);
    return { -std::sinh (mu) * std::sin (theta), std::cosh (mu) * std::cos (theta) };
}

double rippleFactor (double db) noexcept
{
    return std::sqrt (std::pow (10.0, db / 10.0) - 1.0);
}
} // namespace

void chebyshevI (AnalogPrototype& prototype, int order, double rippleDb) noexcept
{
    prototype = AnalogPrototype();
    const auto eps = rippleFactor (std::clamp (rippleDb, 1.0e-6, 60.0));

    for (int k = 1; k <= order / 2; ++k)
        prototype.addPair (chebyshevPole (order, k, eps));

    if (order % 2 == 1)
        prototype.addReal (chebyshevPole (order, (order + 1) / 2, eps).real());

    // The pass band peaks at 0 dB; an even order starts at the bottom of its ripple.
    prototype.referenceGain = order % 2 == 1 ? 1.0 : 1.0 / std::sqrt (1.0 + eps * eps);
}

void chebyshevIShelf (AnalogPrototype& prototype, int order, double gainDb, double rippleDb) noexcept
{
    if (! (std::abs (gainDb) > 1.0e-9))
    {
        butterworthShelf (prototype, order, 0.0);
        return;
    }

    // |H|^2 = (g^2 + e^2 T^2 (b w)) / (1 + e^2 T^2 (b w)): g^2 across the shelf with the ripple towards
    // 0 dB, 1 at infinity, g at w = 1. The ripple is kept below half the step.
    const auto g = std::pow (10.0, gainDb / 20.0);
    const auto ripple = std::clamp (rippleDb, 1.0e-6, 0.5 * std::abs (gainDb));
    const auto p = std::pow (10.0, ripple / 10.0);
    const auto e2 = g < 1.0 ? g * g * (p - 1.0) / (1.0 - g * g * p) : g * g * (p - 1.0) / (g * g - p);
    const auto eps = std::sqrt (e2);
    const auto beta = std::cosh (std::acosh (std::max (1.0, std::sqrt (g) / eps)) / order);

    prototype = AnalogPrototype();

    for (int k = 1; k <= order / 2; ++k)
        prototype.addPair (chebyshevPole (order, k, eps) / beta, chebyshevPole (order, k, eps / g) / beta);

    if (order % 2 == 1)
    {
        const auto middle = (order + 1) / 2;
        prototype.addReal (chebyshevPole (order, middle, eps).real() / beta,
                           chebyshevPole (order, middle, eps / g).real() / beta);
    }

    prototype.referenceAtInfinity = true;
    prototype.referenceGain = 1.0;
}

void chebyshevII (AnalogPrototype& prototype, int order, double stopDb) noexcept
{
    prototype = AnalogPrototype();
    const auto eps = 1.0 / rippleFactor (std::clamp (stopDb, 0.01, 300.0));

    for (int k = 1; k <= order / 2; ++k)
    {
        const auto theta = (2 * k - 1) * pi / (2.0 * order);
        prototype.addPair (1.0 / chebyshevPole (order, k, eps), { 0.0, 1.0 / std::cos (theta) });
    }

    if (order % 2 == 1)
        prototype.addReal (1.0 / chebyshevPole (order, (order + 1) / 2, eps).real());
}

void chebyshevIIShelf (AnalogPrototype& prototype, int order, double gainDb, double stopDb) noexcept
{
    if (! (std::abs (gainDb) > 1.0e-9))
    {
        butterworthShelf (prototype, order, 0.0);
        return;
    }

    // The mirror of a type I shelf of the opposite gain, raised by the gain: its ripple moves to the
    // 0 dB side, where |H|^2 strays from 1 by at most the step times 10^(-stop / 10).
    const auto g = std::pow (10.0, gainDb / 20.0);
    const auto delta = std::pow (10.0, -std::clamp (stopDb, 0.01, 300.0) / 10.0);
    const auto p = g < 1.0 ? 1.0 / (1.0 - (1.0 - g * g) * delta) : 1.0 + (g * g - 1.0) * delta;

    chebyshevIShelf (prototype, order, -gainDb, 10.0 * std::log10 (p));
    prototype.invert();
    prototype.referenceGain = g;
}
} // namespace Dsp::Prototypes
