/*
 * Scales a block by one linear gain taken from the dB parameter. process reads the target once per
 * block, ramps from lastGain to it on every channel, then keeps it as the next block's start, so
 * lastGain is the only audio state and prepare has nothing to set up. It starts at 0, so the first
 * block fades in from silence.
 */
#include "effects/tone/gain/GainProcessor.h"
#include "dsp/GainMath.h"
#include "dsp/WideMix.h"

#include "effects/tone/EffectSkeleton.h"

#include <cmath>

GainProcessor::GainProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    effectId = id;

    // 0 dB sits at the middle of the travel; the default is its linear position, 100 / 124.
    EffectSkeleton::declareParam (*this,
                                  EffectSkeleton::ParamRow ("Gain")
                                      .units ("dB")
                                      .range (-100.0f, 24.0f)
                                      .skewCentre (0.0f)
                                      .initial (0.0f)
                                      .defaultNormalised (0.8064516f));
}

GainProcessor::~GainProcessor()
{
    stopThreads();
}

void GainProcessor::prepare (double, int) {}

float GainProcessor::gainForDecibels (float decibels) noexcept
{
    return decibelsToGain (decibels);
}

void GainProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    auto* gain = getParam (0);
    const auto target = gainForDecibels (gain != nullptr ? gain->getValueInUnits() : 0.0f);
    const auto n = buffer.getNumSamples();
    const auto start = lastGain;

    // a steady unit gain leaves every sample as it is
    if (n > 0 && ! buffer.hasBeenCleared() && ! (start == 1.0f && target == 1.0f))
    {
        // Shared by the channels, each of which begins again at start: going from 1.0 to 0.5 over
        // 4 samples gives -0.125.
        const auto step = (target - start) / (float) n;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* samples = buffer.getWritePointer (c);

            if (start == target)
                scaleSamples (samples, start, n);
            else
                scaleSamplesWithRamp (samples, start, step, n);
        }
    }

    // Taken over even when the samples were skipped, so a cleared or empty block completes a gain
    // change without a ramp.
    lastGain = target;
}
