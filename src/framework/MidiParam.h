#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "AtomicText.h"
#include "DeferredUpdater.h"
#include "MidiLearner.h"
#include "ParameterValueObject.h"

class ParameterAutomator;
class EngineContext;

// The one parameter class: a host parameter on a 0..1 scale, a MIDI-learnable control, a view of a
// shared value object (which holds the value in display units), and the target of an automation
// oscillator and of a smoothed modulation input.
class MidiParam : public MidiLearner, public juce::RangedAudioParameter, public ParameterValueObject::Listener, public juce::Value::Listener, public juce::Timer
{
public:
    static constexpr int versionHint = 828;

    // Cleared for the whole process when the host wants gesture ends only after the value settles.
    static std::atomic<bool> hostGesturesEnabled;

    MidiParam (const juce::String& paramName, juce::NormalisableRange<float> range);
    // A second view of the source's value object; an empty name takes the source's identifier.
    MidiParam (const juce::String& paramName, MidiParam& source);
    // A view named and identified after the source.
    explicit MidiParam (MidiParam& source);
    ~MidiParam() override;

    //==============================================================================
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isOrientationInverted() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;
    juce::String getCurrentValueAsText() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    //==============================================================================
    void midiValueReceived (float value, double timestamp) override;
    int getMidiValue() override;

    //==============================================================================
    // Keeps A-Z, a-z, 0-9 and "_" as the identifier; names the parameter when it has no name yet.
    void setParamID (const juce::String& text);

    // The central setter: v on the host's 0..1 scale, mapped, clamped, quantised and stored. key is
    // the event position recorded with a snapshot.
    void setNormalisedValue (float v, bool notify, double key);
    void setValueInUnits (float x);
    float getValueInUnits() const;
    // The value on the outer range's 0..1 scale, without inversion.
    float getNormalisedValue() const;

    // min..max in display units: the first call sets the outer range, later ones widen it. An empty or
    // backwards range is ignored.
    void setRange (float min, float max);
    void setDefaultValue (float x, bool isNormalised);
    // Skews the outer range so that the centre sits at its middle; nothing for a range with its own
    // mapping functions, or a centre outside the range.
    void setSkewForCentre (float centre);
    // "meas" is taken only once the beat range is configured.
    void setUnits (const juce::String& text);
    juce::String getUnits() const;
    void setQuantisedRange (int kind, juce::NormalisableRange<float> range, bool baseKeySelectable);
    void setBeatQuantisation (int type);
    void setPitchQuantisation (int mask);
    void setBaseKey (int key);
    juce::NormalisableRange<float> getCurrentRange() const;
    juce::NormalisableRange<float> getOuterRange() const;
    void setSkew (float skew);

    // Between a linear proportion and the outer range's skewed 0..1 scale.
    float applySkew (float x) const;
    float removeSkew (float x) const;

    // The oscillator's base while it runs, else getValue().
    float getEffectiveValue() const;
    ParameterValueObject* getValueObject() const noexcept { return valueObject.load(); }
    float quantise (float x) const;
    float getModulationBase() const noexcept { return modulationBase.load(); }
    bool isModulating() const noexcept { return getModulationBase() != -1.0f; }

    void beginGesture();
    void endGesture();
    void setHeld (bool shouldBeHeld);
    bool isHeldOrInGesture() const;

    // Shares the source's value object (and its name when copyName); without a source, a fresh one.
    void linkTo (MidiParam* source, bool copyName);
    void attachValueObject (ParameterValueObject* newValueObject);

    ParameterAutomator* getOrCreateAutomator();
    ParameterAutomator* getAutomator() const noexcept { return automator.load (std::memory_order_acquire); }
    bool isAutomationRunning() const;
    // x on 0..1, spread linearly over the current range; called by the oscillator every block.
    void setFromAutomation (float x);

    void setSmoothingTarget (float x);
    void advanceSmoothing (int numSamples);

    // True once the parameter has had an oscillator or a smoothing target, the only parameters whose
    // per-block step does anything; it stays true. The serial moves each time a parameter becomes one,
    // so a processor can keep a short list of its own instead of visiting every parameter each block.
    bool hasBlockWork() const noexcept { return blockWork.load (std::memory_order_acquire); }
    static std::uint32_t getBlockWorkSerial() noexcept { return blockWorkSerial.load (std::memory_order_acquire); }
    void endModulation (bool keepRamp);

    // Posts the current value to the host and the processor's parameter listeners, as a plain change
    // (those from MIDI learn and the oscillator post themselves, wrapped in a gesture).
    void notifyHost();
    // Message thread: delivers a report still on its way now.
    void deliverPendingHostReport() { hostValueQueue.deliverNow(); }
    // The parameter's change message, from any thread (deferred off the message thread).
    void announceChange() noexcept { changeMessage.send(); }

    //==============================================================================
    void setDisplayFormat (const juce::String& text) { displayFormat.set (text); }
    juce::String getDisplayFormat() const { return displayFormat.get(); }

    // 0 continuous, 1 toggle, 2 momentary.
    void setLearnButtonMode (int newMode) noexcept { learnButtonMode = newMode; }
    int getLearnButtonMode() const noexcept { return learnButtonMode.load(); }

    // A two-state mode switch: its button shows the "off" state in a tint of its own.
    void setModeSwitch (bool isModeSwitch) noexcept { modeSwitch = isModeSwitch; }
    bool isModeSwitch() const noexcept { return modeSwitch.load(); }

    // 0 saved in every state, 1 with the session and in the settings, 2 only in the settings.
    void setSaveMode (int newMode) noexcept { saveMode = newMode; }
    int getSaveMode() const noexcept { return saveMode; }

    void setMeta (bool isMeta) noexcept { meta = isMeta; }
    // A meta parameter keeps its value when a state loads, unless it is a setting the host sees and
    // saves like any other (its value must come back as it was saved).
    void setRestoredFromState (bool shouldRestore) noexcept { restoredFromState = shouldRestore; }
    void setModulationDepth (float depth) noexcept { modulationDepth = depth; }
    float getModulationDepth() const noexcept { return modulationDepth; }

    juce::uint32 getLastSetTime() const noexcept { return lastSetTime.load(); }

    // The "paramState" mirror with "value" brought up to date.
    juce::ValueTree getStateMirror();
    void setStateMirror (const juce::ValueTree& tree) { stateMirror = tree; }

    // Writes the state record (ranges per mode, quantisation, units, value, oscillator) as the parent's
    // child named after the identifier; a running modulation input ends first.
    void saveState (juce::ValueTree parent);
    // Reads that record back; a missing record or "value" resets to the default, a meta parameter keeps
    // its value (unless restored from state), and a non-finite "value" keeps the current one.
    void loadState (juce::ValueTree parent);
    // "inverted" and, for save modes 1 and 2, the state record nested one level deeper.
    void saveSettings (juce::ValueTree settings);
    // The MIDI map, "inverted" and, for save modes 1 and 2, the state record.
    void loadSettings (juce::ValueTree settings);
    // The identifier as a record name ("invalid" when it has none).
    juce::Identifier getRecordId() const;

    //==============================================================================
    void parameterValueObjectChanged (ParameterValueObject*) override;
    void valueChanged (juce::Value&) override;
    void timerCallback() override;

private:
    bool hasHostIndex() const noexcept { return getParameterIndex() >= 0; }
    void listenTo (ParameterValueObject* p);
    void stopListening();
    void setFromMidi (float value, double timestamp);
    // Quantises u in display units the way the central setter does.
    float quantiseUnits (float u) const;
    void applyModulation();
    void noteBlockWork() noexcept;

    double getSharedSampleRate() const;

    static std::atomic<std::uint32_t> blockWorkSerial;
    std::atomic<bool> blockWork { false };

    std::shared_ptr<EngineContext> context;
    std::atomic<juce::uint32> lastSetTime { 0 };
    juce::ValueTree stateMirror { "paramState" };
    // Owned on the message thread; every other thread reads the atomic pointer. Objects let go of
    // are kept for a while, for calls on other threads that began before the switch.
    ParameterValueObject::Ptr heldValueObject;
    std::atomic<ParameterValueObject*> valueObject { nullptr };
    juce::ReferenceCountedArray<ParameterValueObject> retiredValueObjects;
    juce::Array<juce::uint32> retiredAt;
    static constexpr juce::uint32 retiredLifetimeMs = 2000;
    std::atomic<float> modulationBase { -1.0f };
    bool meta = false;
    bool restoredFromState = false;
    float modulationDepth = 0.5f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> modulationRamp;
    bool modulationRelease = false;
    int saveMode = 0;
    // Made once, on first use by a load or a screen, and kept for the parameter's life; the audio
    // thread reads the published pointer.
    std::unique_ptr<ParameterAutomator> ownedAutomator;
    std::atomic<ParameterAutomator*> automator { nullptr };
    juce::CriticalSection automatorCreationLock;
    AtomicText displayFormat;
    std::atomic<int> learnButtonMode { 0 };
    std::atomic<bool> modeSwitch { false };

    // Where a change to the value object comes from. MIDI learn and the oscillator run where no host
    // gesture can begin, so the report of their change takes a gesture of its own, from every
    // parameter that views the object (the looper's view of the selected track, say).
    enum class ChangeOrigin
    {
        plain,
        midi,
        oscillator
    };

    // The origin goes down the call and on to every view as the value object's change tag, not in a
    // thread_local: in a plug-in loaded at run time a thread's first touch of one may allocate, and
    // that thread is the host's audio thread.
    static ParameterValueObject::Change changeFrom (ChangeOrigin origin) noexcept { return { (int) origin, nullptr }; }
    static ChangeOrigin originOf (const ParameterValueObject::Change& change) noexcept;
    // change null: a plain one, or inside a callback of the value object, the one it hears of.
    void setNormalisedValue (float v, bool notify, double key, const ParameterValueObject::Change* change);
    void notifyHost (ChangeOrigin origin);

    // Takes changes on their way to the host without allocating on the setting thread, and reports
    // each parameter once per delivery with the value current then: inside a plug-in wrapper an older
    // value would be taken as a new change and set back on the parameter.
    struct HostValueQueue : private DeferredUpdater
    {
        explicit HostValueQueue (MidiParam& p) : owner (p) {}
        ~HostValueQueue() override { cancelUpdate(); }
        // Any thread, the audio thread among them: never waits. Changes before the report is delivered
        // merge into it, which is wrapped as the latest of them asks.
        void push (ChangeOrigin origin) noexcept;
        // Any thread: the host sets the value itself, and no report may echo it; the end takes the
        // value the host reads back.
        void beginHostSet() noexcept { ++hostSets; }
        void endHostSet (float value) noexcept;
        void deliverNow() { handleUpdateNowIfNeeded(); }

    private:
        void handleUpdate() override;

        MidiParam& owner;
        std::atomic<ChangeOrigin> latest { ChangeOrigin::plain };
        std::atomic<float> lastKnownToHost { -1.0f };
        // odd while the host is setting the value
        std::atomic<juce::uint32> hostSets { 0 };
    };
    HostValueQueue hostValueQueue { *this };
    DeferredChangeMessage changeMessage { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiParam)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiParam)
};
