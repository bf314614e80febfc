#pragma once

#include <vector>

// A complex FFT of a power-of-two size on split real and imaginary arrays that gives, value for value,
// what juce::dsp::FFT's own engine gives: the same radix-4 and radix-2 decimation in time, the same
// twiddles and every product and sum rounded in the same order, run stage by stage with four lanes at
// a time where a stage is wide enough. The inverse is scaled by 1 / size, as the engine's is. Sizes
// are set in prepare (which allocates); perform does not allocate.
class SplitFft
{
public:
    // 1 << order points, order 1..16.
    void prepare (int order);
    int getSize() const noexcept { return size; }

    // in and out are separate arrays of getSize() values each.
    void perform (const float* inRe, const float* inIm, float* outRe, float* outIm, bool inverse) const noexcept;

private:
    struct Stage
    {
        int radix = 0, length = 0, stride = 0;
        // per direction: the twiddles its butterflies take, in the order they take them
        std::vector<float> twiddles[2];
    };

    int size = 0;
    std::vector<int> leafOrder; // output position -> input index of the first pass
    std::vector<Stage> stages;  // deepest first
};
