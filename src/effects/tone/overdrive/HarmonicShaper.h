#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Adds one harmonic to a stereo block: the block is upsampled 2k times, low-passed at its own Nyquist
// frequency, passed through the Chebyshev polynomial T_k without its lowest-order term and downsampled
// again, so a full-scale sine cos t comes out as cos kt plus that term (1 for k = 2, 3 cos t for 3,
// -1 for 4, -5 cos t for 5). The polynomials are not bounded: inputs beyond 1 grow with the k-th power.
// Blocks hold at most two channels. A block of another length restarts the interpolation.
class HarmonicShaper
{
public:
    static constexpr int minOrder = 2, maxOrder = 5;
    static constexpr int maxChannels = 2;

    HarmonicShaper() = default;

    // The order k (2 to 5) is also the oversampling multiplier; designs the low-pass and clears its state.
    // Any other value leaves blocks unchanged.
    void setOrder (int k);
    int getOrder() const noexcept { return order; }

    // Reserves the oversampled buffer for blocks up to this length, so process then never allocates.
    void prepare (int maxBlockSize);

    // Replaces the block (at most two channels are shaped) with its shaped version, in place. A block that
    // comes out not finite is cleared and the history with it.
    void process (juce::AudioBuffer<float>& block);

    // Clears the interpolators and the filter, as after a non-finite input.
    void reset();

    // Oversampled samples per channel the last block used.
    int getOversampledLength() const noexcept { return oversampled.getNumSamples(); }

private:
    static constexpr int maxFactor = 2 * maxOrder;
    static constexpr int numPoints = 5;

    // The low-pass runs as the same filter with its denominator multiplied by D(-z): each output then
    // depends on the outputs two and four back, so consecutive samples (and the two channels) overlap.
    struct FilterState
    {
        double x1 = 0.0, x2 = 0.0, f1 = 0.0, f2 = 0.0, y1 = 0.0, y2 = 0.0, y3 = 0.0, y4 = 0.0;
    };

    template <int k>
    void processOrder (juce::AudioBuffer<float>& block, int channels, int n) noexcept;
    void lowPass (int channels, int length) noexcept;
    void resetInterpolators() noexcept;

    // The interpolation is JUCE's 5-point Lagrange interpolator at the fixed ratios 1 / 2k and 2k, worked
    // out ahead: upwards every input sample gives 2k outputs at the offsets j / 2k, whose weights do not
    // change; downwards every output is the oversampled sample two behind the last one taken, so the
    // decimation only picks samples (the first block after a reset takes one sample fewer ahead of each).
    juce::AudioBuffer<float> oversampled;
    std::array<std::array<float, maxFactor>, numPoints> upWeights {};
    std::array<std::array<float, numPoints>, maxChannels> upHistory {};
    bool downsamplerFresh = true;

    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double p2 = 0.0, p4 = 0.0; // a1^2 - 2 a2 and -a2^2
    std::array<FilterState, maxChannels> filterStates {};
    int order = 0;
    // setOrder and process never meet half way; process re-enters it per channel.
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicShaper)
};
