#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Cubic soft clip, the last safety stage of several effects: y = 1.5 (x - x^3 / 3) inside
// -1..1 and +-1 beyond, continuous and odd. Not-a-number stays not-a-number. In place.
void softClipCubic (float* samples, int count) noexcept;

// softClipCubic over channel 0 and then channel 1 (those present), each over the sample count.
void softClipStereo (juce::AudioBuffer<float>& buffer) noexcept;

// s -> tanh (gain s) on count samples, vectorised; within about two parts in ten million of std::tanh,
// NaN stays NaN. In place.
void tanhInPlace (float* samples, int count, float gain) noexcept;

// Hyperbolic-tangent saturation on every channel: s -> tanh (a s) / tanh (a), a = 2^(drive / 6),
// so an input of 1 always stays 1.
void tanhDriveBuffer (juce::AudioBuffer<float>& buffer, float driveDb) noexcept;
