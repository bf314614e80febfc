#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

// Turns stereo audio read at one speed into audio at another: whole buffers (Lagrange), per-sample rates
// forwards and backwards with a running history, and variable-rate reads of a ring. Carries its own anti-alias
// low-pass and a three-stage low-shelf output bank. At most two channels; no lock, runs on the calling thread.
class BufferResampler
{
public:
    BufferResampler();
    ~BufferResampler();

    // Designs the output bank for a new rate, then resets at ratio 1. A rate of 0 only clears the fraction.
    void setSampleRate (int newSampleRate);
    // Redesigns the anti-alias low-pass when the ratio changes (source samples per output sample).
    void setRatio (float newRatio);
    // Clears the fraction, the history and every filter's state.
    void reset();

    // Runs the low-shelf bank over the buffer in place while the output filter is switched on.
    void applyOutputFilter (juce::AudioBuffer<float>& buffer);

    // Fills the whole destination with the whole source resampled to the destination's length. With the
    // anti-alias switch on and a ratio above 1 the source is low-passed in place first.
    void resampleInto (juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination);

    // Adds one output sample per rate into each destination channel, reading the source from startPosition
    // (negative rates read backwards); returns the position reached.
    float resampleAtRate (const juce::AudioBuffer<float>& source,
                          juce::AudioBuffer<float>& destination,
                          const juce::Array<float>& rates,
                          float startPosition);

    // True when resampleAtRate at rate 1 would give each output as the plain linear interpolation of its
    // two neighbours (no filter runs, no history streams), so a caller may compute them itself.
    bool readsUnitRateUnfiltered() const noexcept;
    // Leaves the state as resampleAtRate would after such a read, given the two neighbours of its last
    // output in each channel (at most two) and its fraction.
    void skipUnitRateRead (const float* previous, const float* current, int numChannels, float lastFraction) noexcept;

    // Overwrites numSamples samples of each destination channel with the ring read from that channel's start
    // position at that channel's per-sample rates. Stops when a position lies more than a ring length outside.
    void readVariableRate (const juce::AudioBuffer<float>& ring,
                           juce::AudioBuffer<float>& destination,
                           const juce::Array<float>* ratesPerChannel,
                           const double* startPositions,
                           int numSamples);

    float getRatio() const noexcept { return ratio; }
    float getSampleRate() const noexcept { return sampleRate; }

    bool antiAlias = true;
    bool outputFilterEnabled = false;

private:
    void designAntiAlias() noexcept;
    float readSource (const juce::AudioBuffer<float>& source, int channel, int index) const noexcept;

    juce::AudioBuffer<float> buffer { 2, 0 };
    float fraction = 0.0f;
    float ratio = 1.0f;
    float sampleRate = 0.0f;

    struct History
    {
        float previous = 0.0f, current = 0.0f;
    };
    std::array<History, 2> history {};

    juce::dsp::IIR::Coefficients<float>::Ptr antiAliasCoefficients;
    std::array<juce::dsp::IIR::Filter<float>, 2> antiAliasFilters;
    std::array<juce::dsp::IIR::Filter<float>, 6> shelfBank; // stage s of channel c at 2s + c

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BufferResampler)
};
