#pragma once

#include <complex>

namespace Dsp
{
// One second-order section, normalised so that a0 = 1:
// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). A first-order section has b2 = a2 = 0.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    std::complex<double> response (double normalisedFrequency) const noexcept
    {
        const auto w = 2.0 * 3.14159265358979323846 * normalisedFrequency;
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }
};

// The most sections any design uses: a band design of order 50.
constexpr int maxStages = 50;
} // namespace Dsp
