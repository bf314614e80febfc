#pragma once

#include "effects/tone/MemberEffects.h"
#include "effects/tone/dynfilter/DynFilterProcessor.h"
#include "effects/tone/fft/FFTProcessor.h"

// The built-in "Parametric EQ" (id 6): four bands in series, each a dynamic filter holding a Butterworth
// shelf (band 0 low, band 3 high) or band shelf (bands 1 and 2), then a spectrum analyser. The sound is
// set through the bands' own controls ("Freq", "Gain", "Res") and their own "Enabled" and "Mix"; the
// twelve "p" parameters carry the bands' names for editors and drive nothing. A new one is flat. The
// bands' designs and settings are part of the saved state.
class ParametricEQProcessor : public InternalPlugin
{
public:
    static constexpr int id = 6;
    static constexpr int numBands = 4;

    ParametricEQProcessor();
    ~ParametricEQProcessor() override;

    const juce::String getName() const override { return "Parametric EQ"; }
    void prepare (double sampleRate, int samplesPerBlock) override;
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}
    juce::Component* createUI() override;

    DynFilterProcessor& getBand (int index) noexcept { return bands[juce::jlimit (0, numBands - 1, index)]; }

    FFTProcessor analyser;

private:
    DynFilterProcessor bands[numBands];
    MemberEffects members { *this, MemberEffects::playHeadOnly }, bandStates { *this, MemberEffects::statesOnly };
    juce::MidiBuffer memberMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParametricEQProcessor)
};
