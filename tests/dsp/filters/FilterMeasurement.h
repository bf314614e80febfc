#pragma once

#include "dsp/filters/Filter.h"
#include "support/SignalAnalysis.h"

#include <cmath>
#include <complex>
#include <vector>

// Steady-sine measurements through a design's process, as the filter tests take them.
namespace rivetta::test
{
inline std::vector<float> sineSignal (double hz, double rate, int length, double amplitude = 1.0)
{
    std::vector<float> s ((size_t) length);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return s;
}

// Runs the signal through every channel of the filter in blocks; answers channel 0.
inline std::vector<float> runThrough (Dsp::Filter& filter, const std::vector<float>& input, int blockSize = 512)
{
    const int channels = filter.getNumChannels();
    std::vector<std::vector<float>> data ((size_t) channels, input);
    std::vector<float*> pointers ((size_t) channels);

    for (int start = 0; start < (int) input.size(); start += blockSize)
    {
        const int n = std::min (blockSize, (int) input.size() - start);
        for (int c = 0; c < channels; ++c)
            pointers[(size_t) c] = data[(size_t) c].data() + start;
        filter.process (n, pointers.data(), channels);
    }

    return data[0];
}

// The level in dB of a unit sine at hz after the filter: 0.2 s to settle, then 0.5 s measured.
inline double sineGainDb (Dsp::Filter& filter, double hz, double rate)
{
    filter.reset();
    const int settle = (int) (0.2 * rate), measure = (int) (0.5 * rate);
    const auto out = runThrough (filter, sineSignal (hz, rate, settle + measure));
    return toDb (toneAmplitude (out.data() + settle, measure, hz, rate));
}

inline double responseDb (const Dsp::Filter& filter, double hz, double rate)
{
    return toDb (std::abs (filter.response (hz / rate)));
}

inline void setParams (Dsp::Filter& filter, std::initializer_list<std::pair<int, double>> values)
{
    for (const auto& v : values)
        filter.setParamById (v.first, v.second);
}
} // namespace rivetta::test
