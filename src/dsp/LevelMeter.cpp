#include "dsp/LevelMeter.h"

#include "dsp/BlockLevels.h"

#include <cmath>

namespace
{
float safeLevel (float level) { return std::isnan (level) ? 0.0f : juce::jlimit (0.0f, 1.0f, level); }

float follow (float held, float level, MeterBallistics b)
{
    const auto entry = juce::jmax (held, level) * b.keep + level * b.take;
    return entry < b.floor ? 0.0f : entry;
}
} // namespace

void measureLevels (MeterLevels& rms, MeterLevels& peak, const juce::AudioBuffer<float>& source, int numSamples,
                    MeterBallistics rmsBallistics, MeterBallistics peakBallistics)
{
    const auto numChannels = juce::jmin (source.getNumChannels(), MeterLevels::capacity);
    const bool silent = numSamples < 1 || source.hasBeenCleared();

    // channels two at a time, each measured as it would be alone
    BlockLevels levels[2];

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto k = channel % 2;

        if (silent)
            levels[k] = {};
        else if (k == 0 && channel + 1 < numChannels)
            measureBlockLevels (source.getReadPointer (channel), source.getReadPointer (channel + 1), numSamples, levels[0], levels[1]);
        else if (k == 0)
            levels[0] = measureBlockLevels (source.getReadPointer (channel), numSamples);

        const auto r = silent ? 0.0f : (float) std::sqrt (levels[k].sumOfSquares / numSamples);
        rms.set (channel, follow (rms[channel], safeLevel (r), rmsBallistics));
        peak.set (channel, follow (peak[channel], safeLevel (levels[k].magnitude), peakBallistics));
    }
}

void followLevels (MeterLevels& rms, MeterLevels& peak, const BlockLevels* levels, int numChannels, int numSamples,
                   MeterBallistics rmsBallistics, MeterBallistics peakBallistics)
{
    const auto channels = juce::jmin (numChannels, MeterLevels::capacity);

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto& level = levels[channel];
        const auto r = numSamples < 1 ? 0.0f : (float) std::sqrt (level.sumOfSquares / numSamples);
        rms.set (channel, follow (rms[channel], safeLevel (numSamples < 1 ? 0.0f : r), rmsBallistics));
        peak.set (channel, follow (peak[channel], safeLevel (numSamples < 1 ? 0.0f : level.magnitude), peakBallistics));
    }
}
