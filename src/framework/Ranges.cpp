/*
 * Converts between normalised 0..1 values and hertz, in pairs that the header's ranges use as
 * their two directions, and supplies the switch snap and the identifier filter.
 */
#include "framework/Ranges.h"

namespace
{
constexpr float melAt20Hz = 31.748415f;
constexpr float melSpan = 3785.165f;
} // namespace

float buttonSnap (float value) { return value >= 0.5f ? 1.0f : 0.0f; }

float hzToMel (float hz) { return 2595.0f * std::log10 (1.0f + hz / 700.0f); }

float melToHz (float mel) { return 700.0f * (std::pow (10.0f, mel / 2595.0f) - 1.0f); }

float convertSpectrumFullRange (float normalised)
{
    const auto x = juce::jlimit (0.0f, 1.0f, normalised);
    // p runs from 10 to 10000, so c runs from 0.001 to 1: input 0 gives 0.001 * 19980 + 20 = 39.98
    // Hz, input 1 gives 20000 Hz.
    const auto p = std::pow (10.0f, 3.0f * x + 1.0f);
    const auto c = juce::jlimit (0.0f, 1.0f, 2.0f * p / 20000.0f);
    return c * 19980.0f + 20.0f;
}

float convertSpectrumNormalized (float hz)
{
    const auto a = juce::jlimit (0.0f, 1.0f, (hz - 20.0f) / 19980.0f);
    // The logarithm needs a positive argument. Values between 20 and 39.98 Hz give a negative b,
    // which is clamped to 0.
    if (a <= 0.0f)
        return 0.0f;
    const auto b = (std::log10 (a * 20000.0f * 0.5f) - 1.0f) / 3.0f;
    return juce::jlimit (0.0f, 1.0f, b);
}

float convertSpectrumFullRange_Mel (float normalised) { return melToHz (normalised * melSpan + melAt20Hz); }

float convertSpectrumNormalized_Mel (float hz) { return (hzToMel (hz) - melAt20Hz) / melSpan; }

juce::String makeIdentifierText (const juce::String& text)
{
    return text.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}
