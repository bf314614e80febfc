/*
 * Runs the envelope as a state machine over a stage and the time spent in it. noteOn and noteOff
 * choose the stage, and applyToBuffer advances the time, reads the level off the stage's line and
 * multiplies the samples by it. Stages change when a level is reached, not when a time has run
 * out. findTimeForCurrentLevel turns a level back into a time, so a new attack or release picks up
 * close to where the last stage left off.
 */
#include "dsp/ADSR_Generator.h"

ADSR_Generator::ADSR_Generator() = default;

void ADSR_Generator::prepare (double newSampleRate)
{
    if (newSampleRate < 1.0)
        return;

    // Stage times are kept in milliseconds, so a new rate needs no conversion of them; only the
    // step per sample in applyToBuffer changes.
    sampleRate = newSampleRate;
    attackTime = clampTime (attackTime);
    decayTime = clampTime (decayTime);
    releaseTime = clampTime (releaseTime);
    sustainLevel = juce::jlimit (0.0, 1.0, sustainLevel);
}

double ADSR_Generator::levelAt (double timeMs) const
{
    // The setters keep spans at 0.1 ms or more, so this never divides by zero.
    const auto progress = [timeMs] (double span) { return juce::jlimit (0.0, 1.0, timeMs / span); };

    switch (state)
    {
        case attack:
            return progress (attackTime);
        case decay:
            // With sustain 0.6 and a decay of 200 ms, 50 ms in gives 1 - 0.4 * 0.25 = 0.9.
            return 1.0 - (1.0 - sustainLevel) * progress (decayTime);
        case sustain:
            return sustainLevel;
        case release:
            return 1.0 - progress (releaseTime);
        default:
            return 0.0;
    }
}

double ADSR_Generator::findTimeForCurrentLevel() const
{
    const auto current = level.load();

    if (state == attack)
    {
        if (current <= 0.0)
            return 0.0;
        if (current >= 1.0)
            return attackTime;
        for (int k = 0; k <= 100; ++k)
        {
            const auto t = k / 100.0 * attackTime;
            if (levelAt (t) > current)
                return t;
        }
        return attackTime;
    }

    if (state == release)
    {
        if (current <= 0.0)
            return releaseTime;
        // Scans the falling line in hundredths for the first point below the level: from 0.5 with
        // a 50 ms release, that is 25.5 ms, where the line is at 0.49.
        for (int k = 0; k <= 100; ++k)
        {
            const auto t = k / 100.0 * releaseTime;
            if (current > levelAt (t))
                return t;
        }
        return releaseTime;
    }

    return 0.0;
}

void ADSR_Generator::applyToBuffer (juce::AudioBuffer<float>& buffer)
{
    if (! enabled)
        return;

    auto current = level.load();

    // An attack may start from level 0, so it is exempt; in other stages 0 means the voice has
    // ended.
    if (current <= 0.0 && state != attack)
    {
        state = idle;
        buffer.clear();
        return;
    }

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto msPerSample = 1000.0 / sampleRate;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        stageTime += msPerSample;

        // These tests see the previous sample's level, so a stage change takes effect on the
        // sample computed below.
        if (state == attack && current >= 0.995)
        {
            if (decayEnabled)
            {
                state = decay;
                stageTime = 0.0;
                startLevel = current;
            }
            else
            {
                state = sustain;
            }
        }
        else if (state == decay && current - sustainLevel <= 0.001)
        {
            current = sustainLevel;
            state = sustain;
        }
        else if (state == release && current <= 1.0e-6)
        {
            // levelAt gives 0 when idle, which silences the rest of the block.
            state = idle;
            current = 0.0;
            active = false;
            stageTime = 0.0;
        }

        current = levelAt (stageTime);

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.getWritePointer (ch)[i] *= (float) current;
    }

    level = current;
}

bool ADSR_Generator::isActive()
{
    if (! enabled)
        return false;

    if (level.load() <= 0.0 && state != attack)
    {
        state = idle;
        active = false;
    }
    return active;
}

void ADSR_Generator::setDecayEnabled (bool shouldDecay)
{
    decayEnabled = shouldDecay;
    sendChangeMessage();
}

double ADSR_Generator::noteOn (bool restart)
{
    startLevel = level.load();
    state = attack;
    active = true;
    if (restart)
        level = 0.0;
    // Reads both state and level, so they have to be set first.
    stageTime = findTimeForCurrentLevel();
    return stageTime;
}

void ADSR_Generator::noteOff (bool withRelease)
{
    if (withRelease)
    {
        // Set before the search, which picks the release line by the state.
        state = release;
        stageTime = findTimeForCurrentLevel();
        startLevel = level.load();
    }
    else
    {
        level = 0.0;
        state = idle;
        stageTime = 0.0;
        active = false;
    }
}

void ADSR_Generator::reset()
{
    state = idle;
    active = false;
    level = 0.0;
    sendChangeMessage();
}
