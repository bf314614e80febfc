#pragma once

#include "framework/EngineContext.h"
#include "framework/InternalPlugin.h"
#include "support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace rivetta::test
{
// Runs a bar-synced effect block by block the way the engine does: before each block the shared play head
// is set to the transport's position at that block's first sample (tempo, meter, playing), so one bar at
// 120 bpm in 4/4 and 44.1 kHz is 88200 samples. The effect is prepared at the rate and block size given.
class BarSyncedRig
{
public:
    using Generator = std::function<float (int channel, juce::int64 sample)>;

    BarSyncedRig (InternalPlugin& effectToRun, double rateToUse, int blockToUse, double bpmToUse = 120.0, int numeratorToUse = 4)
        : effect (effectToRun), rate (rateToUse), block (blockToUse), bpm (bpmToUse), numerator (numeratorToUse)
    {
        shared->deviceSetup.set (rate, block);
        setTransport();
        effect.setPlayHead (&shared->playHead);
        effect.setPlayConfigDetails (2, 2, rate, block);
        effect.prepareToPlay (rate, block);
        buffer.setSize (2, block);
        midi.ensureSize (256);
    }

    double samplesPerBar() const { return 60.0 / bpm * numerator * rate; }

    // The shared play head at the current sample (a negative ppqOffset starts before the first bar).
    void setTransport()
    {
        FakePlayHead t (bpm, (double) position * bpm / 60.0 / rate + ppqOffset, true, numerator);
        shared->playHead.copyPositionFrom (&t);
    }

    // One block through processBlock (or process alone); answers the output.
    juce::AudioBuffer<float>& runBlock (const Generator& generate, bool frame = true)
    {
        setTransport();

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, generate ? generate (c, position + i) : 0.0f);

        midi.clear();

        if (frame)
            effect.processBlock (buffer, midi);
        else
            effect.process (buffer, midi);

        position += block;
        return buffer;
    }

    // Runs whole blocks until at least numSamples have passed; answers the output of both channels.
    std::vector<std::vector<float>> render (juce::int64 numSamples, const Generator& generate, const std::function<void()>& beforeBlock = {})
    {
        std::vector<std::vector<float>> out (2);

        for (juce::int64 done = 0; done < numSamples; done += block)
        {
            if (beforeBlock)
                beforeBlock();

            const auto& b = runBlock (generate);

            for (int c = 0; c < 2; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), b.getReadPointer (c), b.getReadPointer (c) + block);
        }

        return out;
    }

    InternalPlugin& effect;
    const double rate;
    const int block;
    double bpm;
    int numerator;
    double ppqOffset = 0.0;
    std::shared_ptr<EngineContext> shared = EngineContext::getShared();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::int64 position = 0;
};

inline float sineAt (double hz, double rate, juce::int64 sample, float amplitude = 0.5f)
{
    return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) sample / rate);
}

// The same noise on both channels, fixed by the sample index.
inline float noiseAt (juce::int64 sample)
{
    auto x = (juce::uint32) (sample * 2654435761u + 12345u);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return (float) (x & 0xffff) / 32768.0f - 1.0f;
}

inline double rmsOf (const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count && i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) juce::jmax ((size_t) 1, count));
}

// The lag (fractional, by a parabola through the peak) at which the signal best repeats itself.
inline double repeatPeriod (const std::vector<float>& x, size_t from, size_t window, int minLag, int maxLag)
{
    std::vector<double> r;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + window; ++i)
            sum += (double) x[i] * x[i + (size_t) lag];
        r.push_back (sum);
    }

    size_t best = 0;
    for (size_t i = 1; i < r.size(); ++i)
        if (r[i] > r[best])
            best = i;

    if (best == 0 || best + 1 >= r.size())
        return minLag + (double) best;

    const auto a = r[best - 1], b = r[best], c = r[best + 1];
    return minLag + (double) best + 0.5 * (a - c) / (a - 2.0 * b + c);
}
} // namespace rivetta::test
