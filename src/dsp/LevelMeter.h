#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// How a level meter follows its signal: each block's level is taken in with `take`, the held level
// keeps `keep` of itself, and a level below `floor` reads as silence.
struct MeterBallistics
{
    float keep = 0.95f, take = 0.05f, floor = 0.00001f;
};

// Audio thread: the RMS and peak meters of every channel of the source's first numSamples samples.
// The arrays grow to the source's channel count (reserve them in advance to stay allocation-free). A
// cleared source, or an empty block, falls back toward silence; a level that is not a number reads as
// silence, so a meter recovers from a blown-up channel.
void measureLevels (juce::Array<float>& rms, juce::Array<float>& peak, const juce::AudioBuffer<float>& source,
                    int numSamples, MeterBallistics rmsBallistics, MeterBallistics peakBallistics);
