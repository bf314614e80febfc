#pragma once

#include "dsp/filters/Biquad.h"
#include "dsp/filters/FilterParams.h"

#include <complex>
#include <vector>

namespace Dsp
{
// A filter design that can be configured by parameter and run on blocks of audio. Owners hold it through
// a pointer and replace it whole when the design changes.
//
// Threads: process and reset belong to one thread at a time (the audio thread); setParam and its kin may
// be called from any thread and are picked up at the next block; response and getStages read only the
// parameter values, so the message thread may call them while the audio thread filters.
class Filter
{
public:
    virtual ~Filter() = default;

    virtual const char* getFamilyName() const noexcept = 0;
    virtual const char* getKindName() const noexcept = 0;

    virtual int getNumParams() const noexcept = 0;
    virtual ParamInfo getParamInfo (int index) const noexcept = 0;
    // The value the design is set to (a smoothed design may still be gliding towards it).
    virtual double getParam (int index) const noexcept = 0;
    // Stored as given; the caller keeps it inside the parameter's range. Out-of-range indices are ignored.
    virtual void setParam (int index, double nativeValue) noexcept = 0;

    // The index of the parameter with that identifier, searching from the last entry; -1 when absent.
    int findParamIndex (int id) const noexcept;
    // Sets the parameter with that identifier; nothing when the design has none.
    void setParamById (int id, double nativeValue) noexcept;

    Params getParams() const noexcept;
    virtual void setParams (const Params& params) noexcept = 0;

    // Every parameter takes its default, then each one whose identifier the other design has takes the
    // other's value, limited to this parameter's range.
    void copyParamsFrom (const Filter& other) noexcept;

    // Clears the filter state (not the parameters).
    virtual void reset() noexcept = 0;
    // Filters numSamples of each channel in place. Fewer channels than the design has are fine, extra
    // ones are left alone, and a null channel pointer is skipped.
    virtual void process (int numSamples, float* const* channels, int numChannels) noexcept = 0;
    virtual int getNumChannels() const noexcept = 0;

    // The complex response at a frequency divided by the sample rate (0..0.5), from the parameter values.
    virtual std::complex<double> response (double normalisedFrequency) const noexcept = 0;
    // The sections the parameter values make (for charts and checks; allocates).
    virtual std::vector<Biquad> getStages() const = 0;
};
} // namespace Dsp
