#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

// Measurement helpers for the oscillator and resampler tests: windowed spectra, tone levels, zero crossings.
namespace rivetta::test
{
// 4-term Blackman-Harris window: side lobes near -92 dB.
inline std::vector<double> blackmanHarris (int n)
{
    std::vector<double> w ((size_t) n);
    const double twoPi = juce::MathConstants<double>::twoPi;
    for (int i = 0; i < n; ++i)
    {
        const double x = twoPi * i / (n - 1);
        w[(size_t) i] = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
    }
    return w;
}

// Peak amplitude of the component at hz in the first length samples, through the window.
inline double toneAmplitude (const float* signal, int length, double hz, double rate)
{
    const auto w = blackmanHarris (length);
    double re = 0.0, im = 0.0, sum = 0.0;
    const double omega = juce::MathConstants<double>::twoPi * hz / rate;
    for (int i = 0; i < length; ++i)
    {
        const double x = signal[i] * w[(size_t) i];
        re += x * std::cos (omega * i);
        im -= x * std::sin (omega * i);
        sum += w[(size_t) i];
    }
    return 2.0 * std::sqrt (re * re + im * im) / sum;
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-30));
}

// Magnitude spectrum (per bin, scaled to peak amplitude) of the first 2^order samples, through the window.
struct Spectrum
{
    std::vector<double> magnitude;
    double binHz = 0.0;

    double hzOf (size_t bin) const { return (double) bin * binHz; }
};

inline Spectrum spectrumOf (const float* signal, int order, double rate)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * n), 0.0f);
    const auto w = blackmanHarris (n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        data[(size_t) i] = (float) (signal[i] * w[(size_t) i]);
        sum += w[(size_t) i];
    }
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    Spectrum s;
    s.binHz = rate / n;
    s.magnitude.resize ((size_t) (n / 2));
    for (size_t i = 0; i < s.magnitude.size(); ++i)
        s.magnitude[i] = 2.0 * data[i] / sum;
    return s;
}

// Frequency from the rising zero crossings, interpolated between samples.
inline double zeroCrossingFrequency (const float* signal, int length, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < length; ++i)
    {
        if (signal[i - 1] < 0.0f && signal[i] >= 0.0f)
        {
            const double t = (i - 1) + signal[i - 1] / (double) (signal[i - 1] - signal[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

inline float peakOf (const float* signal, int length)
{
    float peak = 0.0f;
    for (int i = 0; i < length; ++i)
        peak = std::max (peak, std::abs (signal[i]));
    return peak;
}
} // namespace rivetta::test
