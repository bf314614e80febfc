#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// Level conversions that every stage shares.

// The gain of a level in decibels; -100 dB and below (and NaN) are silence.
template <typename FloatType>
inline FloatType decibelsToGain (FloatType decibels) noexcept
{
    return juce::Decibels::decibelsToGain (decibels, FloatType (-100));
}

// The gain of a launch velocity (0..1): its fifth root spread over 80 dB. Negative or NaN is silence.
inline float velocityToGain (float velocity) noexcept
{
    if (! (velocity >= 0.0f))
        return 0.0f;

    const auto v = juce::jlimit (0.0f, 1.0f, std::pow (velocity, 0.2f));
    return decibelsToGain (80.0f * v - 80.0f);
}
