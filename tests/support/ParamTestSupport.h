/*
 * A processor that leaves audio and state untouched and a listener that logs let parameters be
 * tested without a real plugin. Parameters added to the processor take their index from it. The
 * listener, once added to a parameter, appends values and gestures in the order they arrive.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

#include "support/ChangeCounter.h"

namespace rivetta::test
{
// The least processor that gives parameters a host index.
class ParamTestProcessor final : public juce::AudioProcessor
{
public:
    explicit ParamTestProcessor (juce::String nameToUse = "ParamTest") : name (std::move (nameToUse)) {}

    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::String name;
};

// Records what a host-side listener of a parameter hears.
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    // Values arrive normalised: 25 in a linear range of 0 to 100 is recorded as 0.25.
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    // One complete gesture appends true, then false.
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    // The recorder does not register itself; the parameter keeps a plain pointer to it, so remove
    // it before it is destroyed.
    std::vector<float> values;
    std::vector<bool> gestures;
};

} // namespace rivetta::test
