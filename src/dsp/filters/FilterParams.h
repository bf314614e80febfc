#pragma once

#include <array>
#include <cstddef>

namespace Dsp
{
// The identifier of each kind of design parameter. A design lists the ones it has; callers address them
// by identifier so that values carry over between designs of different families.
enum ParamID
{
    idSampleRate = 0,
    idFrequency = 1,
    idQ = 2,
    idBandwidth = 3, // octaves
    idBandwidthHz = 4,
    idGain = 5, // dB
    idSlope = 6,
    idOrder = 7,
    idRippleDb = 8,
    idStopDb = 9,
    idPole = 10,
    idZero = 11,
    idPoleRho = 12,
    idPoleTheta = 13,
    idZeroRho = 14,
    idZeroTheta = 15
};

// No design has more parameters than this.
constexpr int maxParameters = 8;

// What a parameter is: its identifier, labels, native range and default, and the mapping between a
// control value (0..1, what a slider holds) and the native value.
class ParamInfo
{
public:
    enum class Mapping
    {
        linear,
        exponential, // native = min * (max / min)^c
        wholeNumbers
    };

    // The parameter with that identifier; maxOrder is the top of an "Order" range.
    static ParamInfo forId (int id, int maxOrder = 1) noexcept;

    int getId() const noexcept { return id; }
    const char* getLabel() const noexcept { return label; }
    const char* getName() const noexcept { return name; }
    double getMin() const noexcept { return minValue; }
    double getMax() const noexcept { return maxValue; }
    double getDefaultValue() const noexcept { return defaultValue; }
    Mapping getMapping() const noexcept { return mapping; }

    double toNativeValue (double controlValue) const noexcept;
    double toControlValue (double nativeValue) const noexcept;
    double clamp (double nativeValue) const noexcept;

private:
    int id = -1;
    const char* label = "";
    const char* name = "";
    double minValue = 0.0, maxValue = 1.0, defaultValue = 0.0;
    Mapping mapping = Mapping::linear;
};

// A design's parameter values, by position in its parameter list.
struct Params
{
    std::array<double, maxParameters> value {};

    double& operator[] (int index) noexcept { return value[(std::size_t) index]; }
    double operator[] (int index) const noexcept { return value[(std::size_t) index]; }
};
} // namespace Dsp
