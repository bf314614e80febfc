#include "dsp/filters/Prototypes.h"

#include <algorithm>
#include <cmath>

// Elliptic prototypes from Jacobi's elliptic functions, evaluated by descending Landen transformations
// (after Orfanidis' lecture notes on elliptic filter design). Each modulus travels with its complement, so
// moduli next to 1 keep their precision.
namespace Dsp::Prototypes
{
namespace
{
constexpr double pi = 3.14159265358979323846;

struct Landen
{
    double v[24];
    int count = 0;
};

// The descending moduli of k (complement kc), down to where they no longer matter.
Landen landen (double k, double kc) noexcept
{
    Landen l;

    while (k > 1.0e-18 && l.count < 24)
    {
        k = (k / (1.0 + kc)) * (k / (1.0 + kc));
        kc = 2.0 * std::sqrt (kc) / (1.0 + kc);
        l.v[l.count++] = k;
    }

    return l;
}

// The complete elliptic integral K.
double ellipticK (double k, double kc) noexcept
{
    const auto l = landen (k, kc);
    auto result = pi / 2.0;

    for (int n = 0; n < l.count; ++n)
        result *= 1.0 + l.v[n];

    return result;
}

// cd (u K, k) and sn (u K, k) for complex u.
Complex ascend (Complex w, const Landen& l) noexcept
{
    for (int n = l.count; --n >= 0;)
        w = (1.0 + l.v[n]) * w / (1.0 + l.v[n] * w * w);

    return w;
}

Complex cde (Complex u, double k, double kc) noexcept
{
    return ascend (std::cos (u * (pi / 2.0)), landen (k, kc));
}

Complex sne (Complex u, double k, double kc) noexcept
{
    return ascend (std::sin (u * (pi / 2.0)), landen (k, kc));
}

// The symmetric remainder of x by y, inside [-y/2, y/2].
double symmetricRemainder (double x, double y) noexcept
{
    auto z = std::fmod (x, y);

    if (std::abs (z) > y / 2.0)
        z -= y * (z > 0.0 ? 1.0 : -1.0);

    return z;
}

// u with cd (u K, k) = w, reduced to its fundamental rectangle.
Complex acde (Complex w, double k, double kc) noexcept
{
    const auto l = landen (k, kc);

    for (int n = 0; n < l.count; ++n)
    {
        const auto previous = n == 0 ? k : l.v[n - 1];
        w = w / (1.0 + std::sqrt (1.0 - w * w * (previous * previous))) * (2.0 / (1.0 + l.v[n]));
    }

    const auto u = (2.0 / pi) * std::acos (w);
    const auto ratio = ellipticK (kc, k) / ellipticK (k, kc);
    return { symmetricRemainder (u.real(), 4.0), symmetricRemainder (u.imag(), 2.0 * ratio) };
}

Complex asne (Complex w, double k, double kc) noexcept
{
    return 1.0 - acde (w, k, kc);
}
} // namespace

void elliptic (AnalogPrototype& prototype, int order, double rippleDb, double stopDb) noexcept
{
    prototype = AnalogPrototype();

    // The stop band must lie below the pass band's ripple; the discrimination is kept below 0.9.
    const auto ripple = std::clamp (rippleDb, 1.0e-6, 60.0);
    const auto ep = std::sqrt (std::pow (10.0, ripple / 10.0) - 1.0);
    auto es = std::sqrt (std::pow (10.0, std::clamp (stopDb, 0.01, 300.0) / 10.0) - 1.0);
    es = std::max (es, ep / 0.9);

    const auto k1 = ep / es;
    const auto k1c = std::sqrt ((1.0 - k1) * (1.0 + k1));
    const auto half = order / 2;

    // The degree equation gives the selectivity k (pass-band edge over stop-band edge) with its complement.
    auto kc = std::pow (k1c, order);

    for (int i = 1; i <= half; ++i)
    {
        const auto s = sne ((2.0 * i - 1.0) / order, k1c, k1).real();
        kc *= s * s * s * s;
    }

    const auto k = std::sqrt ((1.0 - kc) * (1.0 + kc));
    const auto v0 = (Complex (0.0, -1.0) * asne (Complex (0.0, 1.0 / ep), k1, k1c)).real() / order;

    for (int i = 1; i <= half; ++i)
    {
        const auto u = (2.0 * i - 1.0) / order;
        const auto zeta = cde (u, k, kc).real();
        const auto pole = Complex (0.0, 1.0) * cde (Complex (u, -v0), k, kc);
        prototype.addPair ({ -std::abs (pole.real()), std::abs (pole.imag()) }, { 0.0, 1.0 / (k * zeta) });
    }

    if (order % 2 == 1)
    {
        const auto pole = (Complex (0.0, 1.0) * sne (Complex (0.0, v0), k, kc)).real();
        prototype.addReal (-std::abs (pole));
    }

    prototype.referenceGain = order % 2 == 1 ? 1.0 : 1.0 / std::sqrt (1.0 + ep * ep);
}
} // namespace Dsp::Prototypes
