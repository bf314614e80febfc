#include "dsp/filters/PoleSet.h"
#include "dsp/filters/Prototypes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Dsp::Prototypes
{
namespace
{
constexpr int maxBesselOrder = 25;

double logGainAt (const PoleSet& set, double w) noexcept
{
    // log |H(jw)|^2 with H(0) = 1.
    double sum = 0.0;

    const auto add = [&] (Complex p) { sum += std::log (std::norm (p)) - std::log (std::norm (Complex (0.0, w) - p)); };

    for (int i = 0; i < set.numPairs; ++i)
    {
        add (set.pairs[i]);
        add (std::conj (set.pairs[i]));
    }

    if (set.hasReal)
        add (set.realPole);

    return sum;
}

struct BesselTable
{
    std::array<PoleSet, maxBesselOrder + 1> orders;

    BesselTable()
    {
        for (int n = 1; n <= maxBesselOrder; ++n)
        {
            // The reverse Bessel polynomial: c_k = (2n - k)! / (2^(n - k) k! (n - k)!), built down from c_n = 1.
            long double c[maxBesselOrder + 1];
            c[n] = 1.0L;

            for (int k = n; --k >= 0;)
                c[k] = c[k + 1] * (long double) (2 * n - k) * (long double) (k + 1) / (2.0L * (long double) (n - k));

            LongComplex roots[maxBesselOrder];
            findPolynomialRoots (c, n, roots);

            auto& set = orders[(size_t) n];

            // Never met for these orders; a set that failed to converge would fall back to Butterworth.
            if (! set.assign (roots, n))
            {
                AnalogPrototype fallback;
                butterworth (fallback, n);
                set.takeFrom (fallback);
                continue;
            }

            // Scale so that 1 rad/s lies at -3.01 dB (half the power).
            double lo = 1.0e-3, hi = 1.0e3;
            const auto half = std::log (0.5);

            for (int i = 0; i < 200; ++i)
            {
                const auto mid = std::sqrt (lo * hi);
                (logGainAt (set, mid) > half ? lo : hi) = mid;
            }

            const auto w3 = std::sqrt (lo * hi);

            for (int i = 0; i < set.numPairs; ++i)
                set.pairs[i] /= w3;

            set.realPole /= w3;
        }
    }
};

const BesselTable& besselTable()
{
    static const BesselTable table;
    return table;
}
} // namespace

void prepareBesselTable()
{
    besselTable();
}

void bessel (AnalogPrototype& prototype, int order) noexcept
{
    prototype = AnalogPrototype();
    besselTable().orders[(size_t) std::clamp (order, 1, maxBesselOrder)].addTo (prototype);
}

void besselShelf (AnalogPrototype& prototype, int order, double gainDb) noexcept
{
    bessel (prototype, order);
    shelfFromAllPole (prototype, std::clamp (order, 1, maxBesselOrder), gainDb);
}
} // namespace Dsp::Prototypes
