/*
 * Lets the loudness of each block gate an envelope: the mean RMS of two channels is turned into dB
 * and compared with the threshold, which starts or releases the envelope before the block advances
 * it. The result goes to output and the scope fifos, while the audio is only read. The constructor
 * adds the parameters in the order of ParamIndex, by which process looks them up.
 */
#include "effects/motion/envfollower/EnvFollowerProcessor.h"

#include "effects/tone/EffectSkeleton.h"

#include <cmath>

EnvFollowerProcessor::EnvFollowerProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    // the factory makes it under this key; as a member the id is not read
    effectId = id;
    enabledParam.setValueInUnits (0.0f);

    using EffectSkeleton::ParamRow;
    EffectSkeleton::declareParam (*this, ParamRow ("Mode").learnButtonMode (1));
    EffectSkeleton::declareParam (*this, ParamRow ("Threshold").units ("dB").outerRange (-100.0f, -6.0f).skewCentre (-40.0f).initial (-40.0f));

    for (const auto index : { ADSR_Generator::attackIndex, ADSR_Generator::decayIndex, ADSR_Generator::sustainIndex,
                              ADSR_Generator::releaseIndex, ADSR_Generator::attackSlopeIndex, ADSR_Generator::releaseSlopeIndex })
        EffectSkeleton::wrapParam (*this, *envelope.getParam (index));

    envelope.useSustainPercent();
    // Set after the switch to percent, where 0 means a level of 0; in decibels 0 would be full
    // level.
    envelope.getParam (ADSR_Generator::sustainIndex)->getValueObject()->setValue (0.0f);
    envelope.setDecayEnabled (true);

    finishConstruction();
}

EnvFollowerProcessor::~EnvFollowerProcessor()
{
    stopThreads();
}

void EnvFollowerProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    envelope.prepare ((double) (int) sampleRate);
}

void EnvFollowerProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();

    if (n == 0 || buffer.getNumChannels() == 0)
        return;

    // a channel that is not finite counts as silent: it must not reach the envelope
    const auto rmsOf = [&] (int channel) {
        const auto r = buffer.getRMSLevel (channel, 0, n);
        return std::isfinite (r) ? r : 0.0f;
    };

    inputRms[0] = rmsOf (0);
    if (buffer.getNumChannels() > 1)
        inputRms[1] = rmsOf (1);

    const auto mean = (inputRms[0] + inputRms[1]) * 0.5f;
    const auto levelDb = juce::Decibels::gainToDecibels (mean, -100.0f);

    const auto threshold = getParam (thresholdIndex)->getValueInUnits();

    if (levelDb > threshold)
    {
        // A releasing envelope counts as not running, so a loud block restarts it from 0. The same
        // holds once it has decayed to 0: with 0 % sustain, an input that stays loud starts new
        // attacks. A level equal to the threshold changes nothing.
        const auto running = envelope.enabled && envelope.isActive() && ! envelope.isReleasing();
        if (! running)
            envelope.noteOn (true);
    }
    else if (levelDb < threshold && envelope.enabled)
    {
        if (envelope.isActive() && ! envelope.isReleasing())
            envelope.noteOff (true);
    }

    // Advanced after the note decision, so a block that starts or releases the envelope already
    // shows it in its own level.
    const auto level = envelope.advance (n);
    output[0] = output[1] = level;
    lastLevelDb = levelDb;

    levelFifo.push (&levelDb, 1);
    envelopeFifo.push (&level, 1);
}

void EnvFollowerProcessor::parameterValueChanged (int index, float newValue)
{
    InternalPlugin::parameterValueChanged (index, newValue);

    if (context->deviceSetup.getSampleRate() != 0.0)
        sendChangeMessage();
}
