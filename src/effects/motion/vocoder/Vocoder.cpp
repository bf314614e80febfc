#include "effects/motion/vocoder/Vocoder.h"

#include "effects/tone/EffectSkeleton.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float quietBin = 0.00001f;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// std::floor's value, without the library call where a truncation gives it: the argument here is never
// -0, so a whole-number result is the truncation or one below it
float floorOf (float x) noexcept
{
    if (! (std::abs (x) < 8388608.0f))
        return std::floor (x);

    const auto t = (float) (int) x;
    return t > x ? t - 1.0f : t;
}

// to [-pi, pi)
float wrapPhase (float phase) noexcept
{
    return phase - twoPi * floorOf (phase / twoPi + 0.5f);
}
} // namespace

Vocoder::Vocoder() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    effectId = id;
    enabledParam.setValueInUnits (1.0f);

    EffectSkeleton::wrapParam (*this, mixParam);
    EffectSkeleton::declareParam (*this,
                                  EffectSkeleton::ParamRow ("Pitch Shift")
                                      .units ("semis")
                                      .range (-24.0f, 24.0f)
                                      .initial (0.0f)
                                      .defaultNormalised (0.5f));

    finishConstruction();
}

Vocoder::~Vocoder()
{
    stopThreads();
}

void Vocoder::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    if (newPlayHead == nullptr)
        return;

    InternalPlugin::setPlayHead (newPlayHead);
    analysisFft.setPlayHead (newPlayHead);
}

void Vocoder::prepare (double sampleRate, int blockSize)
{
    setPlayConfigDetails (2, 2, sampleRate, blockSize);

    analysisFft.prepareToPlay (sampleRate, blockSize);
    analysisFft.setFFTSize (blockSize);
    analysisFft.adoptNewSize();

    fftSize = analysisFft.getFFTSize();
    hop = fftSize / 4;
    hopFill = 0;

    const auto n = (size_t) fftSize;

    for (auto* v : { &inputFrame, &olaCurrent, &binMagnitude, &previousPhase, &binFrequency, &synthMagnitude,
                     &synthFrequency, &synthPhase, &frameRe, &frameIm, &spectrumRe, &spectrumIm })
        v->assign (n, 0.0f);

    binTarget.assign (n, 0);
    mappedRatio = 0.0f;
    hopInput.assign ((size_t) hop, 0.0f);
    hopOutput.assign ((size_t) hop, 0.0f);
    fft.prepare (juce::roundToInt (std::log2 ((double) juce::jmax (2, fftSize))));

    setLatencySamples (2 * hop);
}

void Vocoder::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();

    if (n <= 0 || buffer.getNumChannels() == 0 || hop <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    auto* shift = getParam (pitchShiftIndex);
    const auto semitones = shift != nullptr ? shift->getValueInUnits() : 0.0f;
    const auto ratio = std::exp2 (semitones / 12.0f);

    auto* samples = buffer.getWritePointer (0);
    int pos = 0;

    // Each input sample swaps places with the output sample of the same place in the hop before last.
    while (pos < n)
    {
        const auto take = juce::jmin (n - pos, hop - hopFill);

        for (int j = 0; j < take; ++j)
        {
            const auto x = samples[pos + j];
            // a non-number would stay in the phases and the overlap for good
            hopInput[(size_t) (hopFill + j)] = std::isfinite (x) ? x : 0.0f;
            samples[pos + j] = hopOutput[(size_t) (hopFill + j)];
        }

        hopFill += take;
        pos += take;

        if (hopFill == hop)
        {
            runHop (ratio);
            hopFill = 0;
        }
    }

    for (int c = 1; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, buffer, 0, 0, n);
}

void Vocoder::runHop (float ratio) noexcept
{
    auto& analysis = analysisFft.getAudioThreadAnalysis();
    const auto N = fftSize, R = hop, L = 2 * hop, half = fftSize / 2;

    // a size set on the analyser since prepare does not reach this frame
    if (analysis.size != N || fft.getSize() != N)
        return;

    const auto* window = analysis.window.data();
    auto* re = frameRe.data();
    auto* im = frameIm.data();
    auto* specRe = spectrumRe.data();
    auto* specIm = spectrumIm.data();

    // the newest two hops, zero-padded; the imaginary parts stay zero from prepare
    std::copy (inputFrame.begin() + R, inputFrame.begin() + L, inputFrame.begin());
    std::copy (hopInput.begin(), hopInput.end(), inputFrame.begin() + R);

    for (int k = 0; k < L; ++k)
        re[k] = inputFrame[(size_t) k] * window[2 * k];
    std::fill (re + L, re + N, 0.0f);

    fft.perform (re, im, specRe, specIm, false);

    const auto expected = twoPi * (float) R / (float) N;
    const auto toBins = (float) N / (twoPi * (float) R);

    for (int k = 0; k < half; ++k)
    {
        const std::complex<float> x (specRe[k], specIm[k]);
        const auto m = std::sqrt (std::norm (x)); // std::abs takes the slower overflow-safe route

        if (m < quietBin)
        {
            binFrequency[(size_t) k] = (float) k;
            previousPhase[(size_t) k] = 0.0f;
        }
        else
        {
            const auto phi = std::arg (x);
            const auto delta = wrapPhase (phi - previousPhase[(size_t) k] - (float) k * expected);
            binFrequency[(size_t) k] = (float) k + delta * toBins;
            previousPhase[(size_t) k] = phi;
        }

        binMagnitude[(size_t) k] = m;
    }

    // only the bins below Nyquist are synthesised, so only they gather
    std::fill (synthMagnitude.begin(), synthMagnitude.begin() + half, 0.0f);
    std::fill (synthFrequency.begin(), synthFrequency.begin() + half, 0.0f);

    // which bin each bin moves to, worked out again only when the ratio changes
    if (ratio != mappedRatio)
    {
        mappedRatio = ratio;

        for (int k = 0; k < half; ++k)
            binTarget[(size_t) k] = (int) std::floor ((float) k * ratio + 0.5f);
    }

    for (int k = 0; k < half; ++k)
    {
        const auto j = binTarget[(size_t) k];

        if (j >= half)
            break;

        synthMagnitude[(size_t) j] += binMagnitude[(size_t) k];

        if (synthMagnitude[(size_t) j] < quietBin)
            synthPhase[(size_t) j] = 0.0f;

        synthFrequency[(size_t) j] = binFrequency[(size_t) k] * ratio;
    }

    for (int j = 0; j < half; ++j)
    {
        const auto magnitude = synthMagnitude[(size_t) j];

        // an empty bin takes phase 0 and contributes exactly zero
        if (magnitude == 0.0f)
        {
            synthPhase[(size_t) j] = 0.0f;
            specRe[j] = 0.0f;
            specIm[j] = 0.0f;
            continue;
        }

        const auto theta = wrapPhase (synthPhase[(size_t) j] + synthFrequency[(size_t) j] * expected);
        const auto bin = std::polar (magnitude, theta);
        synthPhase[(size_t) j] = theta;
        specRe[j] = bin.real();
        specIm[j] = bin.imag();
    }

    // The Nyquist bin is not synthesised; the upper half mirrors the lower, conjugated, as the real-only
    // inverse of the engine makes it (its Nyquist bin included, which keeps the sign of its zero).
    specRe[half] = 0.0f;
    specIm[half] = -0.0f;

    for (int i = half + 1; i < N; ++i)
    {
        specRe[i] = specRe[N - i];
        specIm[i] = -specIm[N - i];
    }

    fft.perform (specRe, specIm, re, im, true);

    for (int i = 0; i < N; ++i)
        olaCurrent[(size_t) i] += re[i] * window[i];

    // the first hop of the overlap is complete: it is played next, and the overlap moves on
    std::copy (olaCurrent.begin(), olaCurrent.begin() + R, hopOutput.begin());
    std::copy (olaCurrent.begin() + R, olaCurrent.end(), olaCurrent.begin());
    std::fill (olaCurrent.end() - R, olaCurrent.end(), 0.0f);

    // the inverse left imaginary parts in the frame; the next forward transform takes zeros
    std::fill (im, im + N, 0.0f);
}
