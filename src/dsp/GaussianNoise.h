#pragma once

#include <juce_core/juce_core.h>

// n values of standard normal noise (Box-Muller pairs, cosine value first) from a generator
// seeded anew with the current milliseconds modulo 1000. n <= 0 gives an empty array.
juce::Array<float> makeGaussianNoise (int n);

// The same values written into a caller's array, for the audio thread: allocates nothing.
void fillGaussianNoise (float* destination, int n) noexcept;

// The same from a given seed (the others use the current milliseconds modulo 1000).
void fillGaussianNoise (float* destination, int n, juce::int64 seed) noexcept;
