#pragma once

// The level of a block of samples, for meters and detectors that read it once per block: the sum of
// the squares and the largest magnitude, in one pass. Sums run in single precision over several
// lanes, good to a few parts in a million for the longest blocks. A non-number makes the sum one.
struct BlockLevels
{
    double sumOfSquares = 0.0;
    float magnitude = 0.0f;
};

BlockLevels measureBlockLevels (const float* samples, int numSamples) noexcept;

// Two channels in one pass, each with exactly the levels it has measured alone.
void measureBlockLevels (const float* first, const float* second, int numSamples, BlockLevels& firstLevels,
                         BlockLevels& secondLevels) noexcept;

// Both channels multiplied in place by their gains, then measured as the two-channel form above measures
// them, in one pass.
void scaleAndMeasureBlockLevels (float* first, float* second, float firstGain, float secondGain, int numSamples,
                                 BlockLevels& firstLevels, BlockLevels& secondLevels) noexcept;

// Both channels copied and measured as the two-channel form measures them, in one pass; false when a
// sample is not finite (the copy then holds it as it is).
bool copyAndMeasureBlockLevels (const float* first, const float* second, float* firstCopy, float* secondCopy,
                                int numSamples, BlockLevels& firstLevels, BlockLevels& secondLevels) noexcept;

// Each destination crossfaded with its source as crossfadeSamples does it (sourceGain is not 0), and the
// two sources measured as the two-channel form measures them, in one pass. A destination may not be its
// own source.
void crossfadeAndMeasureBlockLevels (float* firstDest, float* secondDest, float destGain, const float* first,
                                     const float* second, float sourceGain, int numSamples, BlockLevels& firstLevels,
                                     BlockLevels& secondLevels) noexcept;

// The root mean square of the samples (0 for no samples).
float blockRms (const float* samples, int numSamples) noexcept;
