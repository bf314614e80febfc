/*
 * Holds the table of design parameters and converts their values between a control position and
 * native units. forId fills a ParamInfo with range, default and mapping, and the other methods
 * work from those fields alone. toNativeValue and toControlValue undo each other except for
 * rounding, and neither limits its input; clamp does that, on native values.
 */
#include "dsp/filters/FilterParams.h"

#include <algorithm>
#include <cmath>

namespace Dsp
{
// An unknown id gives an object whose id is -1 and whose other fields keep the class defaults, a
// linear 0 to 1 range.
ParamInfo ParamInfo::forId (int id, int maxOrder) noexcept
{
    ParamInfo p;
    p.id = id;

    const auto set = [&p] (const char* label, const char* name, double lo, double hi, double def, Mapping m) {
        p.label = label;
        p.name = name;
        p.minValue = lo;
        p.maxValue = hi;
        p.defaultValue = def;
        p.mapping = m;
    };

    constexpr double pi = 3.14159265358979323846;

    switch (id)
    {
        case idSampleRate: set ("Fs", "Sample Rate", 1000.0, 1000000.0, 44100.0, Mapping::linear); break;
        case idFrequency: set ("Fc", "Frequency", 10.0, 22040.0, 2000.0, Mapping::exponential); break;
        case idQ: set ("Q", "Resonance", 1.0 / 16.0, 16.0, 1.0, Mapping::exponential); break;
        case idBandwidth: set ("BW", "Bandwidth (octaves)", 1.0 / 16.0, 16.0, 1.0, Mapping::exponential); break;
        case idBandwidthHz: set ("BW", "Bandwidth (Hz)", 10.0, 22040.0, 1720.0, Mapping::exponential); break;
        case idGain: set ("Gain", "Gain", -24.0, 24.0, -6.0, Mapping::linear); break;
        case idSlope: set ("Slope", "Slope", 0.25, 4.0, 1.0, Mapping::exponential); break;
        // The inner max keeps the range from turning upside down, and the min keeps the default
        // inside it: a maxOrder of 50 gives 1 to 50 with default 2, a maxOrder of 1 gives 1 to 1
        // with default 1.
        case idOrder: set ("Order", "Order", 1.0, (double) std::max (1, maxOrder), std::min (2.0, (double) std::max (1, maxOrder)), Mapping::wholeNumbers); break;
        case idRippleDb: set ("Ripple", "Pass Band Ripple", 0.001, 12.0, 0.01, Mapping::linear); break;
        case idStopDb: set ("Stop", "Stop Band Attenuation", 3.0, 60.0, 48.0, Mapping::linear); break;
        case idPole: set ("Pole", "Pole", -0.999, 0.999, 0.5, Mapping::linear); break;
        case idZero: set ("Zero", "Zero", -1.0, 1.0, 0.0, Mapping::linear); break;
        case idPoleRho: set ("Pole R", "Pole Radius", 0.0, 0.999, 0.5, Mapping::linear); break;
        case idPoleTheta: set ("Pole A", "Pole Angle", 0.0, pi, pi / 4.0, Mapping::linear); break;
        case idZeroRho: set ("Zero R", "Zero Radius", 0.0, 1.0, 0.0, Mapping::linear); break;
        case idZeroTheta: set ("Zero A", "Zero Angle", 0.0, pi, 0.0, Mapping::linear); break;
        default: p.id = -1; break;
    }

    return p;
}

double ParamInfo::toNativeValue (double c) const noexcept
{
    switch (mapping)
    {
        // Equal control steps multiply by equal ratios, so Q at 0.5 is 1/16 * 256^0.5 = 1. The
        // minimum must be above 0.
        case Mapping::exponential: return minValue * std::pow (maxValue / minValue, c);
        // For orders 1 to 50, a control value of 0.5 gives 25.5, which rounds to 26.
        case Mapping::wholeNumbers: return std::round (minValue + c * (maxValue - minValue));
        case Mapping::linear: break;
    }

    return minValue + c * (maxValue - minValue);
}

double ParamInfo::toControlValue (double v) const noexcept
{
    // An order range of 1 to 1 would otherwise divide by zero.
    if (maxValue <= minValue)
        return 0.0;

    if (mapping == Mapping::exponential)
        return v > 0.0 ? std::log (v / minValue) / std::log (maxValue / minValue) : 0.0;

    return (v - minValue) / (maxValue - minValue);
}

double ParamInfo::clamp (double v) const noexcept
{
    // Without this test the comparisons below would turn NaN into minValue instead of the default.
    if (std::isnan (v))
        return defaultValue;

    v = std::min (maxValue, std::max (minValue, v));
    return mapping == Mapping::wholeNumbers ? std::round (v) : v;
}
} // namespace Dsp
