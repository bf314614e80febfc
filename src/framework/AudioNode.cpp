/*
 * Turns a node's volume, pan and mute into one smoothed gain per channel, applies these to audio
 * and keeps the input and output meters. Control flows in two steps: updateGains() sets the
 * targets, and the apply methods move the gains towards them while scaling the samples. The levels
 * of the last measured stereo block are kept with its addresses and length, so that another node
 * given the same samples can follow them without measuring again.
 */
#include "framework/AudioNode.h"

#include "dsp/GainMath.h"
#include "dsp/LevelMeter.h"
#include "dsp/WideMix.h"
#include "framework/EngineContext.h"
#include "framework/MidiParam.h"
#include "framework/ThemeIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
// Atomic, so nodes built on different threads still get different indices.
std::atomic<int> nodeCounter { 0 };

// A new target starts a ramp of full length from the current value, so an unchanged control must
// not set one on every block.
void setTargetIfChanged (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, float target)
{
    if (! juce::approximatelyEqual (smoother.getTargetValue(), target))
        smoother.setTargetValue (target);
}

// Asks first, because findColour() asserts on an id that has no colour; such an id gives
// transparent black instead.
juce::Colour lookAndFeelColour (int colourId)
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    return lf.isColourSpecified (colourId) ? lf.findColour (colourId) : juce::Colour();
}

// The meters of the node's output and input, and the faster ones of its own buffer.
constexpr MeterBallistics blockMeter { 0.95f, 0.05f, 0.00001f };
// Its RMS reads as silence at 1e-8 and below.
const MeterBallistics ownRmsMeter { 0.96f, 0.04f, std::nextafter (0.00000001f, 1.0f) };
constexpr MeterBallistics ownPeakMeter { 0.8f, 0.2f, 0.00001f };
} // namespace

AudioNode::AudioNode()
    : context (EngineContext::getShared()), index (nodeCounter++)
{
    const juce::NormalisableRange<float> unit (0.0f, 1.0f);

    volume = std::make_unique<MidiParam> ("Volume", unit);
    volume->setRange (-80.0f, 6.0f);
    volume->setUnits ("dB");
    volume->setValueInUnits (0.0f);
    // 0 dB lies at (0 + 80) / 86 = 0.9302326 of the range before any skew, so this number has to
    // change along with the range.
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
    solo->getValueObject()->setDisplayStyle ((int) lookAndFeelColour (ThemeIds::soloColourId).getARGB());

    mute = std::make_unique<MidiParam> ("Mute", unit);
    mute->setRange (0.0f, 1.0f);
    mute->setDefaultValue (0.0f, true);
    mute->setValueInUnits (0.0f);
    mute->setLearnButtonMode (1);
    mute->getValueObject()->setDisplayStyle ((int) lookAndFeelColour (ThemeIds::muteColourId).getARGB());

    mute->getValueObject()->setIconIds (ThemeIds::muteIcon, ThemeIds::muteIcon);

    prepare();
}

AudioNode::~AudioNode() = default;

void AudioNode::prepare()
{
    const auto setup = context->deviceSetup.get();

    // The buffer grows here but does not shrink: after 512 samples, a setup of 256 leaves it, and
    // so ownLength, at 512.
    if (buffer.getNumSamples() < setup.bufferSize)
        buffer.setSize (2, setup.bufferSize, true, true, false);

    ownLength = buffer.getNumSamples();
    followRate (setup.sampleRate);
}

void AudioNode::followSharedRate()
{
    followRate (context->deviceSetup.getSampleRate());
}

void AudioNode::followRate (double sampleRate)
{
    // Ten milliseconds in whole samples, rounded down: 441 at 44100 Hz, 220 at 22050 Hz. A rate of
    // 0 gives a length of 0, with which new targets are reached at once.
    const auto newRampLength = (int) std::floor ((double) (int) sampleRate * 0.01);

    // reset() jumps straight to the target, so calling it without a change of length would cut a
    // running fade short with an audible step.
    if (newRampLength != rampLength)
    {
        rampLength = newRampLength;
        leftGain.reset (rampLength);
        rightGain.reset (rampLength);
    }
}

void AudioNode::updateGains()
{
    // The audio thread's step: the ramp follows the shared rate, the buffer stays as prepared.
    followSharedRate();

    auto* muteValue = mute->getValueObject();

    // Mute goes through the same ramp as any other change, so it fades out instead of cutting off.
    // Volume, pan and the extra gain have no say while it is on.
    if (muteValue == nullptr || muteValue->getValue() != 0.0f)
    {
        setTargetIfChanged (leftGain, 0.0f);
        setTargetIfChanged (rightGain, 0.0f);
        return;
    }

    // The limits keep both divisions below away from zero. In the centre (0.5) each side gets 3 -
    // 3 / 0.5 = -3 dB; at 0.75 the left falls to -9 dB and the right rises to -1 dB; at the right
    // end (0.99) the left is near -297 dB.
    const auto e = juce::jlimit (0.01f, 0.99f, pan->getNormalisedValue());
    const auto leftPan = decibelsToGain (3.0f - 3.0f / (1.0f - e));
    const auto rightPan = decibelsToGain (3.0f - 3.0f / e);
    const auto volumeGain = decibelsToGain (volume->getValueInUnits());

    setTargetIfChanged (leftGain, volumeGain * leftPan * extraGain);
    setTargetIfChanged (rightGain, volumeGain * rightPan * extraGain);
}

void AudioNode::applyGainsTo (juce::AudioBuffer<float>& target, int numSamples)
{
    if (context->deviceSetup.getSampleRate() == 0.0 || numSamples <= 0)
        return;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>* gains[] = { &leftGain, &rightGain };

    for (int channel = 0; channel < 2; ++channel)
    {
        auto& gain = *gains[channel];
        const auto start = gain.getCurrentValue();
        // The gain advances even if the channel is then skipped, so a fade keeps time through
        // silent blocks. With a ramp of 441 samples from 0 to 1, a first block of 128 goes from 0
        // to about 0.29.
        gain.skip (numSamples);
        const auto end = gain.getCurrentValue();

        // Silence needs no scaling, and asking for a write pointer would drop the buffer's cleared
        // flag.
        if (channel >= target.getNumChannels() || target.hasBeenCleared())
            continue;

        // as applyGain scales a channel, in wider lanes
        if (juce::approximatelyEqual (start, end))
        {
            if (start == 0.0f)
                juce::FloatVectorOperations::clear (target.getWritePointer (channel), numSamples);
            else if (start != 1.0f)
                scaleSamples (target.getWritePointer (channel), start, numSamples);
        }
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
    // Follows the rate alone, not prepare(), so the buffer is not resized while it holds the audio
    // to be scaled.
    followSharedRate();
    ownLength = buffer.getNumSamples();
    applyGainsTo (buffer, ownLength);
}

void AudioNode::measureLevels (const juce::AudioBuffer<float>& source)
{
    const auto numSamples = source.getNumSamples();

    if (source.getNumChannels() != 2 || source.hasBeenCleared() || numSamples < 1)
    {
        // Forgets the last block, so that no other node takes its levels for this one.
        measured = {};
        ::measureLevels (outputRMS, outputPeak, source, numSamples, blockMeter, blockMeter);
        return;
    }

    measured.channels[0] = source.getReadPointer (0);
    measured.channels[1] = source.getReadPointer (1);
    measured.numSamples = numSamples;
    measureBlockLevels (measured.channels[0], measured.channels[1], numSamples, measured.levels[0], measured.levels[1]);
    followLevels (outputRMS, outputPeak, measured.levels, 2, numSamples, blockMeter, blockMeter);
}

// For a caller that has already measured the block: levels must hold two entries, left and right,
// and belong to exactly these samples, since they are recorded for other nodes as well.
void AudioNode::followOutputLevels (const juce::AudioBuffer<float>& samples, const BlockLevels* levels)
{
    jassert (samples.getNumChannels() == 2 && ! samples.hasBeenCleared());
    measured.channels[0] = samples.getReadPointer (0);
    measured.channels[1] = samples.getReadPointer (1);
    measured.numSamples = samples.getNumSamples();
    measured.levels[0] = levels[0];
    measured.levels[1] = levels[1];
    followLevels (outputRMS, outputPeak, measured.levels, 2, measured.numSamples, blockMeter, blockMeter);
}

// Compares addresses and length, not contents, so it holds only while the samples are unchanged
// since the other node measured them. On false no meter has moved and the caller has to measure
// for itself. This node's own record stays as it was either way.
bool AudioNode::followLevelsMeasuredBy (AudioNode& other, const juce::AudioBuffer<float>& samples)
{
    const auto& m = other.measured;

    if (samples.getNumChannels() != 2 || samples.hasBeenCleared() || m.numSamples != samples.getNumSamples()
        || m.channels[0] != samples.getReadPointer (0) || m.channels[1] != samples.getReadPointer (1))
        return false;

    followLevels (outputRMS, outputPeak, m.levels, 2, m.numSamples, blockMeter, blockMeter);
    return true;
}

void AudioNode::applyGainsAndMeasureLevels (juce::AudioBuffer<float>& target)
{
    prepare();

    const auto numSamples = target.getNumSamples();

    // A moving gain cannot be given as one constant, so ramps take the separate scale and measure
    // steps, as do the cases those steps handle themselves.
    if (target.getNumChannels() != 2 || target.hasBeenCleared() || numSamples <= 0
        || context->deviceSetup.getSampleRate() == 0.0 || leftGain.isSmoothing() || rightGain.isSmoothing())
    {
        applyGainsTo (target, numSamples);
        measureLevels (target);
        return;
    }

    // Steady gains: each channel scaled by one constant as applyGains scales it (1 leaves the samples,
    // 0 clears them), and measured in the same pass.
    float gains[] = { leftGain.getCurrentValue(), rightGain.getCurrentValue() };
    leftGain.skip (numSamples);
    rightGain.skip (numSamples);

    for (int channel = 0; channel < 2; ++channel)
    {
        if (gains[channel] == 0.0f)
        {
            juce::FloatVectorOperations::clear (target.getWritePointer (channel), numSamples);
            // The channel is already zero, so the pass below only has to measure it. Multiplying
            // by 0 instead would turn an infinity into NaN.
            gains[channel] = 1.0f;
        }
    }

    // The samples change in place, so an older record could still match by address and length
    // while holding levels from before the gain.
    measured = {};
    BlockLevels levels[2];
    scaleAndMeasureBlockLevels (target.getWritePointer (0), target.getWritePointer (1), gains[0], gains[1], numSamples,
                                levels[0], levels[1]);
    followLevels (outputRMS, outputPeak, levels, 2, numSamples, blockMeter, blockMeter);
}

void AudioNode::followInputLevels (const BlockLevels* levels, int numChannels, int numSamples)
{
    followLevels (inputRMS, inputPeak, levels, numChannels, numSamples, blockMeter, blockMeter);
}

void AudioNode::measureInputLevels (const juce::AudioBuffer<float>& source)
{
    ::measureLevels (inputRMS, inputPeak, source, source.getNumSamples(), blockMeter, blockMeter);
}

// Writes to the same output meters as measureLevels(), but with the constants for the node's own
// buffer, and records nothing for other nodes.
void AudioNode::measureOwnLevels()
{
    followSharedRate();
    ownLength = buffer.getNumSamples();
    ::measureLevels (outputRMS, outputPeak, buffer, ownLength, ownRmsMeter, ownPeakMeter);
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

    // A single channel counts as half of a pair: 0.5 alone gives 0.25.
    return (outputRMS[0] + (outputRMS.size() > 1 ? outputRMS[1] : 0.0f)) * 0.5f;
}
