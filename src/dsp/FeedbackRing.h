#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The feedback path of the swept delays: the wet signal goes into a stereo ring with a gain ramp from the
// previous block's gain and comes back, added to the input, one ring length later. The ring grows
// (keeping its content) but never shrinks until prepare. Below -300 dB the loop is cut to exact zeros,
// so a silent input ends in silence rather than in an endless decay.
class FeedbackRing
{
public:
    static constexpr float silenceFloor = 1.0e-15f;

    // Two cleared channels of the length; the position and the previous gain are kept.
    void prepare (int length);
    void growTo (int length);
    int getLength() const noexcept { return ring.getNumSamples(); }

    // Adds what was written one ring length ago into the block.
    void addInto (juce::AudioBuffer<float>& block) const noexcept;
    // Writes the wet block at gain (ramped from the last one) and moves on by its length.
    void writeFrom (const juce::AudioBuffer<float>& wet, double gain) noexcept;
    void clear() noexcept { ring.clear(); }

private:
    juce::AudioBuffer<float> ring { 2, 512 };
    double previousGain = 0.0;
    int position = 0;
};
