/*
 * Chops the audio by driving a mixer node's volume with an envelope that the transport's steps
 * start or release. Once per block the position is turned into a step; a change of step draws from
 * the chances, then the envelope moves on by the block's length and its level becomes the node's
 * volume. The chances are the only extra state saved here.
 */
#include "effects/motion/chancegate/GaterProcessor.h"

#include "effects/tone/EffectSkeleton.h"

#include <cmath>

GaterProcessor::GaterProcessor() : InternalPlugin (EffectSkeleton::stereoBuses())
{
    effectId = id;
    mixParam.setNormalisedValue (1.0f, true, 0.0);

    EffectSkeleton::wrapParam (*this, *envelope.getParam (ADSR_Generator::attackIndex));
    EffectSkeleton::wrapParam (*this, *envelope.getParam (ADSR_Generator::releaseIndex));

    envelope.setDecayEnabled (false);
    finishConstruction();
}

GaterProcessor::~GaterProcessor()
{
    // The base destructor runs after this class's members are gone, so threads must end here.
    stopThreads();
}

int GaterProcessor::stepAt (double quarterNotes) noexcept
{
    // The bound keeps four times the position well inside a long long, where the cast is defined.
    if (! std::isfinite (quarterNotes) || std::abs (quarterNotes) > 1.0e12)
        return 0;

    // Position 4.3 gives 17.2, cut to 17, so step 1; -0.5 gives step -2.
    return (int) (static_cast<long long> (4.0 * quarterNotes) % 16);
}

void GaterProcessor::prepare (double sampleRate, int samplesPerBlock)
{
    setPlayConfigDetails (2, 2, sampleRate, samplesPerBlock);
    envelope.prepare (sampleRate);
    node.prepare();
}

void GaterProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto n = buffer.getNumSamples();

    // fully wet whatever a preset or the host set
    if (mixParam.getNormalisedValue() != 1.0f)
        mixParam.setNormalisedValue (1.0f, true, 0.0);

    // A stopped transport, or one without musical time, keeps the step: the gate holds as it is.
    const auto position = context->playHead.getPosition();

    if (position.hasValue() && position->getIsPlaying())
    {
        if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
        {
            const auto p = *ppq;

            // Steps are compared, not positions, so a jump landing on the same step number draws
            // nothing.
            if (stepAt (p) != stepAt ((double) previousPosition))
            {
                if (chances.shouldTrigger (stepAt (p)))
                    envelope.noteOn (true);
                else
                    envelope.noteOff (true);
            }

            previousPosition = (float) p;
        }
    }

    // Outside the transport test, so the envelope is advanced while stopped too.
    const auto level = juce::jlimit (0.0f, 1.0f, envelope.advance (n));

    if (node.volume->getNormalisedValue() != level)
        node.volume->setNormalisedValue (level, true, 0.0);

    node.updateGains();
    node.applyGains (buffer);
}

void GaterProcessor::saveExtraState (juce::ValueTree state)
{
    chances.saveState (state);
}

void GaterProcessor::loadExtraState (juce::ValueTree state)
{
    chances.restoreState (state);
}
