/*
 * Each block takes one path: the carrier renders into carrierBlock, the input times that block
 * lands in work, and the enabled sections then process work in place before it replaces the input.
 * The constructor puts chosen parameters of the members into this effect's own list and sets their
 * starting values. prepare sizes the two audio buffers, and process resizes them when a block has
 * another length. The members share one MIDI buffer, emptied before each call so that nothing
 * carries over between them.
 */
#include "effects/motion/ringmod/RingModProcessor.h"

#include "dsp/FiniteCheck.h"
#include "effects/motion/lfo/LfoParameters.h"
#include "effects/tone/EffectSkeleton.h"

#include <array>

RingModProcessor::RingModProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    // Saved and restored in this order.
    members.add (carrier);
    members.add (flanger);
    members.add (chorus);
    members.add (filter);

    effectId = id;
    enabledParam.setValueInUnits (1.0f);

    carrier.setAudioRate();
    carrier.oscillator.setWaveType (WaveOscillator::sine);
    carrier.oscillator.stereo = true;
    carrier.oscillator.overtoneDepth = 8.0f;

    // The tempo range is there for a switch to measures; the carrier itself stays a note.
    juce::NormalisableRange<float> beats (1.0f / 256.0f, 2.0f);
    beats.setSkewForCentre (0.25f);
    carrier.getParam (WaveGenProcessor::freqIndex)->setQuantisedRange (ParameterValueObject::Beat, beats, false);

    // The wraps from here down to "Filter Res" follow the order of ParamIndex, by which getParam
    // finds them later, so a new or moved one needs the same change in the enum.
    EffectSkeleton::wrapParam (*this, enabledParam);
    EffectSkeleton::wrapParam (*this, mixParam);

    for (const int index : { (int) WaveGenProcessor::freqIndex, (int) WaveGenProcessor::warpIndex, (int) WaveGenProcessor::phaseIndex,
                             (int) WaveGenProcessor::toneIndex, (int) WaveGenProcessor::toneDepthIndex })
        EffectSkeleton::wrapParam (*this, *carrier.getParam (index));

    using LfoParameters::wrapAs;

    wrapAs (*this, "Flanger Enable", flanger.enabledParam);
    wrapAs (*this, "Flanger Mix", flanger.mixParam)->setNormalisedValue (1.0f, true, 0.0);
    wrapAs (*this, "Flanger F", *flanger.getParam (FlangerProcessor::freqIndex))->setBeatQuantisation (3);
    wrapAs (*this, "Flanger Feedback", *flanger.getParam (FlangerProcessor::feedbackIndex))->setNormalisedValue (0.2f, true, 0.0);

    wrapAs (*this, "Chorus Enable", chorus.enabledParam);
    wrapAs (*this, "Chorus Mix", chorus.mixParam);
    wrapAs (*this, "Chorus F", *chorus.getParam (ChorusProcessor::freqIndex));
    wrapAs (*this, "Chorus Depth", *chorus.getParam (ChorusProcessor::depthIndex))->setNormalisedValue (0.66f, true, 0.0);

    wrapAs (*this, "Filter Enable", *filter.getParam (AutoFilterProcessor::enabledIndex));
    wrapAs (*this, "Filter Mix", *filter.getParam (AutoFilterProcessor::mixIndex))->setNormalisedValue (1.0f, true, 0.0);
    wrapAs (*this, "Filter F", *filter.getParam (AutoFilterProcessor::freqIndex));
    wrapAs (*this, "Filter Res", *filter.getParam (AutoFilterProcessor::resIndex))->setValueInUnits (1.2f);

    // These three are set on the members directly and are not wrapped, so they do not appear among
    // this effect's own parameters.
    flanger.getParam (FlangerProcessor::depthIndex)->setNormalisedValue (0.03f, true, 0.0);
    flanger.getParam (FlangerProcessor::spreadIndex)->setValueInUnits (1.0f);
    chorus.getParam (ChorusProcessor::stereoIndex)->setValueInUnits (1.0f);

    // The three sections start off.
    for (auto* section : { &flanger.enabledParam, &chorus.enabledParam })
        section->setValueInUnits (0.0f);
    filter.getParam (AutoFilterProcessor::enabledIndex)->setValueInUnits (0.0f);

    memberMidi.ensureSize (256);
    carrierBlock.clear();
    work.clear();

    finishConstruction();
}

RingModProcessor::~RingModProcessor()
{
    stopThreads();
}

void RingModProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    // A block size of zero still gives buffers of one sample.
    const int block = juce::jmax (1, samplesPerBlock);
    carrierBlock.setSize (2, block);
    work.setSize (2, block);
    carrierBlock.clear();
    work.clear();

    members.prepare (sampleRate, samplesPerBlock, true);
}

// A section whose enable parameter has no value object counts as off; any value other than zero
// counts as on.
bool RingModProcessor::isOn (InternalPlugin& section)
{
    return section.enabledParam.getValueObject() != nullptr && section.enabledParam.getValueInUnits() != 0.0f;
}

// A section that is off is not called at all, so work reaches the next one unchanged.
void RingModProcessor::runSection (InternalPlugin& section)
{
    // Its own frame mixes it with what it was given by its own "Mix".
    if (isOn (section))
    {
        memberMidi.clear();
        section.processBlock (work, memberMidi);
    }
}

void RingModProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (juce::jmax (buffer.getNumChannels(), 1), 2);

    if (n <= 0 || buffer.getNumChannels() == 0)
        return;

    // Both follow the block length before the carrier runs (content kept).
    if (carrierBlock.getNumSamples() != n)
    {
        // The last argument keeps the memory already held, so shrinking does not allocate; only a
        // block longer than that memory does.
        carrierBlock.setSize (2, n, true, true, true);
        work.setSize (2, n, true, true, true);
    }

    memberMidi.clear();
    carrier.processBlock (carrierBlock, memberMidi);

    for (int c = 0; c < 2; ++c)
    {
        // With a mono input the second side is silent, but the sections still receive two
        // channels.
        if (c < channels)
            juce::FloatVectorOperations::multiply (work.getWritePointer (c), buffer.getReadPointer (c), carrierBlock.getReadPointer (c), n);
        else
            work.clear (c, 0, n);
    }

    // The order is audible: each section takes what the one before it left in work.
    runSection (flanger);
    runSection (chorus);
    runSection (filter);

    // every 16th sample for the scope, pushed a few dozen at a time
    const auto* product = work.getReadPointer (0);
    const auto* wave = carrierBlock.getReadPointer (0);
    std::array<float, 64> points;
    int pending = 0;

    // The count is rounded down, so k stays inside the block: with n = 100 and a phase of 0 there
    // are 6 points, at 0 to 80. A block shorter than the phase gives none.
    for (int j = 0; j < (n - scopePhase) / 16; ++j)
    {
        const int k = scopePhase + 16 * j;
        points[(size_t) pending++] = product[k] + wave[k];

        if (pending == (int) points.size())
        {
            scopeFifo.push (points.data(), pending);
            pending = 0;
        }
    }

    // Sends what is left over after the last full group of 64.
    scopeFifo.push (points.data(), pending);
    scopePhase = (scopePhase + n) % 16;

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, work, c, 0, n);

    // A single NaN or infinity silences the whole block instead of reaching the output.
    if (! allSamplesFinite (buffer, 2, n))
    {
        buffer.clear();
        work.clear();
    }
}

// The base class restores first, so the ranges set again here are those in force after the
// restore.
void RingModProcessor::loadExtraState (juce::ValueTree state)
{
    InternalPlugin::loadExtraState (state);

    for (const int index : { (int) flangerFreqIndex, (int) chorusFreqIndex })
        if (auto* p = getParam (index))
        {
            const auto range = p->getCurrentRange();
            p->setRange (range.start, range.end);
        }

    sendChangeMessage();
}
