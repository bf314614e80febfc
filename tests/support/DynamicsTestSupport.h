#pragma once

#include "framework/EngineContext.h"
#include "framework/InternalPlugin.h"
#include "support/FakePlayHead.h"
#include "support/JuceTest.h"

#include <cmath>
#include <functional>

// Drives a dynamics effect with known signals block by block and measures what comes out.
namespace rivetta::test
{
// A signal by channel and sample index.
using Signal = std::function<float (int channel, juce::int64 index)>;

inline Signal sineAt (double rate, double amplitude, double hz = 1000.0)
{
    return [=] (int, juce::int64 i) { return (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * hz * (double) i / rate)); };
}

// A square wave of the given amplitude, period in samples.
inline Signal squareOf (float amplitude, int period = 44)
{
    return [=] (int, juce::int64 i) { return (i % period) < period / 2 ? amplitude : -amplitude; };
}

// The amplitude of a sine whose RMS is the given level.
inline double sineAmplitudeForRmsDb (double db)
{
    return std::sqrt (2.0) * std::pow (10.0, db / 20.0);
}

// The level in dB of one channel over [start, end).
inline double rmsDb (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return 10.0 * std::log10 (std::max (sum / juce::jmax (1, end - start), 1.0e-30));
}

// Every sample of the output equals the signal that went in.
inline testing::AssertionResult isUnchanged (const juce::AudioBuffer<float>& out, const Signal& signal)
{
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (out.getSample (c, i) != signal (c, i))
                return testing::AssertionFailure() << out.getSample (c, i) << " for " << signal (c, i) << " at " << i << " channel " << c;
    return testing::AssertionSuccess();
}

// Lets the message thread deliver parameter changes to the processor's handler.
inline void deliverParameterChanges()
{
    pumpMessages (20);
}

// The processor at a rate and block size, with a playing transport at 120 bpm and the shared rate set.
struct DynamicsRig
{
    DynamicsRig (InternalPlugin& processorToUse, double rateToUse, int blockToUse, int channelsToUse = 2)
        : processor (processorToUse), rate (rateToUse), block (blockToUse), channels (channelsToUse)
    {
        auto context = EngineContext::getShared();
        context->deviceSetup.set (rate, block);
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, block);
        deliverParameterChanges();
    }

    // Runs seconds of the signal (through process, or processBlock as a slot would) and answers the
    // output; per-channel signals may be given, the last one repeating.
    juce::AudioBuffer<float> run (double seconds, const Signal& signal, bool wholeBlock = false)
    {
        return runSamples ((int) std::lround (seconds * rate), signal, wholeBlock);
    }

    juce::AudioBuffer<float> runSamples (int total, const Signal& signal, bool wholeBlock = false)
    {
        juce::AudioBuffer<float> out (channels, total);
        juce::AudioBuffer<float> work (channels, block);
        juce::MidiBuffer midi;

        for (int done = 0; done < total; done += block)
        {
            const auto n = juce::jmin (block, total - done);
            work.setSize (channels, n, false, false, true);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    work.setSample (c, i, signal (c, position + i));

            if (wholeBlock)
                processor.processBlock (work, midi);
            else
                processor.process (work, midi);

            midi.clear();
            position += n;

            for (int c = 0; c < channels; ++c)
                out.copyFrom (c, done, work, c, 0, n);
        }

        return out;
    }

    InternalPlugin& processor;
    FakePlayHead head { 120.0, 0.0, true, 4 };
    double rate;
    int block, channels;
    juce::int64 position = 0;
};
} // namespace rivetta::test
