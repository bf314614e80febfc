#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>

// Attack-decay-sustain-release envelope applied sample by sample to a stereo buffer. Owners such as the
// clip track's read head set the stage fields directly when they restart or release a voice.
//
// This is the envelope with straight-line stages and plain stage times; the parameter-driven version
// with curve slopes and tempo-synced times replaces it.
class ADSR_Generator : public juce::ChangeBroadcaster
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

    ADSR_Generator();
    ~ADSR_Generator() override = default;

    // Rates below 1 are ignored.
    void prepare (double newSampleRate);

    // Multiplies both channels by the envelope, advancing it one sample at a time. Clears the buffer
    // and goes idle when the level is 0 outside the attack.
    void applyToBuffer (juce::AudioBuffer<float>& buffer);

    // The time into the current attack or release at which its curve reaches the current level.
    double findTimeForCurrentLevel() const;

    // The level the current stage has at the given stage time.
    double levelAt (double timeMs) const;

    bool isActive();
    bool isReleasing() const noexcept { return state == release; }
    float getLevel() const noexcept { return (float) level.load(); }

    void setDecayEnabled (bool shouldDecay);

    // Starts the attack, from the current level or (with restart) from 0; returns the stage time.
    double noteOn (bool restart);
    // Enters the release at the current level, or stops at once without release.
    void noteOff (bool withRelease);
    void reset();

    void setAttackTime (double ms) noexcept { attackTime = clampTime (ms); }
    void setDecayTime (double ms) noexcept { decayTime = clampTime (ms); }
    void setReleaseTime (double ms) noexcept { releaseTime = clampTime (ms); }
    void setSustainLevel (double gain) noexcept { sustainLevel = juce::jlimit (0.0, 1.0, gain); }
    double getAttackTime() const noexcept { return attackTime; }
    double getDecayTime() const noexcept { return decayTime; }
    double getReleaseTime() const noexcept { return releaseTime; }
    double getSustainLevel() const noexcept { return sustainLevel; }
    double getSampleRate() const noexcept { return sampleRate; }

    // Fields the owners set directly.
    int state = idle;
    std::atomic<double> level { 0.0 };
    double stageTime = 0.0;
    double startLevel = 0.0;
    bool active = false;
    bool decayEnabled = true;
    bool enabled = true;

private:
    static double clampTime (double ms) noexcept { return juce::jlimit (0.1, 10000.0, ms); }

    double attackTime = 0.1;
    double decayTime = 0.2;
    double sustainLevel = 1.0;
    double releaseTime = 50.0;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_Generator)
};
