#include "looper/SamplePlayerMidiAdaptor.h"

#include "looper/SamplePlayer.h"

SamplePlayerMidiAdaptor::SamplePlayerMidiAdaptor (SamplePlayer& t) : track (t)
{
    for (int i = 0; i < track.getNumParams(); ++i)
    {
        auto* param = track.getParam (i);
        lastHandled.add (param != nullptr ? param->getValue() : 0.0f);
        auto* counter = pressCounters.add (isMomentaryCommand (i) && param != nullptr ? new PressCounter() : nullptr);

        if (counter != nullptr)
            counter->watch (param->getValueObject());

        if (param != nullptr)
            param->addListener (this);
    }
}

SamplePlayerMidiAdaptor::~SamplePlayerMidiAdaptor()
{
    for (int i = 0; i < track.getNumParams(); ++i)
        if (auto* param = track.getParam (i))
            param->removeListener (this);
}

void SamplePlayerMidiAdaptor::takeCurrentValues()
{
    for (int i = 0; i < lastHandled.size(); ++i)
    {
        if (auto* param = track.getParam (i); param != nullptr && param->getValueObject() != nullptr)
            lastHandled.set (i, param->getValue());

        if (auto* counter = pressCounters[i])
            counter->take();
    }
}

float SamplePlayerMidiAdaptor::currentValue (int index) const
{
    auto* param = track.getParam (index);
    return param != nullptr && param->getValueObject() != nullptr ? param->getValueInUnits() : 0.0f;
}

bool SamplePlayerMidiAdaptor::isMomentaryCommand (int index)
{
    return index == SamplePlayer::stopIndex || index == SamplePlayer::clearIndex
           || (index >= SamplePlayer::firstClearCueIndex
               && index < SamplePlayer::firstClearCueIndex + SamplePlayer::numCues);
}

void SamplePlayerMidiAdaptor::parameterValueChanged (int index, float value)
{
    if (! juce::isPositiveAndBelow (index, lastHandled.size()))
        return;

    // Notifications arrive later than the changes they report, and each change may be reported twice
    // (the host's echo and the parameter's own). A momentary button acts once per press its value
    // object counted, or on a rising edge of the reported values; everything else acts on the value
    // the parameter holds now, so stale reports of the track's own switching cannot start it again.
    if (isMomentaryCommand (index))
    {
        // A press released before its report arrives is not in the reported values, only in the count.
        auto* counter = pressCounters[index];
        const auto presses = counter != nullptr ? counter->take() : 0;
        const bool rising = value > 0.0f && ! (lastHandled.getUnchecked (index) > 0.0f);
        lastHandled.set (index, value);

        for (int i = juce::jmax (presses, rising ? 1 : 0); --i >= 0;)
            dispatch (index, value > 0.0f ? value : 1.0f);

        return;
    }

    auto* param = track.getParam (index);
    value = param != nullptr ? param->getValue() : value;

    if (lastHandled.getUnchecked (index) == value)
        return;

    lastHandled.set (index, value);
    dispatch (index, value);
}

void SamplePlayerMidiAdaptor::dispatch (int index, float value)
{
    using P = SamplePlayer;

    if (index >= P::firstClearCueIndex && index < P::firstClearCueIndex + P::numCues)
    {
        if (value > 0.0f)
            track.clearCue (index - P::firstClearCueIndex);
        return;
    }

    switch (index)
    {
        case P::syncLockIndex:
        {
            if (currentValue (P::syncLockIndex) == 0.0f)
                break;

            auto* looping = track.getShifter().getParam (BPMShifter::loopingIndex);
            const bool looped = looping != nullptr && looping->getValueObject() != nullptr
                                && looping->getValueInUnits() != 0.0f;

            if (looped || track.isLongerThanMinute())
            {
                track.resyncTempo();
                track.releaseTempoHolds();
            }
            break;
        }

        case P::resyncIndex:
            if (value > 0.0f)
                track.resyncTempoPressed();
            else
                track.applyPlayMode();
            break;

        case P::tempoIndex:
        case P::pitchIndex:
        case P::speedIndex:
            track.applyPlayMode();
            break;

        case P::recordIndex:
            handleRecord (value);
            break;

        case P::stopIndex:
            if (value > 0.0f)
            {
                // a press, not a state: back to 0, so the next press is a change again
                track.getParam (P::stopIndex)->setNormalisedValue (0.0f, true, 0.0);
                track.stop();
            }
            break;

        case P::stackIndex:
            track.setStacking (value != 0.0f);
            break;

        case P::clearIndex:
            if (value > 0.0f)
            {
                track.getParam (P::clearIndex)->setNormalisedValue (0.0f, true, 0.0);
                track.clear();
            }
            break;

        case P::syncedLengthIndex:
            if (track.holdsAudio() && value != 0.0f && ! track.isRecording())
                track.setLoopLengthMeasures (currentValue (P::syncedLengthIndex));
            break;

        default:
            break;
    }
}

void SamplePlayerMidiAdaptor::handleRecord (float value)
{
    using P = SamplePlayer;

    if (track.holdsAudio())
    {
        if (track.isRecording())
        {
            track.stopRecording();
            return;
        }

        // Over audio, "Record" switches stacking: "Stack" follows it, and its own notification starts
        // or ends the stack once.
        auto* stack = track.getParam (P::stackIndex);

        if (stack != nullptr && stack->getValue() != value)
            stack->setNormalisedValue (value, false, 0.0);

        return;
    }

    auto* record = track.getParam (P::recordIndex);

    if (record == nullptr || record->getValueObject() == nullptr || record->getValueInUnits() == 0.0f)
        return;

    track.startRecording();
}
