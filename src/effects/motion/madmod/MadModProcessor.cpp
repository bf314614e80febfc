/*
 * Lets the level of the input steer a filter. Each piece of a block is copied to a work buffer and
 * measured by the member envelope follower; the resulting single envelope value modulates the mix,
 * the resonance and the filter's LFO through their parameters, and the cutoff through an offset on
 * the filter. The filter then processes the copy, which goes back into the block. Most entries in
 * the parameter list are wrapped over the members' own parameters, so the members must outlive
 * them.
 */
#include "effects/motion/madmod/MadModProcessor.h"

#include "effects/tone/EffectSkeleton.h"

#include <cmath>

MadModProcessor::MadModProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    members.add (follower);
    members.add (filter);

    effectId = id;
    // Only the effect itself starts switched off; the members are on, so its own switch is the one
    // that matters.
    enabledParam.setValueInUnits (0.0f);
    follower.enabledParam.setValueInUnits (1.0f);
    filter.enabledParam.setValueInUnits (1.0f);

    // the filter runs fully wet: the effect's own "Mix" is the one dry/wet stage
    filter.mixParam.setNormalisedValue (1.0f, false, 0.0);
    mixParam.setNormalisedValue (1.0f, false, 0.0);

    using EffectSkeleton::ParamRow;
    // The order of the wrap and declare calls from here on sets the places in the list, which
    // index constants such as modeIndex rely on.
    EffectSkeleton::wrapParam (*this, mixParam);

    auto* mode = EffectSkeleton::wrapParam (*this, *follower.getParam (EnvFollowerProcessor::modeIndex));
    mode->getValueObject()->setDisplayStyle ((int) 0xff008000);

    // This loop relies on the follower's indices from threshold to release slope being
    // consecutive.
    for (int i = EnvFollowerProcessor::thresholdIndex; i <= EnvFollowerProcessor::releaseSlopeIndex; ++i)
        EffectSkeleton::wrapParam (*this, *follower.getParam (i));

    const auto amount = [this] (const char* name, float initial) {
        EffectSkeleton::declareParam (*this, ParamRow (name).units ("%").outerRange (-100.0f, 100.0f).initial (initial));
    };
    amount ("Mix Mod", 50.0f);
    amount ("Freq Mod", 50.0f);
    amount ("Res Mod", 0.0f);
    amount ("LFO F Mod", 0.0f);
    amount ("LFO Amp Mod", 0.0f);

    EffectSkeleton::wrapParamAs (*this, "Base", *filter.getParam (AutoFilterProcessor::freqIndex));
    EffectSkeleton::wrapParam (*this, *filter.getParam (AutoFilterProcessor::resIndex));
    EffectSkeleton::wrapParamAs (*this, "Freq", *filter.getParam (AutoFilterProcessor::lfoFreqIndex));
    EffectSkeleton::wrapParamAs (*this, "Amp", *filter.getParam (AutoFilterProcessor::lfoAmpIndex));
    EffectSkeleton::wrapParamAs (*this, "Skew", *filter.getParam (AutoFilterProcessor::lfoWarpIndex));
    EffectSkeleton::wrapParamAs (*this, "Phase", *filter.getParam (AutoFilterProcessor::lfoPhaseIndex));

    // No change callback has set up the mode yet, so the names and flags are matched to its
    // initial value by hand.
    applyMode (getParam (modeIndex)->getValueInUnits() != 0.0f);
    // Reserving the space now keeps small amounts of MIDI from allocating on the audio thread.
    memberMidi.ensureSize (256);

    finishConstruction();
}

MadModProcessor::~MadModProcessor()
{
    stopThreads();
}

// Keeps the mode's label, the envelope's decay stage and the held flags of decay and sustain in
// step, so a mode change must go through here.
void MadModProcessor::applyMode (bool triggerMode)
{
    getParam (modeIndex)->setDisplayName (triggerMode ? "Trigger Mode" : "Track Mode");
    follower.envelope.setDecayEnabled (triggerMode);
    getParam (decayIndex)->setHeld (triggerMode);
    getParam (sustainIndex)->setHeld (triggerMode);
}

void MadModProcessor::parameterValueChanged (int index, float newValue)
{
    InternalPlugin::parameterValueChanged (index, newValue);

    if (index == modeIndex)
        applyMode (newValue != 0.0f);

    sendChangeMessage();
}

//==============================================================================
void MadModProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    // At least one sample is kept, because process steps by this length and a step of 0 would
    // never end its loop.
    work.setSize (2, juce::jmax (1, samplesPerBlock), false, true, false);
    members.prepare (sampleRate, samplesPerBlock);
    lastEnvelope = 0.0f;
}

void MadModProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);
    // The members get the play head the base class holds after the call above, so they follow the
    // same one.
    members.setPlayHead (getPlayHead());
}

void MadModProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();

    if (context->deviceSetup.getSampleRate() == 0.0 || n == 0 || buffer.getNumChannels() == 0)
        return;

    // a block longer than the one prepared runs in prepared-size pieces
    const auto chunk = work.getNumSamples();

    // With 512 samples prepared, a block of 1200 runs as 512, 512 and 176, each with its own
    // envelope value.
    for (int start = 0; start < n; start += chunk)
        processChunk (buffer, start, juce::jmin (chunk, n - start), midi);
}

void MadModProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, juce::MidiBuffer& midi)
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    // This buffer only refers to the memory of work and allocates nothing, so n must not exceed
    // the prepared length.
    juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, n);

    for (int c = 0; c < 2; ++c)
        block.copyFrom (c, 0, buffer, juce::jmin (c, channels - 1), start, n);

    memberMidi.clear();
    follower.processBlock (block, memberMidi);

    // The mean size of both follower outputs: 0.6 and -0.2 give 0.4.
    const auto env = juce::jlimit (0.0f, 1.0f, 0.5f * (std::abs (follower.output[0]) + std::abs (follower.output[1])));
    lastEnvelope = env;

    const auto modulate = [this, env] (int target, int amountIndex) {
        auto* p = getParam (target);
        // The amounts become depths, so 50 % is 0.5 and a negative amount reverses the direction.
        p->setModulationDepth (getParam (amountIndex)->getValueInUnits() / 100.0f);
        p->setSmoothingTarget (env);
    };

    modulate (mixIndex, mixModIndex);
    modulate (resIndex, resModIndex);
    modulate (lfoFreqIndex, lfoFreqModIndex);
    modulate (lfoAmpIndex, lfoAmpModIndex);

    // The modulation targets are set before this call, and the filter runs after it.
    processMidiAndAutomation (n, midi);

    const auto m = env * getParam (freqModIndex)->getValueInUnits() / 100.0f;
    // The cutoff offset spans -2 to 2: an envelope of 0.8 at 50 % gives 0.4 and so an offset of
    // 0.8. Tiny values become exactly 0.
    filter.modulationOffset = std::abs (m) < 1.0e-5f ? 0.0f : 2.0f * m;

    // Cleared again so that no events left by the follower reach the filter.
    memberMidi.clear();
    filter.processBlock (block, memberMidi);

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, start, block, c, 0, n);
}

//==============================================================================
void MadModProcessor::loadExtraState (juce::ValueTree state)
{
    // The base class restores first; the settings below then override what it loaded.
    InternalPlugin::loadExtraState (state);

    // the filter stays fully wet whatever an older state held
    filter.mixParam.setNormalisedValue (1.0f, false, 0.0);

    auto* freqMod = getParam (freqModIndex);
    freqMod->getValueObject()->setRange (-100.0f, 100.0f);

    // the threshold keeps its loaded value, inside the range it always has
    auto* threshold = getParam (thresholdIndex);
    auto* value = threshold->getValueObject();
    // The value is read before the unit and range are set again, so those calls cannot alter it
    // first.
    const auto loaded = value->getValue();
    threshold->setUnits ("dB");
    value->setRange (-100.0f, -6.0f);
    // Puts -40 dB at the middle of the control, where an even spread would have -53.
    threshold->setSkewForCentre (-40.0f);
    // A loaded -120 becomes -100, and a value that is not finite becomes -40.
    value->setValue (juce::jlimit (-100.0f, -6.0f, std::isfinite (loaded) ? loaded : -40.0f));

    sendChangeMessage();
}
