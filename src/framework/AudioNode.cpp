#include "framework/AudioNode.h"

#include "app/MySharedData.h"
#include "framework/MidiParam.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

namespace
{
std::atomic<int> nodeCounter { 0 };

constexpr int reservedMeterChannels = 8;

float decibelsToGainOrZero (float dB)
{
    return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
}

void setTargetIfChanged (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, float target)
{
    if (! juce::approximatelyEqual (smoother.getTargetValue(), target))
        smoother.setTargetValue (target);
}

juce::Colour lookAndFeelColour (int colourId)
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    return lf.isColourSpecified (colourId) ? lf.findColour (colourId) : juce::Colour();
}

// A level that is not a number (a blown-up channel) reads as silence, so the meter recovers.
float safeLevel (float level)
{
    return std::isnan (level) ? 0.0f : juce::jlimit (0.0f, 1.0f, level);
}
} // namespace

AudioNode::AudioNode()
    : sharedData (getSharedData()), index (nodeCounter++)
{
    for (auto* meter : { &inputRMS, &inputPeak, &outputRMS, &outputPeak })
        meter->ensureStorageAllocated (reservedMeterChannels);

    ensureStyleSheet();

    const juce::NormalisableRange<float> unit (0.0f, 1.0f);

    volume = std::make_unique<MidiParam> ("Volume", unit);
    volume->setRange (-80.0f, 6.0f);
    volume->setUnits ("dB");
    volume->setValueInUnits (0.0f);
    volume->setDefaultValue (0.9302326f, true);
    volume->setSkew (4.0f);

    pan = std::make_unique<MidiParam> ("Pan", unit);
    pan->setRange (-100.0f, 100.0f);
    pan->setUnits ("%");
    pan->setValueInUnits (0.0f);
    pan->setDefaultValue (0.5f, true);

    solo = std::make_unique<MidiParam> ("Solo", unit);
    solo->setDisplayName ("S");
    solo->setRange (0.0f, 1.0f);
    solo->setDefaultValue (0.0f, true);
    solo->setLearnButtonMode (1);
    solo->getValueObject()->setDisplayStyle ((int) lookAndFeelColour (10029).getARGB());

    mute = std::make_unique<MidiParam> ("Mute", unit);
    mute->setRange (0.0f, 1.0f);
    mute->setDefaultValue (0.0f, true);
    mute->setValueInUnits (0.0f);
    mute->setLearnButtonMode (1);
    mute->getValueObject()->setDisplayStyle ((int) lookAndFeelColour (10028).getARGB());

    if (auto* style = StyleSheet::getCurrent())
        mute->getValueObject()->setIcons (style->getIconPath (StyleSheet::muteIcon),
                                          style->getIconPath (StyleSheet::muteIcon));

    prepare();
}

AudioNode::~AudioNode() = default;

void AudioNode::prepare()
{
    const auto& setup = sharedData->deviceSetup;
    const auto blockSize = setup.bufferSize;

    if (buffer.getNumSamples() < blockSize)
        buffer.setSize (2, blockSize, true, true, false);

    ownLength = buffer.getNumSamples();

    const auto newRampLength = (int) std::floor ((double) (int) setup.sampleRate * 0.01);

    if (newRampLength != rampLength)
    {
        rampLength = newRampLength;
        leftGain.reset (rampLength);
        rightGain.reset (rampLength);
    }
}

void AudioNode::updateGains()
{
    prepare();

    auto* muteValue = mute->getValueObject();

    if (muteValue == nullptr || muteValue->getValue() != 0.0f)
    {
        setTargetIfChanged (leftGain, 0.0f);
        setTargetIfChanged (rightGain, 0.0f);
        return;
    }

    const auto e = juce::jlimit (0.01f, 0.99f, pan->getNormalisedValue());
    const auto leftPan = decibelsToGainOrZero (3.0f - 3.0f / (1.0f - e));
    const auto rightPan = decibelsToGainOrZero (3.0f - 3.0f / e);
    const auto volumeGain = decibelsToGainOrZero (volume->getValueInUnits());

    setTargetIfChanged (leftGain, volumeGain * leftPan * extraGain);
    setTargetIfChanged (rightGain, volumeGain * rightPan * extraGain);
}

void AudioNode::applyGainsTo (juce::AudioBuffer<float>& target, int numSamples)
{
    if (sharedData->deviceSetup.sampleRate == 0.0 || numSamples <= 0)
        return;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>* gains[] = { &leftGain, &rightGain };

    for (int channel = 0; channel < 2; ++channel)
    {
        auto& gain = *gains[channel];
        const auto start = gain.getCurrentValue();
        gain.skip (numSamples);
        const auto end = gain.getCurrentValue();

        if (channel >= target.getNumChannels() || target.hasBeenCleared())
            continue;

        if (juce::approximatelyEqual (start, end))
            target.applyGain (channel, 0, numSamples, start);
        else
            target.applyGainRamp (channel, 0, numSamples, start, end);
    }
}

void AudioNode::applyGains (juce::AudioBuffer<float>& target)
{
    prepare();
    applyGainsTo (target, target.getNumSamples());
}

void AudioNode::applyGainsToOwnBuffer()
{
    prepare();
    applyGainsTo (buffer, ownLength);
}

void AudioNode::growMeters (juce::Array<float>& rms, juce::Array<float>& peak, int numChannels)
{
    while (rms.size() < numChannels)
        rms.add (0.0f);
    while (peak.size() < numChannels)
        peak.add (0.0f);
}

void AudioNode::measureInto (juce::Array<float>& rms, juce::Array<float>& peak,
                             const juce::AudioBuffer<float>& source, int numSamples)
{
    const auto numChannels = source.getNumChannels();
    growMeters (rms, peak, numChannels);
    const bool silent = numSamples < 1 || source.hasBeenCleared();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto r = silent ? 0.0f : safeLevel (source.getRMSLevel (channel, 0, numSamples));
        auto entry = juce::jmax (rms[channel], r) * 0.95f + r * 0.05f;
        rms.set (channel, entry < 0.00001f ? 0.0f : entry);

        const auto q = silent ? 0.0f : safeLevel (source.getMagnitude (channel, 0, numSamples));
        entry = juce::jmax (peak[channel], q) * 0.95f + q * 0.05f;
        peak.set (channel, entry < 0.00001f ? 0.0f : entry);
    }
}

void AudioNode::measureLevels (const juce::AudioBuffer<float>& source)
{
    measureInto (outputRMS, outputPeak, source, source.getNumSamples());
}

void AudioNode::measureInputLevels (const juce::AudioBuffer<float>& source)
{
    measureInto (inputRMS, inputPeak, source, source.getNumSamples());
}

void AudioNode::measureOwnLevels()
{
    prepare();

    const auto numChannels = buffer.getNumChannels();
    growMeters (outputRMS, outputPeak, numChannels);
    const bool silent = ownLength < 1 || buffer.hasBeenCleared();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto r = silent ? 0.0f : safeLevel (buffer.getRMSLevel (channel, 0, ownLength));
        auto entry = juce::jmax (outputRMS[channel], r) * 0.96f + r * 0.04f;
        outputRMS.set (channel, std::abs (entry) <= 0.00000001f ? 0.0f : entry);

        const auto q = silent ? 0.0f : safeLevel (buffer.getMagnitude (channel, 0, ownLength));
        entry = juce::jmax (outputPeak[channel], q) * 0.8f + q * 0.2f;
        outputPeak.set (channel, entry < 0.00001f ? 0.0f : entry);
    }
}

void AudioNode::saveState (juce::ValueTree& tree)
{
    for (auto* param : { volume.get(), pan.get(), mute.get(), solo.get() })
        param->saveState (tree);
}

void AudioNode::loadState (juce::ValueTree& tree)
{
    for (auto* param : { volume.get(), pan.get(), mute.get(), solo.get() })
        param->loadState (tree);
}

float AudioNode::getAverageLevel() const
{
    if (outputRMS.isEmpty())
        return 0.0f;

    return (outputRMS[0] + (outputRMS.size() > 1 ? outputRMS[1] : 0.0f)) * 0.5f;
}
