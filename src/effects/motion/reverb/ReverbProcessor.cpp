#include "effects/motion/reverb/ReverbProcessor.h"

#include "dsp/CircularBuffer.h"
#include "effects/tone/EffectSkeleton.h"

#include <cmath>

namespace
{
bool sameSettings (const juce::Reverb::Parameters& a, const juce::Reverb::Parameters& b) noexcept
{
    return a.roomSize == b.roomSize && a.damping == b.damping && a.width == b.width && a.freezeMode == b.freezeMode
           && a.wetLevel == b.wetLevel && a.dryLevel == b.dryLevel;
}
} // namespace

ReverbProcessor::ReverbProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    members.add (filter);
    memberMidi.ensureSize (256);

    effectId = id;
    enabledParam.setValueInUnits (0.0f);

    using EffectSkeleton::ParamRow;

    EffectSkeleton::wrapParam (*this, mixParam);
    EffectSkeleton::declareParam (*this, ParamRow ("PreDelay").outerRange (0.0f, (float) maxPreDelayMs).units ("ms").skewCentre (15.0f).defaultNormalised (0.2f));

    for (const auto* name : { "Size", "Damping", "Width" })
        EffectSkeleton::declareParam (*this, ParamRow (name).outerRange (0.0f, 100.0f).units ("%").initialNormalised (0.5f).defaultNormalised (0.5f));

    EffectSkeleton::declareParam (*this, ParamRow ("Freeze").initial (0.0f).defaultNormalised (0.0f).wholeNumbers().learnButtonMode (1));

    members.clearDefaultPresetFlags();

    applied = parametersNow();
    reverb.setParameters (applied);

    finishConstruction();
}

ReverbProcessor::~ReverbProcessor()
{
    stopThreads();
}

juce::Reverb::Parameters ReverbProcessor::parametersNow() const
{
    const auto percent = [this] (int index) { return juce::jlimit (0.0f, 1.0f, getParam (index)->getValueInUnits() / 100.0f); };

    // the reverb gives only its reverberated signal: the dry share is mixed here
    juce::Reverb::Parameters p;
    p.roomSize = percent (sizeIndex);
    p.damping = percent (dampingIndex);
    p.width = percent (widthIndex);
    p.freezeMode = getParam (freezeIndex)->getValueInUnits() >= 0.5f ? 1.0f : 0.0f;
    p.wetLevel = 1.0f;
    p.dryLevel = 0.0f;
    return p;
}

void ReverbProcessor::updateReverb()
{
    // read on the audio thread and handed over between blocks, so a change never meets a running block
    const auto wanted = parametersNow();

    if (! sameSettings (wanted, applied))
    {
        applied = wanted;
        reverb.setParameters (applied);
    }
}

void ReverbProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    members.prepare (sampleRate, samplesPerBlock);

    const auto block = juce::jmax (1, samplesPerBlock);
    work.setSize (2, block, false, true, false);
    work.clear();

    // half a second, and always room for a block behind the longest pre-delay
    const auto lineLength = juce::jmax ((int) (preDelayLineSeconds * sampleRate), block + (int) std::ceil (maxPreDelayMs * sampleRate / 1000.0) + 1);
    preDelayLine.setSize (2, lineLength, false, true, false);
    preDelayLine.clear();
    preDelayWritePosition = 0;

    // the gains' smoothers start at their targets, so wet only holds from the first block
    applied = parametersNow();
    reverb.setParameters (applied);
    reverb.setSampleRate (sampleRate);
    reverb.reset();
    silentInputSamples = 0;
    tailGateSamples = (int) std::ceil (tailGateSeconds * sampleRate);
}

void ReverbProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();
    const auto capacity = work.getNumSamples();

    if (numSamples == 0 || capacity == 0 || buffer.getNumChannels() == 0 || preDelayLine.getNumSamples() == 0)
        return;

    updateReverb();

    // a block longer than prepared goes through in prepared-size pieces
    for (int start = 0; start < numSamples; start += capacity)
        processChunk (buffer, start, juce::jmin (capacity, numSamples - start));

    // a NaN reaching the output would stay in the reverb, the line and the filter: all start again
    if (std::isnan (buffer.getRMSLevel (0, 0, numSamples)))
    {
        buffer.clear();
        clearHistory();
    }
}

void ReverbProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n)
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());
    juce::AudioBuffer<float> w (work.getArrayOfWritePointers(), 2, n);

    // a mono block feeds both sides of the reverb
    for (int c = 0; c < 2; ++c)
        w.copyFrom (c, 0, buffer, juce::jmin (c, channels - 1), start, n);

    memberMidi.clear();
    filter.processBlock (w, memberMidi);

    // JUCE's reverb rounds its loops on a grid near 1e-8, where a dying tail can circle for ever; once the
    // input has been silent for longer than the longest loop and the tail is below -100 dB, it ends
    const auto inputPeak = juce::jmax (w.getMagnitude (0, 0, n), w.getMagnitude (1, 0, n));
    silentInputSamples = inputPeak < silentInputLevel ? silentInputSamples + n : 0;

    reverb.processStereo (w.getWritePointer (0), w.getWritePointer (1), n);

    if (applied.freezeMode < 0.5f && silentInputSamples >= tailGateSamples
        && juce::jmax (w.getMagnitude (0, 0, n), w.getMagnitude (1, 0, n)) < endOfTailLevel)
    {
        reverb.reset();
        w.clear();
    }

    const auto length = preDelayLine.getNumSamples();
    const auto delay = (double) getParam (preDelayIndex)->getValueInUnits() * getSampleRate() / 1000.0;

    CircularBuffer::writeWithGainRamp (preDelayLine, preDelayWritePosition, w, 1.0f, 1.0f);

    const auto readPosition = (int) ((double) preDelayWritePosition - delay + (double) length) % length;
    if (readPosition >= 0 && readPosition < length)
        CircularBuffer::readReplacingWithGainRamp (w, preDelayLine, readPosition, 1.0f, 1.0f);

    preDelayWritePosition = (preDelayWritePosition + n) % length;

    for (int c = 0; c < channels; ++c)
    {
        buffer.applyGain (c, start, n, dryLevel);
        buffer.addFrom (c, start, w, c, 0, n, wetLevel);
    }
}

void ReverbProcessor::clearHistory()
{
    reverb.reset();
    silentInputSamples = 0;
    preDelayLine.clear();
    work.clear();
    filter.reset();
}
