#include "looper/SamplePlayerBlockRoad.h"

#include "dsp/BarPhase.h"
#include "dsp/GainMath.h"
#include "fxchain/EffectsHost.h"
#include "looper/SamplePlayer.h"
#include "platform/Clock.h"

#include <cmath>

namespace
{
constexpr juce::uint32 doubleTapMs = 300;
constexpr juce::uint32 holdToClearFromMs = 2000, holdToClearToMs = 2500;
constexpr float stackFadeStep = 0.001f;
} // namespace

SamplePlayerBlockRoad::SamplePlayerBlockRoad (SamplePlayer& owner) : track (owner)
{
    for (auto* midi : { &workMidi, &chainMidi, &learnOut })
        midi->ensureSize (4096);

    events.ensureStorageAllocated (maxEvents);
}

bool SamplePlayerBlockRoad::transportPlays() const
{
    return track.context->playHead.getPosition()->getIsPlaying();
}

double SamplePlayerBlockRoad::samplesPerBar (const juce::AudioPlayHead::PositionInfo& position) const
{
    const auto rate = track.context->deviceSetup.getSampleRate();
    // a tempo of 0 or less counts as 120 there, so this is never below one sample
    return juce::jmax (1.0, getSamplesPerBarFor (rate > 0.0 ? rate : 44100.0, position));
}

void SamplePlayerBlockRoad::queueTrigger (float position, float time, float gain)
{
    track.shifter.queueTrigger (position, time, gain);

    if (numTriggerGains < maxTriggerGains)
        triggerGains[numTriggerGains++] = gain;
}

//==============================================================================
void SamplePlayerBlockRoad::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auto& clip = *track.clip;
    auto& node = track.node;
    const auto n = buffer.getNumSamples();

    // the node's buffer was sized when the track was prepared; the ramp follows the shared rate
    node.followSharedRate();

    if (node.buffer.getNumSamples() < n || node.buffer.getNumChannels() < 2)
        node.buffer.setSize (2, juce::jmax (n, node.buffer.getNumSamples()), false, true, true);

    // The track's output lies in the node's own buffer; the view keeps a shorter block allocation-free.
    juce::AudioBuffer<float> work (node.buffer.getArrayOfWritePointers(), 2, juce::jmax (0, n));

    if (clip.isLoading() || clip.isThreadRunning())
    {
        work.clear();
        buffer.clear();
        return;
    }

    if (n <= 0 || track.getPlayHead() == nullptr)
        return;

    work.clear();
    workMidi.clear();
    workMidi.addEvents (midi, 0, -1, 0);

    // The block frame has run this step already; the block serial makes this call a no-op.
    track.processMidiAndAutomation (n, workMidi);

    if (! workMidi.isEmpty())
    {
        learnOut.clear();

        for (auto* p : { node.volume.get(), node.pan.get(), node.mute.get(), node.solo.get() })
            p->processMidi (workMidi, learnOut, juce::String(), p->getValue());

        if (auto* chain = static_cast<EffectsHost*> (track.effectsHost.get()))
            chain->processMidiLearn (workMidi, learnOut);
    }

    // While the record helper folds a take the clip is its alone: presses wait in their snapshots
    // until it hands the take back, and the track stays silent.
    if (track.isRecordHelperRunning())
    {
        work.clear();
        node.measureLevels (work);
        return;
    }

    if (track.isLooping() && ! transportPlays())
    {
        // Presses wait in their snapshots until the transport runs.
        work.clear();
        node.measureLevels (work);
        track.setState (track.computeStateCode());
        return;
    }

    numTriggerGains = 0;

    if (track.isPlaying())
        repeatSlice (n);

    processParameterEvents (n);

    // One-shots and gates take their velocity from the last trigger of the block.
    if (track.shifter.getNumPendingTriggers() > 0 && ! track.isLooping() && ! track.isLongerThanMinute()
        && track.holdsAudio() && (track.playMode == 1 || track.playMode == 2))
    {
        float candidate = 0.0f;

        for (int i = 0; i < numTriggerGains; ++i)
        {
            if (triggerGains[i] != 0.0f)
            {
                candidate = triggerGains[i];
            }
            else if (track.playMode == 2)
            {
                track.playing = false;
                track.releaseEnvelope();
                candidate = 0.0f;
            }
        }

        if (candidate != 0.0f)
        {
            const auto gain = velocityToGain (candidate);
            track.velocityGain = gain;
            node.extraGain = gain;
        }
    }

    const auto position = track.context->playHead.getPosition();
    handleEntrances (*position, n);

    renderBlock (buffer, work);

    // Tempo follow: a synced loop keeps its bars on the master's.
    if (track.isLooping() && track.playing && track.valueOf (SamplePlayer::syncLockIndex) != 0.0f
        && ! track.recording && ! track.stacking && ! track.isInState (SamplePlayer::TrackState::recordingEnds) && track.context->playHead.getBpm() > 0.0)
    {
        const auto m = track.computeTargetTempo();

        if (std::isfinite (m) && std::abs (track.shifter.getEffectiveTempo() - m) > 0.01)
        {
            track.setValueOf (SamplePlayer::tempoIndex, (float) m);
            track.shifter.setTempo ((float) m);
        }
    }

    // the gains follow every block; the commands' request to update them is taken care of by that
    track.nodeGainsNeedUpdate();
    node.updateGains();
    node.applyGains (work);

    if (auto* chain = static_cast<EffectsHost*> (track.effectsHost.get()))
    {
        chainMidi.clear();
        chainMidi.addEvents (midi, 0, -1, 0);
        chain->processBlock (work, chainMidi);
    }

    node.measureLevels (work);

    track.setState (track.computeStateCode());

    // Every event of the block goes on, not only the first hundred samples' worth.
    midi.clear();
    midi.addEvents (workMidi, 0, n, 0);
}

//==============================================================================
void SamplePlayerBlockRoad::repeatSlice (int numSamples)
{
    if (track.valueOf (SamplePlayer::sliceTriggerIndex) <= 0.0f)
    {
        track.sliceStart = -1.0f;
        return;
    }

    auto& shifter = track.shifter;

    if (track.sliceStart == -1.0f)
        track.sliceStart = (float) (int) shifter.getReadPosition();

    auto t = track.guessClipTempo();

    if (t == 0.0f)
        t = 120.0f;

    const auto rate = track.getTrackSampleRate();
    const auto sliceLength = track.valueOf (SamplePlayer::sliceLengthIndex) / (t / 240.0f) * 1000.0f
                             * (float) (rate / 1000.0);

    if (! (sliceLength >= 1.0f))
        return;

    auto o = (float) (int) shifter.getReadPosition();

    for (int i = 0; i < numSamples; ++i)
    {
        if (o < track.sliceStart || o >= track.sliceStart + sliceLength)
        {
            queueTrigger (track.sliceStart, (float) i, 1.0f);
            o = track.sliceStart;
        }

        o += 1.0f;
    }
}

//==============================================================================
void SamplePlayerBlockRoad::carryOutRelease()
{
    if (! releaseMarked)
        return;

    releaseMarked = false;
    track.playing = false;
    track.wantPlay = false;
    track.stacking = false;
    track.releaseEnvelope();
}

void SamplePlayerBlockRoad::processParameterEvents (int)
{
    using P = SamplePlayer;

    auto* play = track.getParam (P::playIndex)->getValueObject();
    auto* launch = track.getParam (P::launchIndex)->getValueObject();

    events.clearQuick();

    if (play != nullptr)
        play->takeSnapshots (events);

    if (launch != nullptr)
        launch->takeSnapshots (events);

    const auto now = Clock::getMillisecondCounter();
    const auto clipLength = track.getClipLength();
    const bool looping = track.isLooping();

    for (const auto& event : events)
    {
        const auto v = event.value;
        const auto t = (float) event.key;
        auto start = (float) clipLength * track.cues[0];

        if (t < 0.0f)
            start -= t;

        if (looping && v > 0.0f && now - track.lastLaunchTime < doubleTapMs)
        {
            const bool s = track.isInState (SamplePlayer::TrackState::stacking) && track.playing;
            track.postCommand (s ? P::Command::endStacking : P::Command::startStacking);
        }

        track.lastLaunchTime = now;

        if (v != 0.0f)
        {
            if (track.recording)
            {
                track.postCommand (P::Command::stopRecording);
            }
            else if (clipLength > 0)
            {
                if (track.stacking && track.playing)
                {
                    track.postCommand (P::Command::endStacking);
                }
                else if (! looping && track.playing && track.isLongerThanMinute())
                {
                    track.postCommand (P::Command::stop);
                }
                else if (! looping)
                {
                    if (track.isLoadedForBlock() && v > 0.0f)
                    {
                        releaseMarked = false;
                        queueTrigger (start, juce::jmax (t, 0.0f), v);
                        track.focus();
                    }
                }
                else if (v > 0.0f)
                {
                    track.wantPlay = ! track.wantPlay;
                    track.node.updateGains();

                    if (track.wantPlay)
                        track.focus();
                }
            }
            else if (track.armToRecord)
            {
                track.postCommand (P::Command::startRecording);
            }
        }
        else if (track.playMode == 2)
        {
            releaseMarked = true;
        }
    }

    // Holding Launch clears the track, once per hold.
    if (launch != nullptr && launch->getValue() != 0.0f && track.playMode == 0)
    {
        const auto changed = launch->getLastChangeTime();
        const auto held = now - changed;

        if (held > holdToClearFromMs && held < holdToClearToMs && clearedForChangeTime != changed)
        {
            clearedForChangeTime = changed;

            if (track.isLoading())
                launch->setValue (0.0f);
            else
                track.postCommand (P::Command::clear);
        }
    }

    carryOutRelease();

    for (int k = 0; k < SamplePlayer::numCues; ++k)
    {
        auto* cue = track.getParam (P::firstCueIndex + k)->getValueObject();

        if (cue == nullptr || cue->getNumSnapshots() == 0)
            continue;

        events.clearQuick();
        cue->takeSnapshots (events);

        for (const auto& event : events)
        {
            const auto v = event.value;
            const auto L = (int) event.key;
            const auto M = (int) ((float) clipLength * track.cues[k]);

            if (M < 0)
            {
                // an unset cue takes the place being played
                const auto fraction = track.playing && clipLength > 0
                                          ? juce::jmin (1.0f, (float) (int) track.shifter.getReadPosition() / (float) clipLength)
                                          : 0.0f;
                track.cues[k] = fraction;
                track.sendChangeMessage();
                track.getParam (P::firstCueIndex + k)->sendChangeMessage();
            }
            else if (L < -10000)
            {
                continue;
            }
            else if (v != 0.0f)
            {
                queueTrigger ((float) (L < 0 ? M - L : M), (float) juce::jmax (L, 0), v);
                releaseMarked = false;
            }
            else if (track.playMode == 2)
            {
                releaseMarked = true;
            }
        }

        carryOutRelease();
    }
}

//==============================================================================
void SamplePlayerBlockRoad::handleEntrances (const juce::AudioPlayHead::PositionInfo& position, int numSamples)
{
    auto& shifter = track.shifter;
    const auto S = samplesPerBar (position);
    const auto phi = getBarPhase (position);
    const auto P = (int) (S * phi);
    const auto R = (double) track.valueOf (SamplePlayer::freqIndex) * shifter.getEffectiveTempo();
    const auto B = (double) numSamples * R;
    const auto A = std::fmod ((double) track.getLoopPoint (0).getValueInUnits()
                                  * (double) track.valueOf (SamplePlayer::syncedLengthIndex),
                              1.0);
    const auto clipLength = track.getClipLength();
    const bool looping = track.isLooping();

    if (track.recording)
    {
        const auto G = (double) track.recordStart + S * 0.0625;
        const auto F = B + G;
        const auto H = S <= F ? (double) P + S : (double) P;

        if (track.finishPending && G <= H && H <= F)
            finishRecording();
    }

    if (track.isInState (SamplePlayer::TrackState::stacking))
        track.isPlaying();

    if (track.entranceType == 0)
    {
        if (looping && track.wantPlay && ! track.playing)
        {
            shifter.seek ((double) clipLength * track.getLoopPoint (0).getValueInUnits(), 0.0, 1.0f);
            track.playing = true;
            track.sendChangeMessage();
        }
    }
    else if (A * S <= (double) P && (double) P <= B + A * S)
    {
        if (looping && track.wantPlay && ! track.playing && track.isLoadedForBlock())
        {
            track.playing = true;
            shifter.setSyncPosition ((float) P);
            track.postCommand (SamplePlayer::Command::resyncTempo);
            track.sendChangeMessage();
        }
        else if (track.isLongerThanMinute())
        {
            if (track.wantPlay && ! track.playing)
            {
                const auto in = (double) clipLength * track.getLoopPoint (0).getValueInUnits();
                track.playing = true;
                shifter.seek (in, 0.0, 1.0f);
                shifter.setSyncPosition ((float) in);
                track.sendChangeMessage();
            }
            else if (track.playing && ! track.wantPlay)
            {
                track.playing = false;
                track.releaseEnvelope();
                track.sendChangeMessage();
            }
        }
    }

    if (track.playing && clipLength > 0)
    {
        auto N = (int) ((float) clipLength * track.getLoopPoint (1).getValueInUnits()) % clipLength;
        auto M = (int) shifter.getReadPosition();

        if (track.entranceType == 1)
        {
            const auto bar = juce::jmax (1, (int) S);
            N %= bar;
            M %= bar;
        }

        if (looping && N <= M && (double) M <= (double) N + B && track.playing && ! track.wantPlay)
        {
            track.playing = false;
            track.releaseEnvelope();
            track.sendChangeMessage();
        }
    }
}

//==============================================================================
void SamplePlayerBlockRoad::renderBlock (juce::AudioBuffer<float>& buffer, juce::AudioBuffer<float>& work)
{
    auto& shifter = track.shifter;
    const auto n = buffer.getNumSamples();

    // While the helper folds the loop the clip buffer is its alone.
    if (track.isRecordHelperRunning() || (! track.holdsAudio() && ! track.recording))
    {
        buffer.clear();
        return;
    }

    const bool plays = track.isPlaying();

    if (shifter.isRendered() && ! plays && ! track.recording)
    {
        shifter.setRendered (false);
        work.clear();
    }

    computeRateRamp (n);

    if (track.recording || (track.isInState (SamplePlayer::TrackState::stacking) && plays))
    {
        for (int channel = 0; channel < 2; ++channel)
            work.copyFrom (channel, 0, buffer, juce::jmin (channel, buffer.getNumChannels() - 1), 0, n);

        recordBlock (work, n);
    }

    buffer.clear();

    if (plays)
        shifter.process (track.rateRamp, work);
}

void SamplePlayerBlockRoad::computeRateRamp (int numSamples)
{
    const auto target = track.valueOf (SamplePlayer::freqIndex)
                        * std::pow (2.0f, track.valueOf (SamplePlayer::speedIndex) / 12.0f);

    if (track.scrubbing)
    {
        if (track.valueOf (SamplePlayer::resyncIndex) != 0.0f)
            track.setValueOf (SamplePlayer::resyncIndex, 0.0f);

        track.currentRate = target;
    }
    else
    {
        track.currentRate = track.previousRate + (target - track.previousRate) * 0.5f;
    }

    track.rateRamp.resize (numSamples);
    const auto from = track.previousRate, to = track.currentRate;

    for (int i = 0; i < numSamples; ++i)
        track.rateRamp.setUnchecked (i, from + (to - from) * (float) (i + 1) / (float) numSamples);

    track.previousRate = track.currentRate;
}

void SamplePlayerBlockRoad::recordBlock (juce::AudioBuffer<float>& work, int n)
{
    auto& clip = *track.clip;
    auto& data = clip.getBuffer();
    auto& shifter = track.shifter;
    const auto position = track.context->playHead.getPosition();
    const auto S = samplesPerBar (*position);

    if (track.recording)
    {
        auto w = (int) shifter.getWritePosition();

        if (w + n + 100 >= data.getNumSamples())
            data.setSize (2, data.getNumSamples() + (int) S, true, true, false);

        if (w >= 0 && w + n <= data.getNumSamples())
        {
            for (int channel = 0; channel < 2; ++channel)
                data.copyFrom (channel, w, work, channel, 0, n);

            const auto measures = (float) (int) ((double) (int) (w - track.recordStart) / S + 1.0);

            if (track.valueOf (SamplePlayer::syncedLengthIndex) != measures)
                track.setValueOf (SamplePlayer::syncedLengthIndex, measures);

            clip.updateLevels (w, 2 * n);
        }

        shifter.setWritePosition ((float) (w + n));
    }
    else if (track.stacking || track.stackFade > 0.0f)
    {
        const auto length = data.getNumSamples();
        const auto a = (int) ((float) n * track.valueOf (SamplePlayer::tempoIndex));

        if (length > 0 && a > 0)
        {
            const bool stacking = track.stacking;
            // a plain factor on the old loop, never above 1, so a stack cannot amplify it
            const auto d = stacking ? juce::jlimit (0.0f, 1.0f, track.valueOf (SamplePlayer::stackDecayIndex)) : 1.0f;
            const auto w = (int) shifter.getWritePosition();
            auto fade = track.stackFade;
            const auto* in0 = work.getReadPointer (0);
            const auto* in1 = work.getReadPointer (1);
            auto* out0 = data.getWritePointer (0);
            auto* out1 = data.getWritePointer (1);

            for (int e = 0; e < a; ++e)
            {
                const auto index = ((length + w + e) % length + length) % length;
                const auto h = (float) e / (float) a * (float) n;
                const auto i0 = juce::jlimit (0, n - 1, (int) h);
                const auto i1 = juce::jlimit (0, n - 1, i0 + 1);
                const auto frac = h - (float) (int) h;

                fade = juce::jlimit (0.0f, 1.0f, fade + (stacking ? stackFadeStep : -stackFadeStep));
                const auto keep = 1.0f - fade * (1.0f - d);

                const auto s0 = in0[i0] + (in0[i1] - in0[i0]) * frac;
                const auto s1 = in1[i0] + (in1[i1] - in1[i0]) * frac;
                out0[index] = s0 * fade + out0[index] * keep;
                out1[index] = s1 * fade + out1[index] * keep;
            }

            track.stackFade = fade;
            clip.updateLevels (juce::jlimit (0, length - 1, w), 10 * a);

            auto next = std::fmod ((float) (w + a), (float) length);
            shifter.setWritePosition (next < 0.0f ? next + (float) length : next);
        }
    }

    work.clear();
}

//==============================================================================
void SamplePlayerBlockRoad::finishRecording()
{
    track.recording = false;

    const auto position = track.context->playHead.getPosition();
    const auto S = (int) samplesPerBar (*position);
    auto& data = track.clip->getBuffer();
    const auto w = (int) track.shifter.getWritePosition();
    bool helperJob = false;

    if (track.isLooping())
    {
        const auto start = track.recordStart.load();
        // whole bars counted from the record start, not from the buffer's start
        const auto L = S * (int) std::round ((double) (w - start) / (double) S);

        if (L > 0)
        {
            const auto o = (float) (w % S);
            const auto fraction = juce::jlimit (0.0f, 1.0f, o / (float) L);
            track.getLoopPoint (0).setValueInUnits (fraction);
            track.getLoopPoint (1).setValueInUnits (fraction);

            if (L < data.getNumSamples())
            {
                auto& helper = *track.recordHelper;
                helper.start = start;
                helper.end = w;
                helper.loopLength = L;
                helper.startJob();
                helperJob = true;
            }
        }
    }
    else if (w >= 0 && w < data.getNumSamples())
    {
        data.setSize (2, w, true, false, true);
    }

    // A stack asked for during the take waits for the helper; without one it starts now.
    if (! helperJob && track.stackAfterRecording.exchange (false))
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            track.setStacking (true);
        else
            track.postCommand (SamplePlayer::Command::startStacking);
    }
}

void SamplePlayerBlockRoad::runRecordHelperJob()
{
    auto& helper = *track.recordHelper;
    auto& clip = *track.clip;
    const juce::ScopedLock sl (clip.getLock());

    auto& data = clip.getBuffer();
    const auto length = data.getNumSamples();
    const auto start = helper.start, end = juce::jmin (helper.end, length), loopLength = helper.loopLength;

    if (loopLength <= 0 || loopLength >= length || end <= 0)
        return;

    const auto position = track.context->playHead.getPosition();
    const auto c = juce::jmax (1, (int) samplesPerBar (*position) / 32);

    for (int channel = 0; channel < juce::jmin (2, data.getNumChannels()); ++channel)
    {
        auto* x = data.getWritePointer (channel);

        for (int j = 0; j < c; ++j)
        {
            if (juce::isPositiveAndBelow (start + j, length))
                x[start + j] *= (float) j / (float) c;

            const auto k = end - c + j;

            if (juce::isPositiveAndBelow (k, length))
                x[k] *= 1.0f - (float) j / (float) c;
        }

        // the overlap past the loop's end belongs to its head
        for (int k = loopLength; k < end; ++k)
            x[(k - loopLength) % loopLength] += x[k];
    }

    data.setSize (data.getNumChannels(), loopLength, true, false, true);
    clip.buildLevelCache (clip.getLevelResolution() > 0.0f ? clip.getLevelResolution() : 512.0f);
}

//==============================================================================
void SamplePlayer::runRecordHelperJob()
{
    if (road != nullptr)
        road->runRecordHelperJob();
}

void SamplePlayer::onRecordingFinished()
{
    setValueOf (tempoIndex, 1.0f);
    setValueOf (pitchIndex, 0.0f);

    auto& looping = *shifter.getParam (BPMShifter::loopingIndex);
    looping.setValueInUnits (1.0f);

    const auto position = context->playHead.getPosition();
    const auto rate = getSampleRate() > 0.0 ? getSampleRate() : getTrackSampleRate();
    const auto barSamples = juce::jmax (1, (int) getSamplesPerBarFor (rate, *position));
    const auto phase = getBarPhase (position);

    setValueOf (syncedLengthIndex, (float) (getClipLength() / barSamples));
    looping.setValueInUnits (1.0f);
    playMode = 0;
    finishPending = false;

    launchAt ((int) ((double) barSamples * phase), 1.0f);
    sendChangeMessage();
}

void SamplePlayer::addOutputTo (juce::AudioBuffer<float>& buffer)
{
    if (node.getAverageLevel() == 0.0f)
        return;

    const auto numSamples = juce::jmin (buffer.getNumSamples(), node.buffer.getNumSamples());
    const auto numChannels = juce::jmin (2, buffer.getNumChannels(), node.buffer.getNumChannels());

    // from the samples themselves: the node buffer's clear flag does not follow the block road's writes
    for (int channel = 0; channel < numChannels; ++channel)
        buffer.addFrom (channel, 0, node.buffer.getReadPointer (channel), numSamples);
}
