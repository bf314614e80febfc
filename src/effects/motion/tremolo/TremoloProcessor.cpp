/*
 * Moves the level of the first two channels up and down with a sine LFO. The constructor exposes
 * the LFO's own amplitude, frequency and warp parameters as this plugin's. Each block lines the
 * phase up with the transport, renders the wave, then multiplies a gain made from wave and depth
 * into the samples, in that order.
 */
#include "effects/motion/tremolo/TremoloProcessor.h"

#include "effects/motion/lfo/LfoParameters.h"
#include "effects/tone/EffectSkeleton.h"

TremoloProcessor::TremoloProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    members.add (lfo);

    effectId = id;
    enabledParam.setValueInUnits (1.0f);

    lfo.oscillator.setWaveType (WaveOscillator::sine);
    lfo.oscillator.correctionMode = WaveOscillator::applyOwnCorrections;
    BlepCorrector::buildTables();

    EffectSkeleton::wrapParam (*this, mixParam);

    auto* depth = LfoParameters::wrapAs (*this, "Depth", *lfo.getParam (WaveGenProcessor::ampIndex));
    depth->getValueObject()->setRange (0.0f, 100.0f);
    depth->setRange (0.0f, 100.0f);
    depth->setValueInUnits (8.0f);

    LfoParameters::FrequencyRows freq;
    freq.normalisedHz = 0.1f;
    freq.beatStart = 1.0f / 256.0f;
    freq.beatEnd = 0.5f;
    freq.beatCentre = 0.25f;
    freq.initialMeasures = 0.1f;
    LfoParameters::wrapFrequency (*this, lfo, freq);

    LfoParameters::wrapAs (*this, "Skew", *lfo.getParam (WaveGenProcessor::warpIndex));

    // Both channels follow one wave; with stereo on, process would turn it over for channel 1.
    lfo.oscillator.stereo = false;

    finishConstruction();
}

TremoloProcessor::~TremoloProcessor()
{
    stopThreads();
}

void TremoloProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    members.prepare (sampleRate, samplesPerBlock);
}

void TremoloProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();

    if (n <= 0)
        return;

    // Locked to the bar every block while the transport plays in measures.
    if (const auto position = context->playHead.getPosition(); position.hasValue())
        lfo.syncPhaseToPosition (*position);

    if (lfo.getPlayHead() == nullptr)
        lfo.setPlayHead (getPlayHead());

    auto& oscillator = lfo.oscillator;
    const bool renders = oscillator.rendersBlocks();
    lfo.renderBlock (n);

    // Without a full block of rendered wave the pointer is null and w is 1 below, so the gain is 1
    // and the input passes unchanged.
    const float* wave = renders && oscillator.getWorkSize() >= n ? oscillator.getWork() : nullptr;

    // The wave comes from the oscillator itself, without the generator's amplitude and pan law.
    const auto depth = juce::jlimit (0.0f, 1.0f, getParam (depthIndex)->getNormalisedValue());
    // A negative previousDepth marks the first block, which starts at its own depth instead of
    // ramping up from -1. Later blocks ramp from the last depth: from 0.2 to 0.6 over 4 samples, d
    // is 0.2, 0.3, 0.4, 0.5, and the next block begins at 0.6.
    const auto startDepth = previousDepth < 0.0f ? depth : previousDepth;
    const auto depthStep = (depth - startDepth) / (float) n;
    previousDepth = depth;

    for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        const float sign = c == 1 && oscillator.stereo ? -1.0f : 1.0f;

        for (int k = 0; k < n; ++k)
        {
            const auto w = wave != nullptr ? juce::jlimit (-1.0f, 1.0f, sign * wave[k]) : 1.0f;
            const auto d = startDepth + depthStep * (float) k;
            // With d = 0.5 the gain is 1 at w = 1, 0.75 at w = 0 and 0.5 at w = -1.
            samples[k] *= 1.0f - d * (1.0f - w) * 0.5f;
        }
    }
}
