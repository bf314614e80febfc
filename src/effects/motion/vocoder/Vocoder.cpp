#include "effects/motion/vocoder/Vocoder.h"

#include "effects/tone/EffectSkeleton.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float quietBin = 0.00001f;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// to [-pi, pi)
float wrapPhase (float phase) noexcept
{
    return phase - twoPi * std::floor (phase / twoPi + 0.5f);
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

    for (auto* v : { &inputFrame, &outputFrame, &olaCurrent, &binMagnitude, &binPhase, &previousPhase,
                     &binFrequency, &synthMagnitude, &synthFrequency, &synthPhase })
        v->assign (n, 0.0f);

    hopInput.assign ((size_t) hop, 0.0f);
    hopOutput.assign ((size_t) hop, 0.0f);
    binSpectrum.assign (n, {});
    synthSpectrum.assign (n, {});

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
    if (analysis.size != N)
        return;

    const auto* window = analysis.window.data();
    auto* work = analysis.workBuffer.data();

    // the newest two hops, zero-padded
    std::copy (inputFrame.begin() + R, inputFrame.begin() + L, inputFrame.begin());
    std::copy (hopInput.begin(), hopInput.end(), inputFrame.begin() + R);

    for (int k = 0; k < L; ++k)
        work[k] = inputFrame[(size_t) k] * window[2 * k];
    std::fill (work + L, work + 2 * N, 0.0f);

    analysis.engine.performRealOnlyForwardTransform (work, true);

    const auto expected = twoPi * (float) R / (float) N;
    const auto toBins = (float) N / (twoPi * (float) R);

    for (int k = 0; k < half; ++k)
    {
        const std::complex<float> x (work[2 * k], work[2 * k + 1]);
        binSpectrum[(size_t) k] = x;
        const auto m = std::sqrt (std::norm (x)); // std::abs takes the slower overflow-safe route

        if (m < quietBin)
        {
            binPhase[(size_t) k] = 0.0f;
            binFrequency[(size_t) k] = (float) k;
            previousPhase[(size_t) k] = 0.0f;
        }
        else
        {
            const auto phi = std::arg (x);
            const auto delta = wrapPhase (phi - previousPhase[(size_t) k] - (float) k * expected);
            binFrequency[(size_t) k] = (float) k + delta * toBins;
            binPhase[(size_t) k] = phi;
            previousPhase[(size_t) k] = phi;
        }

        binMagnitude[(size_t) k] = m;
    }

    std::fill (synthMagnitude.begin(), synthMagnitude.end(), 0.0f);
    std::fill (synthFrequency.begin(), synthFrequency.end(), 0.0f);

    for (int k = 0; k < half; ++k)
    {
        const auto j = (int) std::floor ((float) k * ratio + 0.5f);

        if (j >= N)
            break;

        synthMagnitude[(size_t) j] += binMagnitude[(size_t) k];

        if (synthMagnitude[(size_t) j] < quietBin)
            synthPhase[(size_t) j] = 0.0f;

        synthFrequency[(size_t) j] = binFrequency[(size_t) k] * ratio;
    }

    for (int j = 0; j < half; ++j)
    {
        auto theta = wrapPhase (synthPhase[(size_t) j] + synthFrequency[(size_t) j] * expected);

        if (synthMagnitude[(size_t) j] == 0.0f)
            theta = 0.0f;

        synthSpectrum[(size_t) j] = std::polar (synthMagnitude[(size_t) j], theta);
        synthPhase[(size_t) j] = theta;
        work[2 * j] = synthSpectrum[(size_t) j].real();
        work[2 * j + 1] = synthSpectrum[(size_t) j].imag();
    }

    // the Nyquist bin is not synthesised; the transform mirrors the rest
    work[2 * half] = 0.0f;
    work[2 * half + 1] = 0.0f;

    analysis.engine.performRealOnlyInverseTransform (work);

    for (int i = 0; i < N; ++i)
    {
        outputFrame[(size_t) i] = work[i] * window[i];
        olaCurrent[(size_t) i] += outputFrame[(size_t) i];
    }

    // the first hop of the overlap is complete: it is played next, and the overlap moves on
    std::copy (olaCurrent.begin(), olaCurrent.begin() + R, hopOutput.begin());
    std::copy (olaCurrent.begin() + R, olaCurrent.end(), olaCurrent.begin());
    std::fill (olaCurrent.end() - R, olaCurrent.end(), 0.0f);
}
