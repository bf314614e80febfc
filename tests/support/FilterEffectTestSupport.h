#pragma once

#include "framework/EngineContext.h"
#include "framework/InternalPlugin.h"
#include "support/ChangeCounter.h"
#include "support/EffectConformance.h" // loadStateInto
#include "support/FakePlayHead.h"
#include "support/JuceTest.h"
#include "support/SignalAnalysis.h"

#include <cmath>
#include <vector>

// Steady-sine measurements through a filter effect's block run, as the filter effect tests take them:
// 0.2 s to settle, then 0.5 s measured, at an amplitude of 0.5 on both channels.
namespace rivetta::test
{
// Sets the shared device rate and block size, gives the effect a play head and prepares it.
inline void prepareEffect (InternalPlugin& effect, FakePlayHead& head, double rate, int block = 512)
{
    auto shared = EngineContext::getShared();
    shared->deviceSetup.set (rate, block);
    effect.setPlayHead (&head);
    effect.prepareToPlay (rate, block);
}

// Delivers the parameter reports the message thread has waiting, so the effect's handlers have run.
inline void deliverParameterChanges()
{
    pumpMessages (20);
}

// Runs `length` samples of a sine through processBlock in blocks; answers channel 0 of the output.
inline std::vector<float> runSine (InternalPlugin& effect, double hz, double rate, int length, int block = 512,
                                   juce::int64 startSample = 0)
{
    std::vector<float> out ((size_t) length);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += block)
    {
        const int n = juce::jmin (block, length - start);
        buffer.setSize (2, n, false, false, true);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) (startSample + start + i) / rate));

        effect.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.begin() + start);
    }

    return out;
}

// The gain in dB a sine at hz goes through with, measured after settling.
inline double sineGainDb (InternalPlugin& effect, double hz, double rate, int block = 512)
{
    const int settle = (int) (0.2 * rate), measure = (int) (0.5 * rate);
    const auto out = runSine (effect, hz, rate, settle + measure, block);
    return toDb (toneAmplitude (out.data() + settle, measure, hz, rate) / 0.5);
}

inline double rmsDb (const float* samples, int length)
{
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
        sum += (double) samples[i] * samples[i];
    return toDb (std::sqrt (sum / juce::jmax (1, length)));
}
} // namespace rivetta::test
