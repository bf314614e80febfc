#pragma once

#include "dsp/filters/Biquad.h"
#include "dsp/filters/DesignSpec.h"

// The single-section designs: the RBJ Audio EQ Cookbook biquads and the custom pole/zero sections.
namespace Dsp::DirectDesigns
{
struct RbjSettings
{
    double sampleRate = 44100.0, frequency = 2000.0, q = 1.0, bandwidth = 1.0, gainDb = -6.0, slope = 1.0;
};

Biquad rbj (Kind kind, const RbjSettings& settings) noexcept;
// H(z) = (1 - zero z^-1) / (1 - pole z^-1)
Biquad onePole (double pole, double zero) noexcept;
// H(z) = (1 - 2 rz cos(az) z^-1 + rz^2 z^-2) / (1 - 2 rp cos(ap) z^-1 + rp^2 z^-2)
Biquad twoPole (double poleRadius, double poleAngle, double zeroRadius, double zeroAngle) noexcept;
} // namespace Dsp::DirectDesigns
