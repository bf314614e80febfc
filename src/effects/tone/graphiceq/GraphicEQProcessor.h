#pragma once

#include "dsp/filters/CrossoverSections.h"
#include "effects/tone/MemberEffects.h"
#include "effects/tone/fft/FFTProcessor.h"
#include "framework/DeferredUpdater.h"

#include <array>
#include <atomic>

// The built-in "Graphic Equalizer" (id 39): 31 peaking sections in series at frequencies evenly spaced in
// mel from 20 Hz to about 17.9 kHz, each with its own gain and all with one common "Q", then a spectrum
// analyser. A band at 0 dB is no section at all, so with every band at 0 dB the signal passes untouched.
// Picante holds one as its filter section.
//
// The band shapes that depend on the rate and "Q" are rebuilt on the message thread (a "Q" change posts
// the rebuild) into one of three fixed sets and published by an atomic exchange; the audio thread takes
// up the newest at the start of a block and derives each band's coefficients from it and the band's
// ramped gain. Neither side waits for or frees anything.
class GraphicEQProcessor : public InternalPlugin, private DeferredUpdater
{
public:
    static constexpr int id = 39;
    static constexpr int numBands = 31;
    static constexpr int curveSize = 256;

    enum ParamIndex
    {
        mixIndex = 0,
        qIndex,
        firstBandIndex,
        numParams = firstBandIndex + numBands
    };

    GraphicEQProcessor();
    ~GraphicEQProcessor() override;

    const juce::String getName() const override { return "Graphic Equalizer"; }
    void prepare (double sampleRate, int blockSize) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}
    void parameterValueChanged (int index, float newValue) override;

    // The centre of band k: evenly spaced in mel from 20 Hz in steps of 1/31 of the way to 20 kHz.
    static double bandFrequency (int band) noexcept;
    // The frequency of a curve point: curveSize steps in mel from 20 Hz, the last one step short of 20 kHz.
    static double curveFrequency (int point) noexcept;

    // The linear magnitude at the curve points: the product of the sections' magnitudes at their current
    // smoothed gains and the newest "Q". Message thread.
    std::array<float, curveSize> computeResponseCurve();

    // The "Q" the audio thread filters with now.
    float getActiveQ() const noexcept { return activeQ.load(); }

    // Rebuilds the band shapes for the current "Q" at once (what the posted rebuild does).
    void rebuildFilters();

    FFTProcessor analyser;

private:
    struct BandShape
    {
        double cosW = 1.0, alpha = 0.0;
        bool valid = false;
    };

    struct ShapeSet
    {
        std::array<BandShape, numBands> bands;
        float q = 0.70710677f;
    };

    struct Band
    {
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain { 1.0f };
        // the dB value last read and its gain
        float db = 0.0f, dbGain = 1.0f;
        bool active = false, dirty = true;
    };

    void handleUpdate() override { rebuildFilters(); }
    void writeShapes (double rate, float q);
    void takeUpNewShapes() noexcept;
    float currentQ() const noexcept;
    float targetGainOf (int band) noexcept;
    void updateCoefficients (int band) noexcept;
    void resetSections() noexcept;

    // Three shape sets: the audio thread's, the writer's and the one between them; the shared index
    // carries freshBit while it holds a set the audio thread has not taken up.
    static constexpr int freshBit = 4;
    std::array<ShapeSet, 3> shapeSets;
    int audioSet = 0, writerSet = 1;
    std::atomic<int> sharedSet { 2 };
    juce::CriticalSection writerLock;
    ShapeSet latestShapes; // under writerLock
    std::atomic<double> shapesRate { 44100.0 };
    std::atomic<float> requestedQ { 0.70710677f }, activeQ { 0.70710677f };

    std::array<Band, numBands> bands;
    std::array<Dsp::StereoSection, numBands> sections;
    std::array<Dsp::StereoSection*, numBands> activeSections {};
    std::array<std::atomic<float>, numBands> smoothedGains;

    MemberEffects members { *this, MemberEffects::playHeadOnly };
    juce::MidiBuffer analyserMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicEQProcessor)
};
