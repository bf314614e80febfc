#pragma once

#include "dsp/BlepCorrector.h"
#include "dsp/ScopeFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The value of the shared 100-point sine table at a phase in [0, 2pi), linearly interpolated.
float sineFromTable (float phase) noexcept;
// 0 at 0, +1 at pi/2, -1 at 3pi/2.
float triangleFromPhase (float phase) noexcept;

// The one waveform source: low-frequency modulation and audio-rate carrier. Six shapes, skew (phase distortion),
// a gliding phase offset, a hard-synced tone partial whose edges are band-limited through the BlepCorrector base,
// a panned stereo output and a decimated copy of its wave for the scopes.
//
// Owners write the public fields directly (skew, volume, pan, stereo, hardSync, correctionMode, overtoneDepth,
// masterPitch, tonePitch, the increments and the phaseOffset ramp's target).
class WaveOscillator : public BlepCorrector
{
public:
    enum WaveType
    {
        sine = 0,
        fallingSaw = 1,
        risingSaw = 2,
        triangle = 3,
        square = 4,
        randomWalk = 5
    };

    enum CorrectionMode
    {
        applyOwnCorrections = 0, // band-limits its own output
        queueForOwner = 1,       // leaves the corrections in the queue for its owner to take
        noCorrections = 2
    };

    WaveOscillator();
    ~WaveOscillator();

    // Records the rate, sizes the display queue, snaps the phase-offset glide to its target; a rate of 0 (not
    // yet known) changes nothing. A maximum block size reserves the work buffer so rendering never allocates.
    void prepare (double newSampleRate, int maximumBlockSize = 0);

    // Also empties the correction queue.
    void setWaveType (int newType);
    int getWaveType() const noexcept { return waveType; }

    // baseIncrement = 2pi f / sampleRate; the tone and master increments follow from the pitch ratios.
    void setIncrement (float baseIncrement) noexcept;
    // Returns the new tone pitch ratio.
    float setToneOffset (float semitones) noexcept;
    float getToneOffset() const noexcept;
    void setOvertoneDepth (float depth) noexcept { overtoneDepth = depth; }
    // Frequency of the audible wave in Hz.
    float getFrequency() const noexcept;
    float getMasterIncrement() const noexcept { return masterIncrement; }
    double getSampleRate() const noexcept { return sampleRate; }

    // The current wave at a phase in [0, 2pi); the random walk takes its next step.
    float getWaveValue (float atPhase) noexcept;
    // phase + skew * cos (phase), wrapped to [0, 2pi).
    float applySkew (float atPhase) const noexcept;

    // Fills the work buffer with n raw values, advancing the phases and queuing corrections; returns lastDifference.
    float renderPhases (int numSamples);
    // Renders n samples and adds them, panned and scaled, to channels 0 and 1 of out.
    void renderBlock (juce::AudioBuffer<float>& out, int numSamples);
    // False while a block render would leave everything as it is: no increment, one above half the
    // rate, or silent (volume 0 and both channels' last gains 0).
    bool rendersBlocks() const noexcept;
    // Moves the phases on by n samples without rendering, for users that read one value per block.
    void advanceBlock (int numSamples);

    void saveState (juce::ValueTree& tree) const;
    void loadState (const juce::ValueTree& tree);

    // The raw wave of the last rendered block (corrections included in mode 0).
    const float* getWork() const noexcept { return work.data(); }
    int getWorkSize() const noexcept { return (int) work.size(); }

    // Fields owners read and write directly. Angles in radians, increments in radians per sample.
    float overtoneDepth = 128.0f;
    float masterIncrement = 0.0f;
    float masterPitch = 1.0f;
    float masterPhase = 0.0f;
    float increment = 0.0f;
    float tonePitch = 1.0f;
    float phase = 0.01f;
    float readPhase = 0.0f;
    float previousReadPhase = 0.0f;
    float lastValue = 0.0f;
    float lastDifference = 0.0f;
    float currentIncrement = 0.1f;
    float volume = 1.0f;
    float pan = 0.5f;
    float lastGain[2] = { 0.0f, 0.0f };
    float skew = 0.0f;
    int displayCounter = 0;
    bool stereo = false;
    juce::SmoothedValue<float> phaseOffset; // radians, glides to its target over 0.05 s
    bool hardSync = true;
    int correctionMode = noCorrections;

    ScopeFifo display; // decimated raw wave for the scopes

private:
    float nextRandomStep() noexcept;
    void runDcFilter (int numSamples) noexcept;

    double sampleRate = 44100.0;
    int waveType = square;
    std::vector<float> work;

    // Second-order high-pass on the output in correction mode 0 (transposed direct form II).
    double dcB0 = 1.0, dcB1 = 0.0, dcB2 = 0.0, dcA1 = 0.0, dcA2 = 0.0;
    double dcZ1 = 0.0, dcZ2 = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveOscillator)
};
