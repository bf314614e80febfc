#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Where inside its bar a play-head position lies, 0 <= phase < 1. A bar counts as many quarter
// notes as the time signature's numerator, limited to 2..20; a position without a time signature
// counts 4. Empty positions, a tempo of 0 and negative ppq positions (count-in) give 0.
// No side effects; safe on the audio thread.
double getBarPhase (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;
