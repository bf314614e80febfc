#include "looper/SamplePlayer.h"

#include "dsp/BarPhase.h"
#include "dsp/GainMath.h"
#include "looper/SamplePlayerBlockRoad.h"
#include "looper/SamplePlayerEffectsHost.h"

#include <cmath>

//==============================================================================
void SamplePlayer::releaseEnvelope()
{
    shifter.releaseEnvelope (true);
}

void SamplePlayer::launchAt (int position, float velocity)
{
    if (position == -1)
        position = (int) ((float) getClipLength() * cues[0]);

    if (! holdsAudio())
        return;

    shifter.seek ((double) position, 0.0, 1.0f);

    if (valueOf (syncPositionIndex) == 0.0f && valueOf (syncLockIndex) == 0.0f)
        shifter.setSyncPosition ((float) position);

    const auto gain = velocityToGain (velocity);
    velocityGain = gain;
    node.extraGain = gain;

    // want play first: a block between the two would otherwise take the loop for one that is to stop
    wantPlay = true;
    playing = true;
    markNodeGainsChanged();
}

void SamplePlayer::setLooping (bool on)
{
    if (isLooping() == on)
        return;

    playMode = on ? 0 : 1;
    shifter.getParam (BPMShifter::loopingIndex)->setValueInUnits (on ? 1.0f : 0.0f);
    node.extraGain = 1.0f;

    if (on && valueOf (syncLockIndex) != 0.0f && playing)
        setValueOf (tempoIndex, (float) computeTargetTempo());
}

void SamplePlayer::setPlayMode (int mode)
{
    mode = juce::jlimit (0, 3, mode);
    setLooping (mode == 0);
    playMode = mode;
}

void SamplePlayer::setStacking (bool on)
{
    // Never stack into a buffer that is still being recorded or folded: note the wish for later.
    if (recording || isRecordHelperRunning())
    {
        stackAfterRecording = on;
        return;
    }

    // The echo of the track's own "Stack" switch must not act twice.
    if (stacking == on)
        return;

    if (on && ! holdsAudio())
    {
        const auto barLength = (int) getSharedSamplesPerBar();
        clip->startEmptyTake (barLength, barLength, false);
    }

    const bool wasPlaying = playing;

    if (on)
    {
        wantPlay = true;
        playing = true;
        shifter.setWritePosition ((float) (int) shifter.getReadPosition());

        // a loop that was not playing starts on the bar (the jump moves the write head with it)
        if (! wasPlaying && isLooping() && valueOf (syncLockIndex) != 0.0f)
            resync();
    }

    stacking = on;

    const auto target = on ? 1.0f : 0.0f;

    for (auto index : { recordIndex, stackIndex })
        if (valueOf (index) != target)
            getParam (index)->setNormalisedValue (target, false, 0.0);

    sendChangeMessage();
}

void SamplePlayer::startRecording()
{
    clip->clear();
    clipFileExists = false;

    // One bar to start with, in a take with room for a while; the record helper keeps room ahead.
    const auto barLength = (int) getSharedSamplesPerBar();
    const auto room = (int) juce::jmax ((double) barLength * 4.0, getTrackSampleRate() * recordingRoomSeconds);
    clip->startEmptyTake (barLength, room, true);

    setValueOf (syncedLengthIndex, 1.0f);
    setValueOf (tempoIndex, 1.0f);
    setValueOf (speedIndex, 0.0f);
    setValueOf (pitchIndex, 0.0f);

    // a fresh take loops over all of itself until it is folded into bars
    loopPoints[0]->setValueInUnits (0.0f);
    loopPoints[1]->setValueInUnits (1.0f);

    int start = 0;

    if (isLooping() && barLength > 0)
    {
        const auto phase = getBarPhase (context->playHead.getPosition());
        const auto block = context->deviceSetup.getBufferSize();
        start = ((int) (phase * barLength - block + barLength)) % barLength;
        start = start < 0 ? start + barLength : start;
    }

    recordStart = start;
    shifter.seek ((double) start, 0.0, 1.0f);
    shifter.setWritePosition ((double) start);
    recording = true;

    if (isLooping())
    {
        wantPlay = true;
        playing = true;
    }

    recordHelper->recordingStarted();
    focus();
    sendChangeMessage();
}

void SamplePlayer::stopRecording()
{
    if (stacking)
    {
        recording = false;
        stacking = false;
    }
    else if (isLooping())
    {
        finishPending = true;
        setState (TrackState::recordingEnds);
    }
    else
    {
        finishRecording();
    }

    markNodeGainsChanged();
}

void SamplePlayer::finishRecording()
{
    road->finishRecording();
}

void SamplePlayer::stop()
{
    playing = false;
    wantPlay = false;
    stacking = false;
    releaseEnvelope();
}

void SamplePlayer::clear()
{
    setDirty (true);
    setValueOf (launchIndex, 0.0f);

    if (playing)
        stop();

    playing = false;
    wantPlay = false;
    shifter.resetEnvelope();

    clearTrackData();
    createMetaAndStateTrees();

    shifter.resetParameters();

    setValueOf (speedIndex, 0.0f);
    setValueOf (pitchIndex, 0.0f);
    setValueOf (tempoIndex, 1.0f);
    finishPending = false;
    stackAfterRecording = false;
    setValueOf (recordIndex, 0.0f);
    setValueOf (stackIndex, 0.0f);
    recording = false;
    stacking = false;

    clip->clear();
    clipFileExists = false;

    if (! isInState (TrackState::empty))
        setState (TrackState::empty);
}

void SamplePlayer::toggleLoopPlay()
{
    if (! holdsAudio())
        return;

    wantPlay = ! wantPlay;
    markNodeGainsChanged();

    if (wantPlay)
        focus();
}

void SamplePlayer::releaseIfGatedOrFinished()
{
    if (playMode == 2 || getPlayPositionRatio() >= 1.0f)
        stop();
}

void SamplePlayer::cyclePlayMode()
{
    switch (playMode.load())
    {
        case 0:
            setLooping (false);
            playMode = 1;
            break;
        case 1:
            setLooping (false);
            playMode = 2;
            break;
        case 2:
            if ((double) getClipLength() >= 0.8 * getSharedSamplesPerBar())
            {
                setLooping (true);
                playMode = 0;
            }
            else
            {
                playMode = 1;
            }
            break;
        default:
            break; // a long track stays one
    }

    applyPlayMode();
    sendChangeMessage();
}

void SamplePlayer::applyPlayMode()
{
    const auto rate = getSharedSampleRate();

    if (rate == 0.0)
        return;

    auto& env = getEnvelope();

    if ((double) getClipLength() / rate > 60.0)
    {
        setLooping (false);
        playMode = 3;
    }
    else
    {
        if (playMode == 3)
            playMode = 1;

        if ((playMode == 1 || playMode == 2) && isLooping())
            playMode = 0;

        if (playMode == 0)
        {
            setLooping (true);
            computeSyncPosition();
            env.decayEnabled = false;
        }
        else
        {
            if (playMode == 1)
                env.setDecayEnabled (true);
            else
                env.decayEnabled = true;

            // One-shots time their envelope in milliseconds, not in beats.
            for (auto index : { attackIndex, releaseIndex })
            {
                auto* p = getParam (index);
                auto* vo = p->getValueObject();

                if (vo->getBeatType() != 0)
                    vo->setBeatQuantisation (0);

                vo->setRange (0.1f, 6000.0f);
                vo->setUnits ("ms");
                vo->setValue (juce::jlimit (0.1f, 6000.0f, vo->getValue()));
                p->sendChangeMessage();
            }
        }
    }

    if (valueOf (syncLockIndex) != 0.0f && ! scrubbing)
        resyncTempo();
}

void SamplePlayer::computeSyncPosition() { computeSyncPosition (context->playHead.getPpqPosition()); }

void SamplePlayer::computeSyncPosition (double ppq)
{
    if (! isLooping())
    {
        shifter.setSyncPosition (0.0f);
        return;
    }

    const auto m = (double) valueOf (syncedLengthIndex);
    const auto b = (double) context->playHead.getTimeSigNumerator();
    const auto span = m * b;

    if (! (span > 0.0))
        return;

    shifter.setSyncPosition ((float) (int) (std::fmod (ppq, span) / span * (double) getClipLength()));
}

void SamplePlayer::resync()
{
    // A take the record helper folds is not yet the loop: its hand-back resyncs the track.
    if (isRecordHelperRunning() || ! holdsAudio())
        return;

    // Between blocks the transport's position is not yet the next block's: the next block jumps.
    if (shifter.hasRenderingThread())
    {
        pendingSync = (int) PendingSync::resync;
        return;
    }

    // where the next block starts: in a plug-in the position read is the last block's start
    resyncAt (context->playHead.getNextBlockPpq());
}

void SamplePlayer::resyncAt (double ppq)
{
    if (valueOf (syncLockIndex) != 0.0f && ! isLongerThanMinute())
        computeSyncPosition (ppq);

    shifter.seek ((double) shifter.getSyncPosition(), 0.0, 1.0f);
}

void SamplePlayer::lockToBarAt (double ppq)
{
    // The head keeps the bar of the loop it is in and takes the transport's place within the bar.
    const auto length = (double) getClipLength();
    const auto measures = (double) valueOf (syncedLengthIndex);

    if (length <= 0.0 || measures <= 0.0 || isLongerThanMinute())
        return;

    // The head runs at the tempo its bars ask for from this block on: the tempo of a take of another
    // length, corrected only after the block, would carry it off the bar again by a block's worth.
    if (playMode != 3 && ! stacking)
        followMasterTempo();

    seekOntoTheBar (ppq, 0.25, length);
}

void SamplePlayer::followMasterTempo()
{
    // Every change is followed: a tolerance, however small, lets the loop leave the bar without bound.
    const auto m = computeTargetTempo();

    if (! std::isfinite (m) || std::abs ((double) valueOf (tempoIndex) - m) <= tempoFollowTolerance)
        return;

    setValueOf (tempoIndex, (float) m);
    shifter.setTempo ((float) m);
}

double SamplePlayer::barError (double ppq) const
{
    const auto length = (double) getClipLength();
    const auto measures = (double) valueOf (syncedLengthIndex);
    const auto beats = (double) juce::jlimit (2, 20, context->playHead.getTimeSigNumerator());

    if (length <= 0.0 || measures <= 0.0)
        return 0.0;

    // the head's own double: the float read position is a sixtieth of a sample coarse at two bars
    const auto bar = length / measures;
    const auto within = std::fmod (ppq, beats) / beats * bar;
    auto error = within - std::fmod (shifter.getExactReadPosition(), bar);

    if (error > bar * 0.5)
        error -= bar;
    else if (error < -bar * 0.5)
        error += bar;

    return error;
}

void SamplePlayer::seekOntoTheBar (double ppq, double tolerance, double largest)
{
    const auto error = barError (ppq);

    if (! (std::abs (error) >= tolerance && std::abs (error) <= largest))
        return;

    const auto length = (double) getClipLength();
    auto target = std::fmod (shifter.getExactReadPosition() + error, length);
    shifter.seek (target < 0.0 ? target + length : target, 0.0, 1.0f);
}

void SamplePlayer::keepOnTheBar (double ppq)
{
    // Only a loop whose bars are the master's bars: read at the rate its bars ask for, at the tempo
    // that fits them to the master's. A loop started on the sample the bar line falls in lies up to a
    // sample ahead; the head's float tempo, a factor within 1e-5 of 1 played as 1, the transport's
    // single-precision steps and a host's tempo moving within a block all drift it from the bar. Past
    // half a sample the head moves onto the bar (the shifter crossfades the jump). An error above a
    // 128th of a bar is a move of the transport or of the head itself, not drift, and is left to the
    // resync.
    if (! playing || ! wantPlay || recording || stacking || finishPending || ! isLooping() || playMode == 3
        || valueOf (syncLockIndex) == 0.0f || valueOf (freqIndex) != 1.0f || valueOf (speedIndex) != 0.0f
        || valueOf (sliceTriggerIndex) > 0.0f || shifter.getNumPendingTriggers() > 0 || ! holdsAudio()
        || isLongerThanMinute() || ! isTransportPlaying())
        return;

    const auto m = computeTargetTempo();

    if (! std::isfinite (m) || std::abs ((double) valueOf (tempoIndex) - m) > tempoFollowTolerance)
        return;

    const auto bar = (double) getClipLength() / (double) valueOf (syncedLengthIndex);
    seekOntoTheBar (ppq, 0.5, juce::jmax (2.0, bar / 128.0));
}

void SamplePlayer::performPendingSync (double blockStartPpq)
{
    const auto kind = (PendingSync) pendingSync.exchange ((int) PendingSync::none);

    if (kind == PendingSync::none)
    {
        keepOnTheBar (blockStartPpq);
        return;
    }

    // a take being recorded keeps its heads where the recording puts them
    if (! holdsAudio() || recording)
        return;

    if (kind == PendingSync::resync)
    {
        resyncAt (blockStartPpq);
        return;
    }

    if (kind == PendingSync::lockToBar)
    {
        lockToBarAt (blockStartPpq);
        return;
    }

    // a finished take starts where the bar is at this block's first sample
    auto position = *context->playHead.getPosition();
    position.setPpqPosition (blockStartPpq);
    const auto rate = getSampleRate() > 0.0 ? getSampleRate() : getTrackSampleRate();
    const auto barSamples = juce::jmax (1, (int) getSamplesPerBarFor (rate, position));
    launchAt ((int) ((double) barSamples * getBarPhase (position)), 1.0f);
}

void SamplePlayer::resyncTempo()
{
    if (valueOf (resyncIndex) == 1.0f)
        return;

    performResyncTempo();
}

void SamplePlayer::resyncTempoPressed()
{
    if (resyncEchoPending.exchange (false))
        return;

    performResyncTempo();
}

void SamplePlayer::performResyncTempo (bool moveHead)
{
    if (isLoading() || isSaving())
        return;

    // As in resync: not while the record helper folds the take.
    if (isRecordHelperRunning())
        return;

    if (valueOf (resyncIndex) != 1.0f)
    {
        // the adaptor hears of this switch too; that notification is our own echo, not a press
        resyncEchoPending = true;
        setValueOf (resyncIndex, 1.0f);
    }

    setValueOf (freqIndex, 1.0f);
    setValueOf (speedIndex, 0.0f);
    setValueOf (pitchIndex, shifter.getParam (BPMShifter::keyIndex)->getValueInUnits());

    const bool longClip = isLongerThanMinute();

    if (holdsAudio() && ! recording && getPlayHead() != nullptr)
    {
        if (longClip)
        {
            const auto master = context->playHead.getBpm();
            setValueOf (tempoIndex, master != 0.0 ? (float) (master / referenceTempo) : 1.0f);
        }
        else if (isLooping())
        {
            setValueOf (tempoIndex, (float) computeTargetTempo());

            if (valueOf (syncLockIndex) != 0.0f && moveHead)
                resync();
        }
        else
        {
            setValueOf (tempoIndex, 1.0f);
        }
    }

    if ((isLooping() || longClip) && moveHead)
        resync();
}

double SamplePlayer::computeTargetTempo()
{
    const auto master = context->playHead.getBpm();

    if (master == 0.0)
        return 1.0;

    if (playMode == 3)
        return master / referenceTempo;

    if (holdsAudio() && isLooping() && ! recording)
    {
        const auto bar = getSharedSamplesPerBar();
        const auto measures = (double) valueOf (syncedLengthIndex);

        if (bar > 0.0 && measures > 0.0)
            return (double) getClipLength() / (measures * bar);
    }

    return 1.0;
}

void SamplePlayer::setLoopLengthMeasures (float measures)
{
    if (measures == 0.0f || getPlayHead() == nullptr)
        return;

    setValueOf (syncedLengthIndex, measures);

    if (valueOf (syncLockIndex) != 0.0f && ! isSaving())
        resyncTempo();
}

void SamplePlayer::fitLoopLengthToClip (double length)
{
    if (length == 0.0)
        length = (double) getClipLength();

    if (length == 0.0)
        return;

    const auto seconds = length / getTrackSampleRate();
    auto t = 240.0 / seconds;
    double n = 1.0;

    // bounded, so an absurd length cannot loop for ever
    for (int i = 0; i < 64 && t < 80.0; ++i)
    {
        t *= 2.0;
        n *= 2.0;
    }

    for (int i = 0; i < 64 && t > 180.0; ++i)
    {
        t *= 0.5;
        n *= 0.5;
    }

    setValueOf (syncedLengthIndex, (float) roundToPowerOfTwo (n));
    loopPoints[0]->setValueInUnits (0.0f);
    loopPoints[1]->setValueInUnits (1.0f);
}

void SamplePlayer::applyKeyToPitch()
{
    setValueOf (pitchIndex, shifter.getParam (BPMShifter::keyIndex)->getValueInUnits());
}

void SamplePlayer::scrubTo (int position)
{
    if (context->deviceSetup.getBufferSize() == 0)
        return;

    const auto b = ((double) position - (double) (int) shifter.getReadPosition()) / (getTrackSampleRate() * 0.25);

    if (b < -32.0 || b > 32.0)
    {
        setValueOf (freqIndex, (float) juce::jlimit (-4.0, 4.0, b));
        shifter.seek ((double) position, 0.0, 1.0f);
    }
    else
    {
        setValueOf (freqIndex, (float) juce::jlimit (-16.0, 16.0, b));
    }
}

void SamplePlayer::releaseTempoHolds()
{
    if (valueOf (syncLockIndex) == 0.0f)
        return;

    if (! isLooping() && ! isLongerThanMinute())
        return;

    for (auto index : { tempoIndex, pitchIndex, speedIndex })
        getParam (index)->setHeld (false);
}

//==============================================================================
bool SamplePlayer::isPlaying()
{
    if (! holdsAudio() || recording || isRecordHelperRunning())
        return false;

    auto& env = getEnvelope();

    const auto headInReach = [this] {
        const auto rate = getTrackSampleRate();
        const auto r = (double) (int) shifter.getReadPosition();
        return (r > -2.0 * rate && r < 4.0 * rate + (double) getClipLength()) || isLooping()
               || shifter.getNumPendingTriggers() > 0;
    };

    // Another thread only looks: settling a finished voice is the renderer's to do.
    if (! shifter.isRenderingThread())
    {
        if (playing && headInReach())
            return true;

        if (shifter.getNumPendingTriggers() > 0)
            return true;

        return playing ? env.isReleasing() && env.isSounding() : env.isSounding();
    }

    if (playing)
    {
        if (headInReach())
            return true;

        playing = false;
        wantPlay = false;

        if (! env.isReleasing())
        {
            env.level = 0.0;
            env.state = ADSR_Generator::idle;
            env.stageTime = 0.0;
            env.active = false;
        }
    }

    if (shifter.getNumPendingTriggers() > 0)
    {
        playing = true;
        wantPlay = true;
        markNodeGainsChanged();
        return true;
    }

    if (env.isActive())
        return true;

    if (shifter.getReadPosition() != 0.0f)
        shifter.setReadPosition (0.0f);

    // playing is off here already; writing it again would undo a launch the message thread made since
    return false;
}
