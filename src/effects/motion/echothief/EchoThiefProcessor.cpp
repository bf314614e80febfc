#include "effects/motion/echothief/EchoThiefProcessor.h"

#include "dsp/BlockLevels.h"
#include "dsp/CircularBuffer.h"
#include "dsp/FiniteCheck.h"
#include "dsp/GainMath.h"
#include "dsp/SoftClip.h"
#include "effects/tone/EffectSkeleton.h"
#include "framework/StoredAudioPaths.h"

#include <cmath>

namespace
{
const juce::Identifier convFileId ("convFile");
} // namespace

EchoThiefProcessor::EchoThiefProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    members.add (convolution);
    members.add (compressor);
    members.add (multiBandEq);
    memberMidi.ensureSize (256);

    for (auto& level : outputLevels)
        level.store (0.0f);

    effectId = id;
    mixesInProcess = true;

    using EffectSkeleton::ParamRow;
    using EffectSkeleton::wrapParam;

    wrapParam (*this, mixParam);
    mixParam.setNormalisedValue (0.85f, true, 0.0);
    mixParam.setDefaultValue (0.85f, true);
    mixParam.getValueObject()->setIntegerValues (true);

    wrapParam (*this, *compressor.getParam (CompressorProcessor::preGainIndex), "Push");
    EffectSkeleton::declareParam (*this, ParamRow ("PreDelay").units ("ms").range (0.0f, (float) maxPreDelayMs).skewCentre (15.0f).initial (0.0f).defaultNormalised (0.0f));
    wrapParam (*this, *multiBandEq.getParam (MultiBandEQProcessor::hiIndex), "Hi");
    wrapParam (*this, *multiBandEq.getParam (MultiBandEQProcessor::midHiIndex), "Mid Hi");
    wrapParam (*this, *multiBandEq.getParam (MultiBandEQProcessor::midIndex), "Mid");
    wrapParam (*this, *multiBandEq.getParam (MultiBandEQProcessor::lowIndex), "Lo");

    auto* out = wrapParam (*this, *node.volume, "Out");
    const auto outRange = node.volume->getValueObject()->getCurrentRange();
    out->setDefaultValue ((0.0f - outRange.start) / (outRange.end - outRange.start), true);

    compressor.getParam (CompressorProcessor::thresholdIndex)->setValueInUnits (-16.0f);
    compressor.getParam (CompressorProcessor::ratioIndex)->setNormalisedValue (0.75f, true, 0.0);
    compressor.getParam (CompressorProcessor::autoReleaseIndex)->setValueInUnits (1.0f);
    compressor.getParam (CompressorProcessor::feedbackModeIndex)->setValueInUnits (1.0f);
    compressor.getParam (CompressorProcessor::softClipIndex)->setValueInUnits (1.0f);
    compressor.getParam (CompressorProcessor::postGainIndex)->setValueInUnits (0.0f);

    loadDefaultPresetOnStart = false;
    finishConstruction();
    loadPresetFile (defaultPresetName);
}

EchoThiefProcessor::~EchoThiefProcessor() { stopThreads(); }

void EchoThiefProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    const auto block = juce::jmax (1, samplesPerBlock);
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    work.setSize (2, block);
    members.prepare (sampleRate, samplesPerBlock);

    // half a second holds the longest pre-delay; never shorter than a block, so a block always fits
    const auto ringLength = juce::jmax ((int) (sampleRate * 0.5), block);
    if (preDelayLine.getNumSamples() != ringLength)
        preDelayLine.setSize (2, ringLength);
    preDelayLine.clear();
    preDelayWritePos = juce::jlimit (0, ringLength - 1, preDelayWritePos);
    runawaySamples = 0;
    lastMix = mixParam.getNormalisedValue();
    lastWet = lastMix;
    lastOutGain = outputGain();

    if (convolution.getLatencySamples() != getLatencySamples())
        setLatencySamples (convolution.getLatencySamples());
}

void EchoThiefProcessor::delayWet (int numSamples) noexcept
{
    const auto length = preDelayLine.getNumSamples();

    if (length == 0 || numSamples > length)
        return;

    const auto delay = getSampleRate() / 1000.0 * (double) getParam (preDelayIndex)->getValueInUnits();
    CircularBuffer::writeWithGainRamp (preDelayLine, preDelayWritePos, work, 1.0f, 1.0f);

    // with no pre-delay the block read back would be the one just written; the ring still takes it, so a
    // later pre-delay finds its history
    if (delay > 0.0)
    {
        const auto readPos = CircularBuffer::wrapFractionalPosition ((double) preDelayWritePos - delay + (double) length, length);
        CircularBuffer::readReplacingWithGainRamp (work, preDelayLine, readPos, 1.0f, 1.0f);
    }

    preDelayWritePos = (preDelayWritePos + numSamples) % length;
}

float EchoThiefProcessor::outputGain() const noexcept
{
    if (node.volume == nullptr || node.volume->getValueObject() == nullptr)
        return 1.0f;

    return decibelsToGain (node.volume->getValueInUnits());
}

void EchoThiefProcessor::resetWetPath() noexcept
{
    work.clear();
    convolution.clearConvolutionState();
    preDelayLine.clear();
}

void EchoThiefProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto n = buffer.getNumSamples();
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    if (feedbackDetected.load() || n == 0 || numChannels == 0)
    {
        buffer.clear();
        return;
    }

    if (work.getNumSamples() != n)
        work.setSize (2, n, false, false, true);

    for (int c = 0; c < 2; ++c)
    {
        if (c < numChannels)
            work.copyFrom (c, 0, buffer, c, 0, n);
        else
            work.clear (c, 0, n);
    }

    // the convolution member clears a block that is not finite and starts again by itself
    convolution.processBlock (work, midi);

    // a wet signal above +12 dBFS in every block for 100 ms is a runaway
    if (juce::jmax (work.getMagnitude (0, 0, n), work.getMagnitude (1, 0, n)) > runawayPeak)
    {
        runawaySamples += n;

        if ((double) runawaySamples >= runawaySeconds * getSampleRate())
        {
            feedbackDetected = true;
            runawaySamples = 0;
            resetWetPath();
            buffer.clear();
            return;
        }
    }
    else
    {
        runawaySamples = 0;
    }

    delayWet (n);

    memberMidi.clear();
    multiBandEq.processBlock (work, memberMidi);
    memberMidi.clear();
    compressor.processBlock (work, memberMidi);

    if (! allSamplesFinite (work, 2, n))
        resetWetPath();

    // one mix, here: while a state loads or a preset saves the wet share is held at 0
    // (each share and "Out" ramp across the block from the last block's values, so moves never click)
    const auto m = mixParam.getNormalisedValue();
    const auto w = isLoading() || isSaving() ? 0.0f : m;
    const auto outGain = outputGain();

    for (int c = 0; c < numChannels; ++c)
    {
        buffer.applyGainRamp (c, 0, n, 1.0f - lastMix, 1.0f - m);
        buffer.addFromWithRamp (c, 0, work.getReadPointer (c), n, lastWet, w);
        buffer.applyGainRamp (c, 0, n, lastOutGain, outGain);
    }

    lastMix = m;
    lastWet = w;
    lastOutGain = outGain;

    float rms[2] = {};

    for (int c = 0; c < numChannels; ++c)
        rms[c] = blockRms (buffer.getReadPointer (c), n);

    for (int c = 0; c < 2; ++c)
    {
        const auto stored = outputLevels[(size_t) c].load();
        outputLevels[(size_t) c].store (rms[c] > stored ? rms[c] : 0.9f * stored + 0.1f * rms[c]);
    }

    // the meter's level of channel 0 is the one that tells a NaN
    if (std::isnan (rms[0]))
        buffer.clear();

    softClipStereo (buffer);
}

void EchoThiefProcessor::saveExtraState (juce::ValueTree state)
{
    if (const auto path = convolution.getImpulseResponsePath(); path.isNotEmpty() && juce::File (path).existsAsFile())
        state.setProperty (convFileId, path, nullptr);

    state.appendChild (MemberEffects::createMemberState (multiBandEq), nullptr);
}

void EchoThiefProcessor::loadExtraState (juce::ValueTree state)
{
    // the response is the preset's store asset, inside the download folders; "convFile" is not read
    // (looked at without creating an asset record the state did not have)
    const bool hasAsset = metaTree.getChildWithName ("asset").isValid();
    auto asset = hasAsset ? getAssetLocalAudioPath() : juce::String();
    if (asset.isNotEmpty() && ! juce::File (asset).existsAsFile())
        asset.clear();

    convolution.reset();

    if (asset.isNotEmpty())
        convolution.loadImpulseResponse (asset);

    if (const auto eqState = state.getChildWithName (multiBandEq.getStateName()); eqState.isValid())
        MemberEffects::restoreMemberState (multiBandEq, eqState);

    mixParam.getValueObject()->setIntegerValues (true);

    if (! hasAsset)
        requestPresetRecord (false);

    sendChangeMessage();
}

void EchoThiefProcessor::uploadLinkedAudio (bool userConsents)
{
    if (! userConsents)
        return;

    // only the file the user chose for this preset, and only audio
    const juce::File file (convolution.getUserLoadedPath());

    if (file == juce::File() || ! file.existsAsFile() || ! StoredAudioPaths::hasAudioExtension (file))
        return;

    getStore().uploadAudioInBackground (file, ConvolutionProcessor::packName);
}
