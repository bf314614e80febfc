#pragma once

#include "dsp/BlepCorrector.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The step correction of a swept delay line: the edges an LFO queued for its owner (correction mode 1)
// go to one corrector per channel, are re-sized by the jumps they caused in the delayed signal and are
// added to it, so a square or saw sweep does not click.
class SweepCorrection
{
public:
    SweepCorrection();

    // Bandwidth of the corrections, kept in 0.001..1.
    void setRateFactor (float factor) noexcept;
    float getRateFactor() const noexcept { return correctors[0].getRateFactor(); }

    // Takes the source's queued edges and corrects the first n samples of wet's first two channels.
    void apply (BlepCorrector& source, juce::AudioBuffer<float>& wet, int n);

    // Drops every pending correction and the remembered samples.
    void clear();

    BlepCorrector correctors[2];

private:
    juce::Array<BlepEvent> taken, copied;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepCorrection)
};
