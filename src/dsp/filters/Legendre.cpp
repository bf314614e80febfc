#include "dsp/filters/PoleSet.h"
#include "dsp/filters/Prototypes.h"

#include <algorithm>
#include <array>
#include <cmath>

// Papoulis' optimum L filter: |H(jw)|^2 = 1 / (1 + L_N(w^2)) with L_N(0) = 0, L_N(1) = 1, monotonic,
// and the steepest slope at w = 1 a monotonic response allows. With x = 2 w^2 - 1,
//   odd N = 2k + 1:  L_N = integral from -1 to x of (sum_i a_i P_i(t))^2 dt,  a_i = (2i + 1) / (sqrt 2 (k + 1))
//   even N = 2k + 2: L_N = integral from -1 to x of (t + 1) (sum_i a_i P_i(t))^2 dt, where only the a_i with
//                    i of the parity of k are used, a_i = (2i + 1) / sqrt ((k + 1)(k + 2)).
namespace Dsp::Prototypes
{
namespace
{
constexpr int maxLegendreOrder = 25;
constexpr int maxDegree = maxLegendreOrder + 1;

using Poly = std::array<long double, maxDegree + 1>; // power-basis coefficients in x

Poly legendrePolynomial (int n)
{
    Poly previous {}, current {};
    previous[0] = 1.0L;

    if (n == 0)
        return previous;

    current[1] = 1.0L;

    for (int m = 1; m < n; ++m)
    {
        // (m + 1) P_{m+1} = (2m + 1) x P_m - m P_{m-1}
        Poly following {};

        for (int i = 0; i < maxDegree; ++i)
            following[(size_t) i + 1] += (2.0L * m + 1.0L) * current[(size_t) i] / (m + 1.0L);

        for (int i = 0; i <= maxDegree; ++i)
            following[(size_t) i] -= (long double) m * previous[(size_t) i] / (m + 1.0L);

        previous = current;
        current = following;
    }

    return current;
}

Poly multiply (const Poly& a, const Poly& b)
{
    Poly r {};

    for (int i = 0; i <= maxDegree; ++i)
        for (int j = 0; i + j <= maxDegree; ++j)
            r[(size_t) (i + j)] += a[(size_t) i] * b[(size_t) j];

    return r;
}

long double evaluate (const Poly& p, long double x)
{
    long double r = 0.0L;

    for (int i = maxDegree; i >= 0; --i)
        r = r * x + p[(size_t) i];

    return r;
}

// 1 + L_N (x), in x = 2 w^2 - 1.
Poly denominatorPolynomial (int n)
{
    const bool odd = n % 2 == 1;
    const int k = odd ? (n - 1) / 2 : (n - 2) / 2;

    Poly q {};

    for (int i = 0; i <= k; ++i)
    {
        if (! odd && (i % 2) != (k % 2))
            continue;

        const auto a = odd ? (2.0L * i + 1.0L) / (std::sqrt (2.0L) * (k + 1.0L))
                           : (2.0L * i + 1.0L) / std::sqrt ((k + 1.0L) * (k + 2.0L));
        const auto pi = legendrePolynomial (i);

        for (int j = 0; j <= maxDegree; ++j)
            q[(size_t) j] += a * pi[(size_t) j];
    }

    auto integrand = multiply (q, q);

    if (! odd)
    {
        Poly onePlusX {};
        onePlusX[0] = 1.0L;
        onePlusX[1] = 1.0L;
        integrand = multiply (integrand, onePlusX);
    }

    Poly l {};

    for (int i = 0; i < maxDegree; ++i)
        l[(size_t) i + 1] = integrand[(size_t) i] / (i + 1.0L);

    l[0] = 1.0L - evaluate (l, -1.0L);
    return l;
}

struct LegendreTable
{
    std::array<PoleSet, maxLegendreOrder + 1> orders;

    LegendreTable()
    {
        for (int n = 1; n <= maxLegendreOrder; ++n)
        {
            const auto poly = denominatorPolynomial (n);
            LongComplex xs[maxLegendreOrder], poles[maxLegendreOrder];
            findPolynomialRoots (poly.data(), n, xs);

            // w^2 = (x + 1) / 2 = -s^2: the left-half-plane root of s^2 = -(x + 1) / 2.
            for (int i = 0; i < n; ++i)
            {
                auto s = std::sqrt (-(xs[i] + 1.0L) / 2.0L);
                poles[i] = s.real() > 0.0L ? -s : s;
            }

            auto& set = orders[(size_t) n];

            // Never met for these orders; a set that failed to converge would fall back to Butterworth.
            if (! set.assign (poles, n))
            {
                AnalogPrototype fallback;
                butterworth (fallback, n);
                set.takeFrom (fallback);
            }
        }
    }
};

const LegendreTable& legendreTable()
{
    static const LegendreTable table;
    return table;
}
} // namespace

void prepareLegendreTable()
{
    legendreTable();
}

void legendre (AnalogPrototype& prototype, int order) noexcept
{
    prototype = AnalogPrototype();
    legendreTable().orders[(size_t) std::clamp (order, 1, maxLegendreOrder)].addTo (prototype);
}
} // namespace Dsp::Prototypes
