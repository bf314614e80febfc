/*
 * Finds the complex roots of a real polynomial all at once, then polishes them one by one. Both
 * stages rely on evaluate for the value and the slope at a point. The iteration moves the roots in
 * place, so a later root in the same sweep already sees the new positions of the earlier ones.
 */
#include "dsp/filters/PolynomialRoots.h"

#include <algorithm>
#include <cmath>

namespace Dsp
{
namespace
{
// Horner's scheme for value and derivative together; dp must be updated first because it needs the
// old p. For x^2 - 1 at x = 2, p goes 1, 2, 3 and dp goes 0, 1, 4.
void evaluate (const long double* c, int degree, LongComplex x, LongComplex& p, LongComplex& dp) noexcept
{
    p = c[degree];
    dp = 0.0L;

    for (int i = degree; --i >= 0;)
    {
        dp = dp * x + p;
        p = p * x + c[i];
    }
}
} // namespace

void findPolynomialRoots (const long double* c, int degree, LongComplex* roots) noexcept
{
    if (degree < 1)
        return;

    if (degree == 1)
    {
        roots[0] = -c[0] / c[1];
        return;
    }

    // Start on a circle of the roots' geometric mean radius, off the real axis.
    const auto radius = std::pow (std::abs (c[0] / c[degree]), 1.0L / degree);
    const auto twoPi = 6.283185307179586476925286766559L;

    for (int i = 0; i < degree; ++i)
        roots[i] = std::polar (radius > 0.0L ? radius : 1.0L, twoPi * i / degree + 0.4L);

    for (int iteration = 0; iteration < 1000; ++iteration)
    {
        long double largestStep = 0.0L;

        for (int i = 0; i < degree; ++i)
        {
            LongComplex p, dp;
            evaluate (c, degree, roots[i], p, dp);

            // Already an exact root; going on could divide 0 by 0 at a repeated one.
            if (p == LongComplex (0.0L))
                continue;

            const auto ratio = p / dp;
            LongComplex sum (0.0L);

            for (int j = 0; j < degree; ++j)
                if (j != i)
                    sum += 1.0L / (roots[i] - roots[j]);

            // A Newton step corrected by the other estimates, whose sum pushes this one away from
            // roots they already approach.
            const auto step = ratio / (1.0L - ratio * sum);
            roots[i] -= step;
            largestStep = std::max (largestStep, std::abs (step) / std::max (1.0L, std::abs (roots[i])));
        }

        if (largestStep < 1.0e-18L)
            break;
    }

    for (int i = 0; i < degree; ++i)
    {
        // A step is kept only when it brings the polynomial closer to 0, so it never wanders off to a
        // neighbouring root.
        for (int step = 0; step < 4; ++step)
        {
            LongComplex p, dp;
            evaluate (c, degree, roots[i], p, dp);

            if (dp == LongComplex (0.0L))
                break;

            const auto candidate = roots[i] - p / dp;
            LongComplex q, dq;
            evaluate (c, degree, candidate, q, dq);

            // The negated comparison also stops on NaN, keeping the last good root.
            if (! (std::abs (q) < std::abs (p)))
                break;

            roots[i] = candidate;
        }
    }
}
} // namespace Dsp
