#pragma once

#include "dsp/filters/AnalogPrototype.h"

// The analog prototypes of the design families, cutoff at 1 rad/s. The low-pass shapes hold 0 dB as their
// pass-band maximum; the low shelves have the gain at s = 0 and 0 dB at infinity.
namespace Dsp::Prototypes
{
// Maximally flat, -3.01 dB at 1 rad/s.
void butterworth (AnalogPrototype& prototype, int order) noexcept;
// Half the gain in dB at 1 rad/s, symmetric about it on a log-frequency axis.
void butterworthShelf (AnalogPrototype& prototype, int order, double gainDb) noexcept;

// Equiripple pass band, -rippleDb at 1 rad/s.
void chebyshevI (AnalogPrototype& prototype, int order, double rippleDb) noexcept;
// Equiripple within rippleDb across the shelf, half the gain in dB at 1 rad/s.
void chebyshevIShelf (AnalogPrototype& prototype, int order, double gainDb, double rippleDb) noexcept;

// Equiripple stop band, -stopDb at 1 rad/s (the stop-band edge).
void chebyshevII (AnalogPrototype& prototype, int order, double stopDb) noexcept;
// Equiripple across the 0 dB side, within stopDb below the step of the shelf; half the gain at 1 rad/s.
void chebyshevIIShelf (AnalogPrototype& prototype, int order, double gainDb, double stopDb) noexcept;

// Equiripple in both bands: -rippleDb at 1 rad/s (the pass-band edge), at least stopDb down in the
// stop band.
void elliptic (AnalogPrototype& prototype, int order, double rippleDb, double stopDb) noexcept;

// Maximally flat group delay, -3.01 dB at 1 rad/s; orders up to 25.
void bessel (AnalogPrototype& prototype, int order) noexcept;
void besselShelf (AnalogPrototype& prototype, int order, double gainDb) noexcept;
void prepareBesselTable();

// Papoulis' optimum L: monotonic, the steepest fall at 1 rad/s (-3.01 dB there); orders up to 25.
void legendre (AnalogPrototype& prototype, int order) noexcept;
void prepareLegendreTable();

// A shelf from an all-pole low pass: poles and zeros at the same angles, radii apart by the gain.
void shelfFromAllPole (AnalogPrototype& prototype, int order, double gainDb) noexcept;
} // namespace Dsp::Prototypes
