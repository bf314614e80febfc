#include "effects/motion/flanger/FlangerProcessor.h"

#include "dsp/FiniteCheck.h"
#include "effects/motion/lfo/LfoParameters.h"
#include "effects/tone/EffectSkeleton.h"

FlangerProcessor::FlangerProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    members.add (lfo);

    effectId = id;
    enabledParam.setValueInUnits (1.0f);

    // Channel 1 carries the inverted wave, so the two delays swing in opposite directions; the edges are
    // left for this effect's correctors.
    lfo.oscillator.setWaveType (WaveOscillator::sine);
    lfo.oscillator.stereo = true;
    lfo.oscillator.correctionMode = WaveOscillator::queueForOwner;

    using EffectSkeleton::ParamRow;

    EffectSkeleton::wrapParam (*this, mixParam);

    // The LFO's amplitude follows the position of "Depth" in its range; the process reads it in ms.
    auto* depth = LfoParameters::wrapAs (*this, "Depth", *lfo.getParam (WaveGenProcessor::ampIndex));
    depth->getValueObject()->setRange (0.025f, 10.0f);
    depth->setRange (0.025f, 10.0f);
    depth->setUnits ("ms");
    depth->setValueInUnits (8.0f);

    EffectSkeleton::declareParam (*this, ParamRow ("Feedback").units ("%").range (0.0f, 50.0f).initial (5.0f));

    LfoParameters::FrequencyRows freq;
    freq.normalisedHz = 0.1f;
    freq.beatStart = 1.0f / 64.0f;
    freq.beatEnd = 4.0f;
    freq.beatCentre = 0.5f;
    freq.initialMeasures = 1.0f;
    LfoParameters::wrapFrequency (*this, lfo, freq);

    LfoParameters::wrapAs (*this, "Warp", *lfo.getParam (WaveGenProcessor::warpIndex));

    EffectSkeleton::declareParam (*this, ParamRow ("Spread").units ("%").range (0.0f, 200.0f).initial (150.0f).defaultNormalised (0.5f));

    for (auto& fifo : scopeFifos)
        fifo.setSize (1000);

    finishConstruction();
}

FlangerProcessor::~FlangerProcessor()
{
    stopThreads();
}

void FlangerProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    const int block = juce::jmax (1, samplesPerBlock);
    const int bar = context->getSamplesPerBar();

    // Sized for the current bar already, so the first block does not have to grow them.
    feedback.prepare (juce::jmax (block, bar / 16));

    delay.prepare (juce::jmax ((int) (2.0 * sampleRate), bar, 2 * block), block);
    correction.clear();

    members.prepare (sampleRate, samplesPerBlock);
}

void FlangerProcessor::clearAudio()
{
    delay.clear();
    feedback.clear();
    correction.clear();
}

void FlangerProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());

    if (n <= 0 || channels <= 0)
        return;

    // A NaN or an infinity would stay in the lines and come back later.
    if (! allSamplesFinite (buffer, 2, n))
    {
        buffer.clear();
        clearAudio();
        lfo.renderBlock (n); // keeps the sweep in time
        return;
    }

    const int bar = context->getSamplesPerBar();

    if (lfo.getPlayHead() == nullptr)
        lfo.setPlayHead (getPlayHead());

    // A longer bar or block grows the rings (keeping their content); they never shrink until prepare.
    feedback.growTo (juce::jmax (n, bar / 16));
    delay.growTo (bar);

    const auto fb = (double) getParam (feedbackIndex)->getValueInUnits() / 100.0;
    const auto depth = (double) getParam (depthIndex)->getValueInUnits() * context->getSampleRate() / 1000.0;

    lfo.renderBlock (n);

    feedback.addInto (buffer);
    delay.write (buffer, 2.0 * depth);
    delay.read (lfo.getWorkBuffer(), (float) depth, depth, n);

    auto& wet = delay.getWet();

    const auto f = (double) lfo.getFrequency();
    const auto rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    correction.setRateFactor ((float) (2.0 * f / rate * (rateScale * 1024.0)));

    if (stepCorrectionEnabled)
        correction.apply (lfo.oscillator, wet, n);
    else
        lfo.oscillator.clearCorrections();

    feedback.writeFrom (wet, fb);

    // Width: 100 % leaves the image as it is, 0 % makes it mono, 200 % doubles the side.
    const auto v = getParam (spreadIndex)->getNormalisedValue();
    auto* left = wet.getWritePointer (0);
    auto* right = wet.getWritePointer (1);

    for (int k = 0; k < n; ++k)
    {
        const auto mid = (left[k] + right[k]) * 0.5f;
        const auto side = v * (left[k] - right[k]);
        left[k] = mid + side;
        right[k] = mid - side;
    }

    for (int i = 0; i < (n - scopePhase) / 10; ++i)
    {
        scopeFifos[0].push (left + scopePhase + 10 * i, 1);
        scopeFifos[1].push (right + scopePhase + 10 * i, 1);
    }
    scopePhase = (scopePhase + n) % 10;

    for (int c = 0; c < channels; ++c)
    {
        buffer.applyGain (c, 0, n, 0.7f);
        buffer.addFrom (c, 0, wet, c, 0, n, 0.7f);
    }

    if (! allSamplesFinite (buffer, 2, n))
    {
        buffer.clear();
        clearAudio();
    }
}
