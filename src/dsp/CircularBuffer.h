#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class OutputRingBuffer;

// Block moves into and out of a stereo buffer addressed as a ring, split where the block crosses
// the ring's end, with a linear gain ramp across the whole block so gain changes never click.
// Stateless and allocation-free: callers own the ring and its positions. A position outside the
// ring or a block longer than the ring leaves everything untouched.
namespace CircularBuffer
{
// A position wrapped into a ring of the given length by a true modulo, so that positions before the
// start count back from its end; 0 for an empty ring.
int wrapPosition (juce::int64 position, int length) noexcept;
// The same for a fractional position, rounded down first, so that a position just short of a whole sample
// counts from the sample before; a position that is not a number gives 0.
int wrapFractionalPosition (double position, int length) noexcept;

// Copies the block into the ring from the write position, replacing what was there.
void writeWithGainRamp (juce::AudioBuffer<float>& ring,
                        int writePosition,
                        const juce::AudioBuffer<float>& block,
                        float startGain,
                        float endGain) noexcept;

// Adds the block into the ring from the position, on top of what the ring holds there (feedback).
void addWithGainRamp (juce::AudioBuffer<float>& ring,
                      int position,
                      const juce::AudioBuffer<float>& block,
                      float startGain,
                      float endGain) noexcept;

// Adds the ring's content from the read position on top of what the destination holds.
void readWithGainRamp (juce::AudioBuffer<float>& destination,
                       const juce::AudioBuffer<float>& ring,
                       int readPosition,
                       float startGain,
                       float endGain) noexcept;

// Replaces the destination by the ring's content from the read position.
void readReplacingWithGainRamp (juce::AudioBuffer<float>& destination,
                                const juce::AudioBuffer<float>& ring,
                                int readPosition,
                                float startGain,
                                float endGain) noexcept;

// Writes at most one segment of the source, read from start + step onward with linear
// interpolation and fading linearly in dB from startGain down to -100 dB, into the output ring
// at its read position + offset. Ring samples are replaced, not added to. Nothing happens when
// start is at or below 0 or at or beyond the source's length. Returns the last value written.
float writeFadingResampledCopy (OutputRingBuffer& ring,
                                double start,
                                const juce::AudioBuffer<float>& source,
                                float startGain,
                                float step,
                                int offset) noexcept;

// The constant-gain rule of the ramps: equal within the smallest normal float or float epsilon.
bool gainsAreEqual (float a, float b) noexcept;
} // namespace CircularBuffer
