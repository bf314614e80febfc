/*
 * Sorts the roots found for an all-pole filter into conjugate pairs and at most one real pole, and
 * copies such a set to and from an AnalogPrototype.
 */
#include "dsp/filters/PoleSet.h"

#include <algorithm>
#include <cmath>

namespace Dsp
{
// A false result can leave the set half filled, so the caller has to refill it, as takeFrom does
// after resetting the counts.
bool PoleSet::assign (const LongComplex* poles, int n) noexcept
{
    numPairs = 0;
    hasReal = false;
    int reals = 0;

    for (int i = 0; i < n; ++i)
    {
        const Complex p ((double) poles[i].real(), (double) poles[i].imag());

        // Written as a negation so that NaN is refused along with zero and positive real parts.
        if (! (p.real() < 0.0))
            return false;

        if (std::abs (p.imag()) <= 1.0e-9 * std::abs (p))
        {
            realPole = p.real();
            hasReal = true;
            ++reals;
        }
        else if (p.imag() > 0.0)
        {
            if (numPairs == capacity)
                return false;

            pairs[numPairs++] = p;
        }
    }

    // Poles below the real axis were skipped, so the counts are compared instead: order 5 needs 2
    // pairs and 1 real pole.
    if (numPairs != n / 2 || reals != n % 2)
        return false;

    std::sort (pairs, pairs + numPairs, [] (Complex a, Complex b) { return a.imag() / -a.real() > b.imag() / -b.real(); });
    return true;
}

void PoleSet::addTo (AnalogPrototype& prototype) const noexcept
{
    for (int i = 0; i < numPairs; ++i)
        prototype.addPair (pairs[i]);

    if (hasReal)
        prototype.addReal (realPole);
}

void PoleSet::takeFrom (const AnalogPrototype& prototype) noexcept
{
    numPairs = 0;
    hasReal = false;

    for (int i = 0; i < prototype.numSections; ++i)
    {
        const auto& s = prototype.sections[i];

        if (s.isReal)
        {
            realPole = s.pole.real();
            hasReal = true;
        }
        else if (numPairs < capacity)
        {
            pairs[numPairs++] = s.pole;
        }
    }
}
} // namespace Dsp
