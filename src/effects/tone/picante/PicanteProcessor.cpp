/*
 * Works through the input in chunks that fit a stereo scratch buffer: each is copied in,
 * equalised, optionally saturated and low-passed, and copied back. prepare() has to come first,
 * since it sizes the scratch buffer and designs the filters; without it process() leaves the audio
 * as it is. The two optional stages are chosen once per block, so all chunks of a block are
 * treated alike.
 */
#include "effects/tone/picante/PicanteProcessor.h"

#include "dsp/FiniteCheck.h"
#include "dsp/SoftClip.h"
#include "effects/tone/EffectSkeleton.h"

namespace
{
// The named colour's hue and saturation at the given brightness, opaque.
juce::uint32 shadeOf (juce::Colour named, float brightness)
{
    return juce::Colour::fromHSV (named.getHue(), named.getSaturation(), brightness, 1.0f).getARGB();
}
} // namespace

PicanteProcessor::PicanteProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    // the compressor's state is saved before the equaliser's
    members.add (compressor);
    members.add (equaliser);
    memberMidi.ensureSize (256);

    effectId = id;
    enabledParam.setValueInUnits (0.0f);

    using EffectSkeleton::ParamRow;

    // These calls follow the order of ParamIndex, by which process() looks up its two switches; a
    // parameter inserted here needs its place in the enum too.
    EffectSkeleton::wrapParam (*this, enabledParam);
    EffectSkeleton::wrapParam (*this, mixParam)->setDefaultValue (1.0f, true);
    EffectSkeleton::declareParam (*this, ParamRow ("Use Limiter").shownName ("Limit").learnButtonMode (1).colour (shadeOf (juce::Colours::teal, 0.5f)));
    EffectSkeleton::wrapParam (*this, *equaliser.getParam (GraphicEQProcessor::qIndex));
    EffectSkeleton::declareParam (*this, ParamRow ("Filter Mix").shownName ("Filter").learnButtonMode (1).initialNormalised (1.0f).defaultNormalised (1.0f).colour (shadeOf (juce::Colours::purple, 0.3f)));

    for (int i = GraphicEQProcessor::firstBandIndex; i < equaliser.getNumParams(); ++i)
        EffectSkeleton::wrapParam (*this, *equaliser.getParam (i));

    members.clearDefaultPresetFlags();

    // Leaves a setting alone when it is missing or already holds the value, so only real changes
    // are written.
    const auto preset = [this] (int index, float valueInUnits) {
        auto* p = compressor.getParam (index);

        if (p != nullptr && p->getValueInUnits() != valueInUnits)
            p->setValueInUnits (valueInUnits);
    };

    preset (CompressorProcessor::autoReleaseIndex, 1.0f);
    preset (CompressorProcessor::attackIndex, 0.25f);
    preset (CompressorProcessor::windowIndex, 128.0f);
    preset (CompressorProcessor::softClipIndex, 1.0f);
    preset (CompressorProcessor::autoMakeupIndex, 1.0f);

    finishConstruction();
}

PicanteProcessor::~PicanteProcessor()
{
    stopThreads();
}

void PicanteProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    // At least one sample, even for a block size of 0: process() advances by the length of this
    // buffer and would not get on with a length of 0.
    const auto block = juce::jmax (1, samplesPerBlock);
    if (work.getNumSamples() < block || work.getNumChannels() != 2)
        work.setSize (2, block, true, true, true);
    work.clear();

    members.prepare (sampleRate, samplesPerBlock);

    // below 16 kHz the fixed cutoff would reach the Nyquist frequency, where the design fails
    const auto cutoff = juce::jmin (lowPassHz, 0.45 * sampleRate);
    for (auto& filter : lowPass)
    {
        filter.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, cutoff, 1.0 / std::sqrt (2.0)));
        filter.reset();
    }
}

void PicanteProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Both act as switches, not amounts: a "Filter Mix" of 0.3 runs the low-pass in full, just as
    // 1 does.
    const auto limit = getParam (useLimiterIndex)->getNormalisedValue() != 0.0f;
    const auto filter = getParam (filterMixIndex)->getNormalisedValue() != 0.0f;
    const auto numSamples = buffer.getNumSamples();

    if (numSamples == 0 || work.getNumSamples() == 0)
    {
        // nothing to filter, but the equaliser still takes its block
        juce::AudioBuffer<float> none (work.getArrayOfWritePointers(), 2, 0);
        memberMidi.clear();
        equaliser.processBlock (none, memberMidi);
        return;
    }

    // With 512 samples of scratch space, a block of 1200 runs as 512, 512 and 176.
    for (int start = 0; start < numSamples; start += work.getNumSamples())
        processChunk (buffer, start, juce::jmin (work.getNumSamples(), numSamples - start), limit, filter);

    // one NaN or infinity would stay in the low-pass filters for good
    if (! allSamplesFinite (buffer, juce::jmin (2, buffer.getNumChannels()), numSamples))
    {
        // The whole block goes silent, not just the bad samples, because a recursive filter
        // carries a bad value into everything after it.
        buffer.clear();

        for (auto& f : lowPass)
            f.reset();
    }
}

void PicanteProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, bool limit, bool filter)
{
    // Borrows the memory of work, so no samples are allocated here. Clearing it matters for mono
    // input: the second channel would otherwise still hold the previous chunk.
    juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, n);
    block.clear();

    const auto channels = juce::jmin (2, buffer.getNumChannels());
    for (int c = 0; c < channels; ++c)
        block.copyFrom (c, 0, buffer, c, start, n);

    memberMidi.clear();
    equaliser.processBlock (block, memberMidi);

    if (limit)
    {
        tanhDriveBuffer (block, 0.0f);
        softClipStereo (block);
    }

    if (filter)
        for (int c = 0; c < 2; ++c)
            lowPass[c].processSamples (block.getWritePointer (c), n);

    // Only channels that came from the buffer go back, so with mono input the processed second
    // channel is dropped.
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, start, block, c, 0, n);
}
