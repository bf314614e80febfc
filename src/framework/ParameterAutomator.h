#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

#include "ParameterValueObject.h"
#include "dsp/WaveOscillator.h"

class MidiParam;
class EngineContext;

// A parameter's low-frequency oscillator: once per block it moves the parameter to its base value plus
// the oscillator's output scaled by the depth. The rate is a period in measures, so it follows the tempo.
class ParameterAutomator : public ParameterValueObject::Listener, public juce::ChangeBroadcaster
{
public:
    explicit ParameterAutomator (MidiParam* target);
    ~ParameterAutomator() override;

    // Audio thread, once per block while running.
    void tick (int numSamples, juce::AudioPlayHead* playHead);

    void setActive (bool shouldRun);
    bool isRunning() const noexcept { return running.load(); }
    bool hasTarget() const noexcept { return target != nullptr; }
    MidiParam* getTarget() const noexcept { return target; }

    // The centre of the modulation on the parameter's 0..1 scale.
    void setBaseValue (float newBase);
    float getBaseValue() const noexcept { return baseValue.load(); }

    void parameterValueObjectChanged (ParameterValueObject*) override;

    void saveState (juce::ValueTree tree) const;
    // Missing or non-numeric values load as their defaults; the rest are held in their ranges.
    void loadState (const juce::ValueTree& tree);

    // Depth in % (0..100), rate in measures (or Hz in plain mode), skew in % (-100..100), phase in degrees.
    ParameterValueObject* getDepth() const noexcept { return depth.get(); }
    ParameterValueObject* getRate() const noexcept { return rate.get(); }
    ParameterValueObject* getSkew() const noexcept { return skew.get(); }
    ParameterValueObject* getPhase() const noexcept { return phase.get(); }

    // For the graph, which shows the oscillator's wave; settings change through the automator.
    WaveOscillator& getOscillator() noexcept { return oscillator; }
    void setWaveType (int type);
    // The modulation frequency in Hz last computed from the rate and the tempo.
    float getFrequency() const noexcept { return frequency.load(); }
    double getTempo() const noexcept { return tempo.load(); }
    juce::int64 getLastStepTime() const noexcept { return lastStepTime.load(); }

private:
    // bpm 0 takes the shared play head's tempo.
    void updateRate (double bpm = 0.0);
    double getSharedSampleRate() const;

    std::shared_ptr<EngineContext> context;
    // Loads, screens and listeners change the oscillator under the lock; the audio thread only tries
    // it, and a block that finds it held leaves the parameter where it is.
    juce::CriticalSection oscillatorLock;
    WaveOscillator oscillator;
    MidiParam* target = nullptr;
    std::atomic<float> baseValue { 0.5f };
    std::atomic<bool> running { false };
    std::atomic<juce::int64> lastStepTime { 0 };
    std::atomic<double> tempo { 120.0 };
    std::atomic<float> frequency { 0.0f };
    std::atomic<int> rateMode { ParameterValueObject::Plain };

    ParameterValueObject::Ptr depth, rate, skew, phase;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterAutomator)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterAutomator)
};
