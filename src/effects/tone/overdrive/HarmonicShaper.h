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

    // Restarts the interpolation; process never allocates.
    void prepare (int maxBlockSize);

    // Replaces the block (at most two channels are shaped) with its shaped version, in place. A block that
    // comes out not finite is cleared and the history with it.
    void process (juce::AudioBuffer<float>& block);

    // Clears the interpolators and the filter, as after a non-finite input.
    void reset();

    // Oversampled samples per channel the last block used.
    int getOversampledLength() const noexcept { return oversampledLength; }

private:
    static constexpr int maxFactor = 2 * maxOrder;
    static constexpr int numPoints = 5;

    // The upsampler, low-pass and decimation are linear, and the decimation keeps one oversampled sample
    // in 2k: so each input sample moves the filter's two-value state on by a whole group of 2k oversampled
    // samples at once (state' = groupStep state + groupInput history), and the kept sample is read
    // straight from the state and the interpolator's history. The dropped samples are never worked out.
    struct Tap
    {
        std::array<double, 2> fromState {};
        std::array<double, numPoints> fromHistory {};
    };

    template <int k>
    void processOrder (juce::AudioBuffer<float>& block, int channels, int n) noexcept;
    void resetInterpolators() noexcept;
    void settleStates (int channels) noexcept;

    // The interpolation is JUCE's 5-point Lagrange interpolator at the fixed ratios 1 / 2k and 2k: upwards
    // every input sample gives 2k outputs at the offsets j / 2k, whose weights do not change; downwards
    // every output is the oversampled sample two behind the last one taken, the one at offset 2k - 3 of
    // its input sample's group (right after a reset, offset 2k - 2 of the group before).
    std::array<std::array<double, numPoints>, maxChannels> upHistory {};
    bool downsamplerFresh = true;
    int oversampledLength = 0, oversampledChannels = 0;

    // The low-pass in transposed direct form II, over one group: state' = groupStep state + groupInput h.
    std::array<std::array<double, 2>, 2> groupStep {};
    std::array<std::array<double, numPoints>, 2> groupInput {};
    Tap steadyTap, freshTap;
    std::array<std::array<double, 2>, maxChannels> filterStates {};
    int order = 0;
    // setOrder and process never meet half way; process re-enters it for the filter.
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicShaper)
};
