#pragma once

#include "dsp/filters/Filter.h"

#include <complex>
#include <vector>

namespace rivetta::test
{
// A filter whose response is one chosen magnitude at every frequency, and which remembers each
// normalised frequency it was asked for: charts are checked for where they evaluate their curves.
class RecordingFilter : public Dsp::Filter
{
public:
    explicit RecordingFilter (double magnitudeToAnswer = 1.0) : magnitude (magnitudeToAnswer) {}

    const char* getFamilyName() const noexcept override { return "Recording"; }
    const char* getKindName() const noexcept override { return "Flat"; }
    int getNumParams() const noexcept override { return 0; }
    Dsp::ParamInfo getParamInfo (int) const noexcept override { return {}; }
    double getParam (int) const noexcept override { return 0.0; }
    void setParam (int, double) noexcept override {}
    void setParams (const Dsp::Params&) noexcept override {}
    void reset() noexcept override {}
    void process (int, float* const*, int) noexcept override {}
    int getNumChannels() const noexcept override { return 2; }
    std::vector<Dsp::Biquad> getStages() const override { return {}; }

    std::complex<double> response (double normalisedFrequency) const noexcept override
    {
        asked.push_back (normalisedFrequency);
        return { magnitude, 0.0 };
    }

    double magnitude;
    mutable std::vector<double> asked;
};
} // namespace rivetta::test
