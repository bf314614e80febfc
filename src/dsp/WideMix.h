#pragma once

// Sums and crossfades of blocks in eight lanes where the processor has AVX2, four elsewhere. Each sample
// is rounded as the scalar expression rounds it (no fused multiply-add), so the results are those of
// JUCE's vector operations.

// dest[i] += source[i]
void addSamples (float* dest, const float* source, int numSamples) noexcept;

// dest[i] = dest[i] * destGain + source[i] * sourceGain for the first sourceSamples samples, and
// dest[i] * destGain after them; a gain of 1 leaves its side unscaled and a destGain of 0 clears the
// destination first, as applyGain and addFrom do. sourceGain is not 0.
void crossfadeSamples (float* dest, float destGain, const float* source, float sourceGain, int sourceSamples,
                       int numSamples) noexcept;

// dest[i] *= gain, each sample rounded as the scalar product rounds it.
void scaleSamples (float* dest, float gain, int numSamples) noexcept;

// dest[i] *= start + (float) i * step, each gain and product rounded as the scalar expression rounds them.
void scaleSamplesWithRamp (float* dest, float start, float step, int numSamples) noexcept;
