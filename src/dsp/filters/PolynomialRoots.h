#pragma once

#include <complex>

namespace Dsp
{
using LongComplex = std::complex<long double>;

// All roots of c[0] + c[1] x + ... + c[degree] x^degree (c[degree] != 0, degree <= 64), by the
// Aberth-Ehrlich iteration in long double, each polished by Newton steps on the polynomial.
void findPolynomialRoots (const long double* c, int degree, LongComplex* roots) noexcept;
} // namespace Dsp
