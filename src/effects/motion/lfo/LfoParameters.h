#pragma once

#include "effects/motion/lfo/WaveGenProcessor.h"

#include <optional>

// How the modulation effects expose their LFO's parameters in their own lists: under their own names,
// sharing the LFO's values, with the ranges each effect gives them.
namespace LfoParameters
{
// A tempo-synced "Freq": its Hz range (and optionally a normalised value in it) is set first, then the
// tempo range in measures, the beat quantisation (which switches it to "meas") and the initial value.
struct FrequencyRows
{
    float hzStart = 0.1f, hzEnd = 10.0f;
    std::optional<float> normalisedHz;
    float beatStart = 1.0f / 64.0f, beatEnd = 2.0f;
    std::optional<float> beatCentre;
    int beatType = 5;
    float initialMeasures = 0.25f;
};

// An entry named and shown as `name` over the source's value.
MidiParam* wrapAs (ObjectWithParamArray& owner, const juce::String& name, MidiParam& source);

MidiParam* wrapFrequency (ObjectWithParamArray& owner, WaveGenProcessor& lfo, const FrequencyRows& rows);
} // namespace LfoParameters
