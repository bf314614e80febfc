#pragma once

#include "dsp/filters/AnalogPrototype.h"
#include "dsp/filters/DesignSpec.h"
#include "dsp/filters/Filter.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Dsp
{
// How each section keeps its state. Direct form I holds inputs and outputs and takes coefficient changes
// without a jump in its state; direct form II holds half as much.
enum class StateForm
{
    directFormI,
    directFormII
};

struct DirectFormI
{
    static constexpr StateForm form = StateForm::directFormI;
};

struct DirectFormII
{
    static constexpr StateForm form = StateForm::directFormII;
};

// What every design of the kit shares: the parameter values (atomic, so any thread may set them and the
// message thread may ask for the response), the section states, and the filtering of blocks through a
// cascade of sections in double precision. Storage is sized at construction; nothing allocates later.
class DesignedFilter : public Filter
{
public:
    DesignedFilter (DesignSpec spec, int numChannels, StateForm form);

    const char* getFamilyName() const noexcept override { return Dsp::getFamilyName (spec.family); }
    const char* getKindName() const noexcept override { return Dsp::getKindName (spec.kind); }
    const DesignSpec& getSpec() const noexcept { return spec; }

    int getNumParams() const noexcept override { return layout.count; }
    ParamInfo getParamInfo (int index) const noexcept override;
    double getParam (int index) const noexcept override;
    void setParam (int index, double nativeValue) noexcept override;
    void setParams (const Params& params) noexcept override;

    void reset() noexcept override;
    int getNumChannels() const noexcept override { return numChannels; }

    std::complex<double> response (double normalisedFrequency) const noexcept override;
    std::vector<Biquad> getStages() const override;

protected:
    // On the audio thread: true (and the values) when a parameter was set since the last call.
    bool takeNewParams (Params& params) noexcept;
    // The audio thread designs through its own prototype cache; other callers pass none.
    int design (const Params& params, Biquad* out, PrototypeCache* cache) const noexcept;
    // Clears the state of the sections from the given one on.
    void clearStates (int firstStage) noexcept;
    // Filters samples [start, start + count) of each channel through numStages sections; with deltas,
    // each coefficient moves by its delta before every sample. count is at most blockLimit.
    void filterRange (float* const* channels, int channelCount, int start, int count, const Biquad* coefficients,
                      const Biquad* deltas, int numStages) noexcept;

    static constexpr int blockLimit = 256;

    // Up to blockLimit samples of each channel in double precision, and where they go back to.
    struct Rows
    {
        double work[2][blockLimit];
        float* targets[2] {};
        int active[2] {};
        int n = 0;
    };

    // filterRange in three steps, so that one range can run in several pieces (offset and count within
    // the range) with coefficients of their own. loadRows gives the number of channels taken.
    int loadRows (Rows& rows, float* const* channels, int channelCount, int start, int count) noexcept;
    void runRows (Rows& rows, int offset, int count, const Biquad* coefficients, const Biquad* deltas, int numStages) noexcept;
    void storeRows (const Rows& rows, int count) noexcept;

    PrototypeCache audioCache;

    const DesignSpec spec;
    const ParamLayout layout;
    const int numChannels, stageCapacity;
    const StateForm form;

private:
    std::atomic<double> values[maxParameters];
    std::atomic<std::uint32_t> version { 1 };
    std::uint32_t seenVersion = 0;
    std::vector<double> state; // four values per section per channel
};

// Parameter changes apply at the next block.
class PlainDesign : public DesignedFilter
{
public:
    PlainDesign (DesignSpec spec, int numChannels, StateForm form);

    void process (int numSamples, float* const* channels, int numChannels) noexcept override;

private:
    std::vector<Biquad> stages;
    int numStages = 0;
};

// Parameter changes glide from the current values to the new ones over a transition length: new
// coefficients every few samples (cutoffs and other exponential parameters in log), interpolated sample by
// sample in between. Those coefficients lie on a parabola through designs at the start, middle and end of
// a segment of up to eight such steps, which keeps far closer to the designs than the straight
// interpolation between steps does, at a fraction of the designs. Sample-rate and order changes jump.
class SmoothedDesign : public DesignedFilter
{
public:
    SmoothedDesign (DesignSpec spec, int numChannels, StateForm form, int transitionSamples);

    void process (int numSamples, float* const* channels, int numChannels) noexcept override;

    int getTransitionSamples() const noexcept { return transitionSamples; }

private:
    void beginTransition (const Params& newTarget) noexcept;
    void jumpTo (const Params& params) noexcept;
    void startChunk() noexcept;
    // The parameters the glide has at progress samples into it.
    Params paramsAt (int progress) const noexcept;
    void beginSegment (int progress) noexcept;

    static constexpr int samplesPerDesign = 16, stepsPerSegment = 8;

    const int transitionSamples;
    Params from, current, target;
    std::vector<Biquad> now, next, delta;
    // the segment's designs at its start, middle and end
    std::vector<Biquad> segmentStart, segmentMiddle, segmentEnd;
    int segmentFrom = 0, segmentLength = 0, segmentMiddleAt = 0;
    bool segmentValid = false;
    // current stands for the glide at currentProgress, not yet worked out
    int currentProgress = 0;
    bool currentPending = false;
    bool exponential[maxParameters] {};
    int numStages = 0, remaining = 0, chunkLeft = 0;
    bool designed = false, ramping = false;
};

// The kit's design classes: D names the design (for example RBJ::Design::LowPass or
// Butterworth::Design::BandPass<2>), Channels is 1 or 2.
template <class D, int Channels = 2, class State = DirectFormII>
class FilterDesign : public PlainDesign
{
public:
    static_assert (Channels == 1 || Channels == 2, "one or two channels");

    FilterDesign() : PlainDesign (D::spec, Channels, State::form) {}
};

template <class D, int Channels = 2, class State = DirectFormII>
class SmoothedFilterDesign : public SmoothedDesign
{
public:
    static_assert (Channels == 1 || Channels == 2, "one or two channels");

    explicit SmoothedFilterDesign (int transitionLength) : SmoothedDesign (D::spec, Channels, State::form, transitionLength) {}
};
} // namespace Dsp
