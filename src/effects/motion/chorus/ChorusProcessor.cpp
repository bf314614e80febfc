#include "effects/motion/chorus/ChorusProcessor.h"

#include "dsp/FiniteCheck.h"
#include "effects/motion/lfo/LfoParameters.h"
#include "effects/tone/EffectSkeleton.h"

#include <cmath>

ChorusProcessor::ChorusProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    members.add (lfo);

    effectId = id;
    enabledParam.setValueInUnits (1.0f);

    lfo.oscillator.correctionMode = WaveOscillator::queueForOwner;

    using EffectSkeleton::ParamRow;

    EffectSkeleton::wrapParam (*this, mixParam);

    LfoParameters::FrequencyRows freq;
    freq.beatStart = 1.0f / 8.0f;
    freq.beatEnd = 2.0f;
    freq.beatCentre = 0.5f;
    freq.initialMeasures = 0.25f;
    LfoParameters::wrapFrequency (*this, lfo, freq);

    EffectSkeleton::declareParam (*this, ParamRow ("Delay").outerRange (10.0f, 40.0f).units ("ms").range (10.0f, 40.0f).initialNormalised (0.5f));

    // The LFO's amplitude is "Depth" / 100; the process scales it again to a swing in samples.
    auto* depth = LfoParameters::wrapAs (*this, "Depth", *lfo.getParam (WaveGenProcessor::ampIndex));
    depth->setNormalisedValue (0.5f, true, 0.0);

    EffectSkeleton::declareParam (*this, ParamRow ("Stereo").range (0.0f, 1.0f).initial (0.0f).wholeNumbers().learnButtonMode (1));

    // Stereo from the start, whatever the switch says, until the switch is moved.
    lfo.oscillator.stereo = true;

    finishConstruction();
}

ChorusProcessor::~ChorusProcessor()
{
    stopThreads();
}

void ChorusProcessor::parameterValueChanged (int index, float newValue)
{
    InternalPlugin::parameterValueChanged (index, newValue);

    // Only a move of the switch sets the flag: a load that restores the switch as it was (the LFO's own
    // state restores the flag) and late reports of unchanged values leave it alone.
    if (index == stereoIndex)
        if (auto* stereo = getParam (stereoIndex); stereo != nullptr && stereo->getValueObject() != nullptr)
            if (const bool on = stereo->getValueInUnits() != 0.0f; on != stereoSwitch.exchange (on))
                lfo.oscillator.stereo = on;
}

void ChorusProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    const int block = juce::jmax (1, samplesPerBlock);
    // One second, or more when a block and the longest delay would not fit.
    delay.prepare (juce::jmax ((int) sampleRate, block + (int) (0.08 * sampleRate) + 2), block);
    correction.clear();

    members.prepare (sampleRate, samplesPerBlock);
}

void ChorusProcessor::clearAudio()
{
    delay.clear();
    correction.clear();
}

void ChorusProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (enabledParam.getValueObject() == nullptr || enabledParam.getValueInUnits() == 0.0f)
        return;

    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());

    if (n <= 0 || channels <= 0)
        return;

    if (! allSamplesFinite (buffer, 2, n))
    {
        buffer.clear();
        clearAudio();
        lfo.renderBlock (n); // keeps the sweep in time
        return;
    }

    if (lfo.getPlayHead() == nullptr)
        lfo.setPlayHead (getPlayHead());

    const auto sr = context->getSampleRate();
    auto* delayParam = getParam (delayIndex);
    const auto centre = std::trunc ((double) delayParam->getValueInUnits() / 1000.0 * sr);
    auto depth = (double) getParam (depthIndex)->getNormalisedValue() * (double) delayParam->getOuterRange().start / 1000.0 * sr;

    // The swing never reaches a delay of 0.
    if (centre <= depth)
        depth = centre - 1.0;

    delay.write (buffer, centre + std::abs (depth));
    lfo.renderBlock (n);
    delay.read (lfo.getWorkBuffer(), (float) depth, centre, n);

    markers.centreDelay.store ((float) centre, std::memory_order_relaxed);
    markers.modulationOffset.store (delay.getModulationOffset (0), std::memory_order_relaxed);
    markers.lineLength.store (delay.getLength(), std::memory_order_relaxed);

    auto& wet = delay.getWet();

    if (stepCorrectionEnabled)
    {
        const auto f = (double) lfo.getFrequency();
        correction.setRateFactor ((float) (2.0 * f / (sr > 0.0 ? sr : 44100.0) * (rateScale * 256.0)));
        correction.apply (lfo.oscillator, wet, n);
    }
    else
    {
        lfo.oscillator.clearCorrections();
    }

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
