#pragma once

#include "effects/motion/envelope/WaveformCacher.h"
#include "framework/EngineContext.h"
#include "framework/MidiParam.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>

// The attack-decay-sustain-release envelope of the tracks, the envelope follower and the chance gate. It
// owns its seven parameters (its owners show them as views in their own lists), curves each stage through
// a per-millisecond Bezier table, and either applies its level sample by sample to a stereo buffer or
// advances block by block for its owner to read.
//
// Times in "ms" are taken as they stand, times in "meas" at the shared transport's tempo and bar length.
// Parameter changes arrive on whatever thread sets them; the tables carry their own locks.
class ADSR_Generator : public juce::ChangeBroadcaster, private ParameterValueObject::Listener
{
public:
    enum Stage
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustain = 3,
        release = 4
    };

    enum ParamIndex
    {
        attackIndex = 0,
        decayIndex,
        sustainIndex,
        releaseIndex,
        attackSlopeIndex,
        decaySlopeIndex,
        releaseSlopeIndex,
        numParams
    };

    ADSR_Generator();
    ~ADSR_Generator() override;

    // Rates below 1 are ignored. Takes the stage times and the sustain level from the parameters.
    void prepare (double newSampleRate);

    // Multiplies both channels by the envelope, advancing it one sample at a time, stages ending by
    // level. Clears the buffer and goes idle when the level is 0 outside the attack.
    void applyToBuffer (juce::AudioBuffer<float>& buffer);
    // Advances the envelope by a block, stages ending by elapsed time; returns the new level.
    float advance (int numSamples);

    // The time into the current attack or release at which its curve reaches the current level.
    double findTimeForCurrentLevel();
    // The level the current stage has at the given stage time.
    double levelAt (double timeMs);

    bool isActive();
    // What isActive answers, without settling a finished envelope: for threads that only look.
    bool isSounding() const noexcept { return enabled && active.load() && (level.load() > 0.0 || state.load() == attack); }
    bool isReleasing() const noexcept { return state == release; }
    float getLevel() const noexcept { return (float) level.load(); }

    void setDecayEnabled (bool shouldDecay);

    // Starts the attack, from the current level or (with restart) from 0; returns the stage time.
    double noteOn (bool restart);
    // Enters the release at the current level, or stops at once without release.
    void noteOff (bool withRelease);
    void reset();

    void setAttackTime (double ms);
    void setDecayTime (double ms);
    void setReleaseTime (double ms);
    void setSustainLevel (double gain) noexcept { sustainLevel = juce::jlimit (0.0, 1.0, gain); }
    double getAttackTime() const noexcept { return attackTime; }
    double getDecayTime() const noexcept { return decayTime; }
    double getReleaseTime() const noexcept { return releaseTime; }
    double getSustainLevel() const noexcept { return sustainLevel; }
    double getSampleRate() const noexcept { return sampleRate; }

    // "Sustain" in percent (0..100, no skew) instead of decibels, as the follower shows it.
    void useSustainPercent();

    MidiParam* getParam (int index) const noexcept
    {
        return index >= 0 && index < numParams ? params[(size_t) index].get() : nullptr;
    }

    WaveformCacher& getAttackCurve() noexcept { return *attackCurve; }
    WaveformCacher& getDecayCurve() noexcept { return *decayCurve; }
    WaveformCacher& getReleaseCurve() noexcept { return *releaseCurve; }

    // The parameter records of "Attack", "Decay", "Sustain" and "Release" (the slopes are not saved).
    void saveState (juce::ValueTree tree);
    // Reads them back and puts the time ranges back to 0.1..6000 ms (1..6000 ms for the release).
    void loadState (juce::ValueTree tree);

    // Fields the owners set directly, on the thread that renders; state, level and active are read elsewhere.
    std::atomic<int> state { idle };
    std::atomic<double> level { 0.0 };
    double stageTime = 0.0;
    double startLevel = 0.0;
    std::atomic<bool> active { false };
    std::atomic<bool> decayEnabled { true };
    std::atomic<bool> enabled { true };
    // The mean RMS of the two channels of the last buffer applied per sample.
    float meterLevel = 0.0f;

private:
    static double clampTime (double ms) noexcept { return juce::jlimit (0.1, 10000.0, ms); }

    void setUpParameters();
    void listenToParameters();
    void parameterValueObjectChanged (ParameterValueObject* changed) override;
    void applyParameter (int index);
    // The stage times and sustain level from the parameters; a table is cleared only when its length moves.
    void refreshFromParameters();
    enum class Units
    {
        other,
        ms,
        meas,
        dB,
        percent
    };

    static Units unitsFrom (const juce::String& text) noexcept;
    // The units of a parameter as the rendering thread last read them, read again only once they moved:
    // a copy of the text each block would take its lock and its reference count on every track.
    Units unitsSeenOf (int index);
    bool timeFromParameter (int index, double& ms) const;
    bool timeInUnits (int index, Units units, double& ms) const;
    double sustainFromParameter() const;
    double sustainInUnits (Units units) const;
    void setStageTime (double& field, WaveformCacher& curve, double ms);
    void measureMeterLevel (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    std::shared_ptr<EngineContext> context;
    std::array<std::unique_ptr<MidiParam>, numParams> params;
    std::array<ParameterValueObject*, numParams> listenedTo {};

    struct UnitsSeen
    {
        juce::uint32 serial = 0; // no text has serial 0
        Units units = Units::other;
    };

    // Read and written by the rendering thread only.
    std::array<UnitsSeen, numParams> unitsSeen {};
    std::unique_ptr<BezierCacher> attackCurve, decayCurve, releaseCurve;

    double attackTime = 1000.0;
    double decayTime = 1000.0;
    double releaseTime = 1000.0;
    double sustainLevel = 1.0;
    double sampleRate = 44100.0;

    // Set once the listeners are in place (possibly later, on the message thread).
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_Generator)
};
