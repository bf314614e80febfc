#include "effects/tone/overdrive/OverdriveProcessor.h"

#include "dsp/FiniteCheck.h"
#include "dsp/GainMath.h"
#include "dsp/SoftClip.h"
#include "effects/tone/EffectSkeleton.h"

#include <cmath>

namespace
{
constexpr float preGainMin = -100.0f, preGainMax = 24.0f;
// 0 dB as a linear proportion of the pre-gain range
constexpr float preGainDefault = 0.8064516f;
} // namespace

OverdriveProcessor::OverdriveProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    // the compressor's state is saved before the equaliser's
    members.add (compressor);
    members.add (multiBandEq);
    memberMidi.ensureSize (256);

    enabledParam.setValueInUnits (0.0f);
    effectId = id;

    using EffectSkeleton::ParamRow;

    EffectSkeleton::wrapParam (*this, enabledParam);
    EffectSkeleton::wrapParam (*this, mixParam)->setDefaultValue (1.0f, true);
    EffectSkeleton::declareParam (*this, ParamRow ("Pre Gain").outerRange (preGainMin, preGainMax).units ("dB").skewCentre (0.0f).initial (0.0f).defaultNormalised (preGainDefault));
    EffectSkeleton::declareParam (*this, ParamRow ("Fatten").outerRange (0.0f, 100.0f).units ("%").skewCentre (25.0f).initial (0.0f));

    for (const auto* name : { "Dist B", "Dist C", "Dist D", "Dist E" })
        EffectSkeleton::declareParam (*this, ParamRow (name).outerRange (0.0f, 100.0f).units ("%").initial (0.0f));

    EffectSkeleton::wrapParam (*this, *multiBandEq.getParam (MultiBandEQProcessor::lowIndex), "Lo");
    EffectSkeleton::wrapParam (*this, *multiBandEq.getParam (MultiBandEQProcessor::midIndex), "Mid");
    EffectSkeleton::wrapParam (*this, *multiBandEq.getParam (MultiBandEQProcessor::midHiIndex), "Mid-Hi");
    EffectSkeleton::wrapParam (*this, *multiBandEq.getParam (MultiBandEQProcessor::hiIndex), "Hi");
    EffectSkeleton::wrapParam (*this, *compressor.getParam (CompressorProcessor::thresholdIndex), "Threshold");
    EffectSkeleton::wrapParam (*this, *compressor.getParam (CompressorProcessor::ratioIndex), "Ratio");
    EffectSkeleton::declareParam (*this, ParamRow ("Gain").outerRange (0.0f, 24.0f).units ("dB").initial (0.0f));

    for (int i = 0; i < numStages; ++i)
        stages[(size_t) i].setOrder (HarmonicShaper::minOrder + i);

    members.clearDefaultPresetFlags();

    compressor.getParam (CompressorProcessor::autoReleaseIndex)->setValueInUnits (1.0f);
    compressor.getParam (CompressorProcessor::attackIndex)->setValueInUnits (0.25f);
    compressor.getParam (CompressorProcessor::windowIndex)->setValueInUnits (128.0f);
    compressor.getParam (CompressorProcessor::softClipIndex)->setValueInUnits (1.0f);

    finishConstruction();
}

OverdriveProcessor::~OverdriveProcessor()
{
    stopThreads();
}

void OverdriveProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    const auto block = juce::jmax (1, samplesPerBlock);
    for (auto* b : { &stageInput, &harmonics, &work })
    {
        b->setSize (2, block, false, true, false);
        b->clear();
    }

    for (auto& stage : stages)
        stage.prepare (block);

    members.prepare (sampleRate, samplesPerBlock);

    for (auto& filter : dcBlock)
    {
        filter.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, dcBlockHz, 1.0 / std::sqrt (2.0)));
        filter.reset();
    }

    scopePhase = 0;
}

void OverdriveProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (enabledParam.getValueObject() == nullptr || enabledParam.getValueInUnits() == 0.0f)
        return;

    const auto numSamples = buffer.getNumSamples();
    const auto capacity = work.getNumSamples();

    if (numSamples == 0 || capacity == 0)
        return;

    // a block longer than prepared goes through in prepared-size pieces
    for (int start = 0; start < numSamples; start += capacity)
        processChunk (buffer, start, juce::jmin (capacity, numSamples - start));
}

void OverdriveProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n)
{
    juce::AudioBuffer<float> w (work.getArrayOfWritePointers(), 2, n);
    juce::AudioBuffer<float> input (stageInput.getArrayOfWritePointers(), 2, n);
    juce::AudioBuffer<float> sum (harmonics.getArrayOfWritePointers(), 2, n);

    const auto channels = juce::jmin (2, buffer.getNumChannels());
    const auto preGain = decibelsToGain (getParam (preGainIndex)->getValueInUnits());

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.applyGain (c, start, n, preGain);

    for (int c = 0; c < 2; ++c)
        w.copyFrom (c, 0, buffer, juce::jmin (c, channels - 1), start, n);

    // the power curve: 0 % leaves the signal alone, 25 % takes the square root, 100 % the cube root
    const auto f = getParam (fattenIndex)->getNormalisedValue();
    if (f != 0.0f)
    {
        const auto e = 1.0f / (2.0f * f + 1.0f);

        for (int c = 0; c < 2; ++c)
        {
            auto* x = w.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                x[i] = (x[i] > 0.0f ? 1.0f : -1.0f) * std::pow (std::abs (x[i]), e);
        }
    }

    softClipStereo (w);

    sum.clear();
    for (int i = 0; i < numStages; ++i)
    {
        const auto u = getParam (distBIndex + i)->getNormalisedValue();
        if (u == 0.0f)
            continue;

        for (int c = 0; c < 2; ++c)
            input.copyFrom (c, 0, w, c, 0, n);

        stages[(size_t) i].process (input);

        for (int c = 0; c < 2; ++c)
            sum.addFrom (c, 0, input, c, 0, n, u);
    }

    // the clip goes first: clipping the DC-free sum would bring a DC back (about -58 dB at "Dist B" 100 %)
    softClipStereo (sum);

    for (int c = 0; c < 2; ++c)
        dcBlock[c].processSamples (sum.getWritePointer (c), n);

    for (int c = 0; c < 2; ++c)
        w.addFrom (c, 0, sum, c, 0, n);

    // one NaN or infinity would stay in the shapers' interpolators and filters and the DC block for good
    if (! allSamplesFinite (w, 2, n))
    {
        w.clear();
        clearHistory();
    }

    memberMidi.clear();
    multiBandEq.processBlock (w, memberMidi);
    memberMidi.clear();
    compressor.processBlock (w, memberMidi);

    const auto* gain = getParam (gainIndex);
    w.applyGain (gain->getValueObject() != nullptr ? decibelsToGain (gain->getValueInUnits()) : 1.0f);

    const auto* left = w.getReadPointer (0);
    const auto* right = w.getReadPointer (1);
    const auto count = (n - scopePhase) / scopeDecimation;
    for (int j = 0; j < count; ++j)
    {
        const auto at = scopePhase + scopeDecimation * j;
        const auto value = 0.5f * (left[at] + right[at]);
        scope.push (&value, 1);
    }
    scopePhase = (scopePhase + n) % scopeDecimation;

    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, start, w, c, 0, n);
}

void OverdriveProcessor::DcBlock::setCoefficients (const juce::IIRCoefficients& c) noexcept
{
    // JUCE's coefficients come normalised by a0
    b0 = c.coefficients[0];
    b1 = c.coefficients[1];
    b2 = c.coefficients[2];
    a1 = c.coefficients[3];
    a2 = c.coefficients[4];
}

void OverdriveProcessor::DcBlock::processSamples (float* samples, int numSamples) noexcept
{
    constexpr double flushLevel = 1.0e-8;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = (double) samples[i];
        const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;

        if (std::abs (x1) < flushLevel && std::abs (x2) < flushLevel && std::abs (y1) < flushLevel && std::abs (y2) < flushLevel)
        {
            reset();
            samples[i] = 0.0f;
        }
        else
        {
            samples[i] = (float) y;
        }
    }
}

void OverdriveProcessor::clearHistory()
{
    for (auto& stage : stages)
        stage.reset();

    for (auto& filter : dcBlock)
        filter.reset();
}

void OverdriveProcessor::loadExtraState (juce::ValueTree state)
{
    InternalPlugin::loadExtraState (state);
    applyPreGainRange();
}

void OverdriveProcessor::applyPreGainRange()
{
    // whatever range a saved state gave it, the pre-gain spans -100..24 dB with 0 dB at its centre
    auto* preGain = getParam (preGainIndex);
    preGain->setUnits ("dB");
    preGain->getValueObject()->setRange (preGainMin, preGainMax);
    preGain->setRange (preGainMin, preGainMax);
    preGain->setSkewForCentre (0.0f);
    preGain->setDefaultValue (preGainDefault, true);
}
