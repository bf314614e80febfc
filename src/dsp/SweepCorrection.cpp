/*
 * Moves the queued edges of a source corrector into one corrector per channel. Each then measures
 * the jumps in its own channel before it finishes that channel's samples in place.
 */
#include "dsp/SweepCorrection.h"

SweepCorrection::SweepCorrection()
{
    taken.ensureStorageAllocated (256);
    copied.ensureStorageAllocated (256);
}

void SweepCorrection::setRateFactor (float factor) noexcept
{
    for (auto& corrector : correctors)
        corrector.setRateFactor (factor);
}

void SweepCorrection::apply (BlepCorrector& source, juce::AudioBuffer<float>& wet, int n)
{
    // With no samples to correct, the return comes before the queue is taken, so the source keeps
    // its edges.
    n = juce::jmin (n, wet.getNumSamples());
    if (n <= 0)
        return;

    source.takeCorrections (taken);
    copied.clearQuick();
    copied.addArray (taken);

    correctors[0].appendCorrections (taken);
    correctors[1].appendCorrections (copied);

    // The edges sit one sample later in the delayed signal than the LFO says.
    for (int c = 0; c < juce::jmin (2, wet.getNumChannels()); ++c)
    {
        correctors[c].measureJumps (wet.getReadPointer (c), n, 1.0f);
        correctors[c].finishBlock (wet.getWritePointer (c), n);
    }
}

void SweepCorrection::clear()
{
    for (auto& corrector : correctors)
        corrector.clearCorrections();
}
