#pragma once

#include "dsp/filters/AnalogPrototype.h"
#include "dsp/filters/PolynomialRoots.h"

namespace Dsp
{
// The left-half-plane poles of an all-pole prototype of one order, as sections: conjugate pairs (the
// member with Im > 0) from the highest Q down, and the real pole of an odd order.
struct PoleSet
{
    static constexpr int capacity = 13;

    Complex pairs[capacity];
    int numPairs = 0;
    double realPole = -1.0;
    bool hasReal = false;

    // Sorts n poles into sections; false when they do not split into n / 2 pairs and n % 2 real poles in
    // the left half plane.
    bool assign (const LongComplex* poles, int n) noexcept;
    void addTo (AnalogPrototype& prototype) const noexcept;
    // The poles of an all-pole prototype.
    void takeFrom (const AnalogPrototype& prototype) noexcept;
};
} // namespace Dsp
