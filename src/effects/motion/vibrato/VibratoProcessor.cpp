/*
 * Bends the pitch by reading the input back through a delay that an LFO sweeps. Each block adds
 * the stored feedback to the input, writes the sum to the delay line, reads the swept signal,
 * stores part of it for later feedback, and only then sets the stereo width and replaces the
 * buffer. The line and the ring carry sound from block to block, so a non-finite sample empties
 * both.
 */
#include "effects/motion/vibrato/VibratoProcessor.h"

#include "dsp/FiniteCheck.h"
#include "effects/motion/lfo/LfoParameters.h"
#include "effects/tone/EffectSkeleton.h"

VibratoProcessor::VibratoProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    members.add (lfo);

    effectId = id;
    enabledParam.setValueInUnits (1.0f);

    lfo.oscillator.setWaveType (WaveOscillator::sine);

    using EffectSkeleton::ParamRow;

    EffectSkeleton::wrapParam (*this, mixParam);

    // Always milliseconds, converted at the current rate.
    EffectSkeleton::declareParam (*this, ParamRow ("Depth").outerRange (0.05f, 10.0f).units ("ms").range (0.05f, 10.0f).initial (5.0f));
    EffectSkeleton::declareParam (*this, ParamRow ("Feedback").units ("%").range (0.0f, 50.0f).initial (5.0f));

    LfoParameters::FrequencyRows freq;
    freq.normalisedHz = 0.1f;
    freq.beatStart = 1.0f / 64.0f;
    freq.beatEnd = 2.0f;
    freq.initialMeasures = 0.25f;
    LfoParameters::wrapFrequency (*this, lfo, freq);

    LfoParameters::wrapAs (*this, "Skew", *lfo.getParam (WaveGenProcessor::warpIndex));

    EffectSkeleton::declareParam (*this, ParamRow ("Spread").units ("%").range (0.0f, 200.0f).initial (150.0f));

    lfo.oscillator.stereo = false;

    finishConstruction();
}

VibratoProcessor::~VibratoProcessor()
{
    // The members are destroyed only after this body, so the LFO and the delay still exist during
    // this call.
    stopThreads();
}

void VibratoProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);

    const int block = juce::jmax (1, samplesPerBlock);
    const int bar = context->getSamplesPerBar();

    // At least one block long even when a sixteenth of a bar is shorter: a bar of 96000 samples
    // gives 6000, which a block of 8192 would exceed.
    feedback.prepare (juce::jmax (block, bar / 16));

    delay.prepare ((int) (2.0 * sampleRate), block);

    members.prepare (sampleRate, samplesPerBlock);
}

void VibratoProcessor::clearAudio()
{
    // Both hold past sound, so clearing just one would let the other bring old samples back.
    delay.clear();
    feedback.clear();
}

void VibratoProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());

    if (n <= 0 || channels <= 0)
        return;

    // The input is not kept, so a NaN written now would only show a bar later.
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

    const auto fb = (double) getParam (feedbackIndex)->getValueInUnits() / 100.0;
    // In samples: 5 ms at 48 kHz is 240, and the line below makes room for twice that, 480.
    const auto depth = (double) getParam (depthIndex)->getValueInUnits() * getSampleRate() / 1000.0;

    // The feedback ring only grows, so no block runs past it; the line follows the bar, but always holds
    // a block and the longest delay.
    feedback.growTo (juce::jmax (n, bar / 16));
    delay.resizeTo (juce::jmax (bar, n + (int) (2.0 * depth) + 4));

    lfo.renderBlock (n);

    // Must come before the write, so that the returned signal passes through the swept delay
    // again.
    feedback.addInto (buffer);
    delay.write (buffer, 2.0 * depth);
    delay.read (lfo.getWorkBuffer(), (float) depth, depth, n);

    auto& wet = delay.getWet();

    // Taken before the width is changed, so "Spread" does not build up with each pass. At the top
    // setting of 50 % fb is 0.5.
    feedback.writeFrom (wet, fb);

    const auto s = getParam (spreadIndex)->getValueInUnits() / 100.0f;
    auto* left = wet.getWritePointer (0);
    auto* right = wet.getWritePointer (1);

    for (int k = 0; k < n; ++k)
    {
        const auto mid = (left[k] + right[k]) * 0.5f;
        // Scales the difference between the channels and leaves their mean alone: 0 gives mono, 1
        // changes nothing. At 150 %, left 1 and right 0 give mid 0.5 and side -0.75, so left
        // becomes 1.25 and right -0.25.
        const auto side = s * (right[k] - left[k]) * 0.5f;
        left[k] = mid - side;
        right[k] = mid + side;
    }

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, wet, c % 2, 0, n);

    for (int i = 0; i < (n - scopePhase) / 10; ++i)
    {
        scopeFifos[0].push (buffer.getReadPointer (0) + scopePhase + 10 * i, 1);
        if (buffer.getNumChannels() > 1)
            scopeFifos[1].push (buffer.getReadPointer (1) + scopePhase + 10 * i, 1);
    }
    scopePhase = (scopePhase + n) % 10;

    // Finite input can still give a non-finite result, which by now is in the feedback ring too;
    // without the clearing it would return in later blocks.
    if (! allSamplesFinite (buffer, 2, n))
    {
        buffer.clear();
        clearAudio();
    }
}
