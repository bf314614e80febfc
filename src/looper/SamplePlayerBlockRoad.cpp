#include "looper/SamplePlayerBlockRoad.h"

#include "dsp/BarPhase.h"
#include "dsp/GainMath.h"
#include "dsp/WideMix.h"
#include "framework/EffectChain.h"
#include "framework/ParameterChangeSerial.h"
#include "looper/SamplePlayer.h"
#include "platform/Clock.h"

#include <cmath>
#include <utility>

namespace
{
constexpr juce::uint32 doubleTapMs = 300;
constexpr juce::uint32 holdToClearFromMs = 2000, holdToClearToMs = 2500;
constexpr float stackFadeStep = 0.001f;
// A bar line or out-point this close before a sample, in samples, falls on it: rounding only.
constexpr double onTheSample = 1.0e-6;
} // namespace

SamplePlayerBlockRoad::SamplePlayerBlockRoad (SamplePlayer& owner) : track (owner)
{
    for (auto* midi : { &workMidi, &chainMidi, &learnOut })
        midi->ensureSize (4096);

    events.ensureStorageAllocated (maxEvents);
    pointViewAt (nullptr);
    prepare (512);
}

void SamplePlayerBlockRoad::prepare (int blockSize)
{
    const auto length = maxStashedBlocks * juce::jmax (1, blockSize);

    if (stashAudio.getNumSamples() < length)
        stashAudio.setSize (2, length);

    numStashed = 0;
    stashTake = nullptr;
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
void SamplePlayerBlockRoad::pointViewAt (AudioClip::Take* take)
{
    if (take != nullptr)
        clipView.setDataToReferTo (take->samples.getArrayOfWritePointers(), 2, take->getLength());
    else
        clipView.setDataToReferTo (silencePointers, 2, 0);
}

bool SamplePlayerBlockRoad::takeIsCurrent() const noexcept
{
    return track.clip->isCurrentTake (blockTake);
}

void SamplePlayerBlockRoad::adoptTake (AudioClip::Take* take)
{
    blockTake = take;
    pointViewAt (take);

    const bool newTake = take != lastTake;
    lastTake = take; // only ever compared, never read

    if (take == nullptr || take->getLength() == 0)
        return;

    // A take held at another rate than the one the head read (resampled, or reloaded after a change of
    // rate): the head keeps its place in the music.
    if (adoptedRate > 0.0 && take->sampleRate > 0.0 && take->sampleRate != adoptedRate)
        track.shifter.rescalePositions (take->sampleRate / adoptedRate);

    adoptedRate = take->sampleRate;

    // A loop in time that plays on through a new take (loaded, reloaded, resampled, folded) is put back
    // on the bar exactly: the head stood still while the take was being made.
    if (newTake && track.playing && ! track.recording && ! track.finishPending && track.isLooping()
        && track.valueOf (SamplePlayer::syncLockIndex) != 0.0f)
    {
        auto none = (int) SamplePlayer::PendingSync::none;
        track.pendingSync.compare_exchange_strong (none, (int) SamplePlayer::PendingSync::lockToBar);
    }
}

void SamplePlayerBlockRoad::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    auto& clip = *track.clip;
    auto& node = track.node;
    const auto n = buffer.getNumSamples();
    const SamplePlayer::BlockValueScope blockValues (track);

    track.shifter.claimRenderingThread();
    track.shifter.beginBlock();

    // The block reads one take from here to its end, whatever is published meanwhile.
    struct BlockTake
    {
        BlockTake (SamplePlayerBlockRoad& r) : road (r) { road.adoptTake (road.track.clip->beginBlock()); }
        ~BlockTake()
        {
            road.blockTake = nullptr;
            road.pointViewAt (nullptr);
            road.track.clip->endBlock();
        }
        SamplePlayerBlockRoad& road;
    } blockTakeScope (*this);

    // the node's buffer was sized when the track was prepared; the ramp follows the shared rate
    node.followSharedRate();

    if (node.buffer.getNumSamples() < n || node.buffer.getNumChannels() < 2)
        node.buffer.setSize (2, juce::jmax (n, node.buffer.getNumSamples()), false, true, true);

    // The track's output lies in the node's own buffer; the view keeps a shorter block allocation-free.
    juce::AudioBuffer<float> work (node.buffer.getArrayOfWritePointers(), 2, juce::jmax (0, n));

    // Only a load silences the track: a file being written is written from a copy.
    if (clip.isLoading())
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

        if (auto* chain = track.effectsHost.get())
            chain->processMidiLearn (workMidi, learnOut);
    }

    // While the record helper folds a take, presses and jumps wait in their snapshots until it hands
    // the folded take back, and the track stays silent.
    if (track.isRecordHelperRunning())
    {
        work.clear();
        node.measureLevels (work);
        return;
    }

    // Jumps asked for between blocks land on this block's first sample.
    track.performPendingSync (track.context->playHead.getBlockStartPpq());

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

    // Tempo follow: a synced loop keeps its bars on the master's. Taken before the block is rendered,
    // so the block already plays at the tempo it is heard at and a change leaves no error to lock away.
    if (track.isLooping() && track.playing && track.valueOf (SamplePlayer::syncLockIndex) != 0.0f
        && ! track.recording && ! track.stacking && ! track.isInState (SamplePlayer::TrackState::recordingEnds)
        && track.context->playHead.getBpm() > 0.0)
        track.followMasterTempo();

    renderBlock (buffer, work);
    stopAtTheSample (work);

    // the gains follow every block; the commands' request to update them is taken care of by that
    track.nodeGainsNeedUpdate();
    node.updateGains();

    auto* chain = track.effectsHost.get();

    // A chain that leaves the samples as they are lets the meters read them as the gains are applied.
    if (chain == nullptr || chain->leavesBlockUnchanged())
    {
        node.applyGainsAndMeasureLevels (work);

        if (chain != nullptr)
            runChain (*chain, work, midi);
    }
    else
    {
        node.applyGains (work);
        runChain (*chain, work, midi);
        node.measureLevels (work);
    }

    track.setState (track.computeStateCode());

    // Every event of the block goes on, not only the first hundred samples' worth.
    midi.clear();
    midi.addEvents (workMidi, 0, n, 0);
}

void SamplePlayerBlockRoad::runChain (EffectChain& chain, juce::AudioBuffer<float>& work, const juce::MidiBuffer& midi)
{
    chainMidi.clear();

    if (! midi.isEmpty())
        chainMidi.addEvents (midi, 0, -1, 0);

    chain.processBlock (work, chainMidi);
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

    auto* launch = track.getParam (P::launchIndex)->getValueObject();

    events.clearQuick();

    // A snapshot moves the change serial: while it stands still, none of the ten objects has one and
    // they are not visited.
    const auto serial = ParameterChangeSerial::get();
    const bool mayHaveSnapshots = ! snapshotSerialKnown || serial != snapshotSerialSeen;
    snapshotSerialKnown = true;
    snapshotSerialSeen = serial;

    // most blocks have no press: the count is read without the lock
    if (mayHaveSnapshots)
    {
        auto* play = track.getParam (P::playIndex)->getValueObject();

        // a list another thread is adding to is taken next block: the serial is then looked at afresh
        if (play != nullptr && play->getNumSnapshots() > 0 && ! play->takeSnapshots (events))
            snapshotSerialKnown = false;

        if (launch != nullptr && launch->getNumSnapshots() > 0 && ! launch->takeSnapshots (events))
            snapshotSerialKnown = false;
    }

    const auto now = Clock::getMillisecondCounter();
    const auto clipLength = track.getClipLength();
    const bool looping = ! events.isEmpty() && track.isLooping();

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

    for (int k = 0; mayHaveSnapshots && k < SamplePlayer::numCues; ++k)
    {
        auto* cue = track.getParam (P::firstCueIndex + k)->getValueObject();

        if (cue == nullptr || cue->getNumSnapshots() == 0)
            continue;

        events.clearQuick();

        if (! cue->takeSnapshots (events))
        {
            snapshotSerialKnown = false;
            continue;
        }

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
                track.announceChange();
                track.getParam (P::firstCueIndex + k)->announceChange();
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
    const auto R = (double) track.valueOf (SamplePlayer::freqIndex) * shifter.getEffectiveTempo();
    const auto B = (double) numSamples * R;
    const auto A = std::fmod ((double) track.getLoopPoint (0).getValueInUnits()
                                  * (double) track.valueOf (SamplePlayer::syncedLengthIndex),
                              1.0);
    const auto clipLength = track.getClipLength();
    const bool looping = track.isLooping();

    // The bar position of the block's first sample.
    auto blockStart = position;
    blockStart.setPpqPosition (track.context->playHead.getBlockStartPpq());
    const auto firstInBar = S * getBarPhase (blockStart);

    // A stopped take ends in the block whose transport samples reach a sixteenth of a bar past its
    // record start: a window measured from the block's end, or at the read rate, could be stepped over
    // every bar (a block count that divides the bar), and the take never ended.
    if (track.recording && track.finishPending)
    {
        auto untilFinish = std::fmod ((double) track.recordStart + S * 0.0625 - firstInBar, S);

        if (untilFinish < 0.0)
            untilFinish += S;

        if (untilFinish <= (double) numSamples)
            finishRecording();
    }

    if (track.isInState (SamplePlayer::TrackState::stacking))
        track.isPlaying();

    // Where the in-point comes round in this block: the transport samples from the block's first
    // sample to the in-point.
    auto untilIn = A * S - firstInBar;

    if (untilIn < 0.0)
        untilIn += S;

    // The sample the in-point falls in; one that rounding puts a hair before a sample is on it (and a
    // hair before the block's first sample is in this block, not a bar later).
    untilIn = S - untilIn < onTheSample ? 0.0 : std::floor (untilIn + onTheSample);

    const bool entranceHere = untilIn < (double) numSamples;

    if (track.entranceType == 0)
    {
        if (looping && track.wantPlay && ! track.playing)
        {
            shifter.seek ((double) clipLength * track.getLoopPoint (0).getValueInUnits(), 0.0, 1.0f);
            track.playing = true;
            track.announceChange();
        }
    }
    else if (entranceHere)
    {
        if (looping && track.wantPlay && ! track.playing && track.isLoadedForBlock())
        {
            // The loop starts from its in-point on the sample the bar line falls on; the tempo and
            // pitch are set afresh by the message thread, which leaves the head where it is.
            const auto start = (float) ((double) clipLength * track.getLoopPoint (0).getValueInUnits());
            track.playing = true;
            releaseMarked = false;
            queueTrigger (start, (float) (int) untilIn, 1.0f);
            shifter.setSyncPosition (start);
            track.postCommand (SamplePlayer::Command::entranceTempo);
            track.announceChange();
        }
        else if (track.isLongerThanMinute())
        {
            if (track.wantPlay && ! track.playing)
            {
                const auto in = (double) clipLength * track.getLoopPoint (0).getValueInUnits();
                track.playing = true;
                shifter.seek (in, 0.0, 1.0f);
                shifter.setSyncPosition ((float) in);
                track.announceChange();
            }
            else if (track.playing && ! track.wantPlay)
            {
                track.playing = false;
                track.releaseEnvelope();
                track.announceChange();
            }
        }
    }

    stopSample = -1;

    if (track.playing && clipLength > 0)
    {
        auto N = (int) ((float) clipLength * track.getLoopPoint (1).getValueInUnits()) % clipLength;
        auto M = (int) shifter.getReadPosition();
        const auto span = track.entranceType == 1 ? juce::jmax (1, (int) S) : clipLength;

        if (track.entranceType == 1)
        {
            N %= span;
            M %= span;
        }

        // A loop read forwards stops at the sample its head reaches the out-point in.
        if (looping && R > 0.0 && ! track.wantPlay)
        {
            auto ahead = std::fmod ((double) N - shifter.getExactReadPosition(), (double) span);

            if (ahead < 0.0)
                ahead += (double) span;

            if (ahead < B)
                stopSample = juce::jlimit (0, numSamples - 1, (int) std::floor (ahead / R + onTheSample));
        }
        else if (looping && N <= M && (double) M <= (double) N + B && track.playing && ! track.wantPlay)
        {
            endPlaying();
        }
    }
}

void SamplePlayerBlockRoad::stopAtTheSample (juce::AudioBuffer<float>& work)
{
    if (stopSample < 0)
        return;

    const auto from = std::exchange (stopSample, -1);

    // a launch on the message thread since (want play first, then playing) keeps the loop going
    if (track.wantPlay)
        return;

    // The loop sounds up to its out-point and fades out over a few samples there, without a click.
    constexpr int fadeSamples = 64;
    const auto n = work.getNumSamples();

    for (int ch = 0; ch < work.getNumChannels(); ++ch)
    {
        auto* d = work.getWritePointer (ch);

        for (int i = from; i < n; ++i)
            d[i] *= juce::jmax (0.0f, 1.0f - (float) (i - from + 1) / (float) (fadeSamples + 1));
    }

    endPlaying();
}

void SamplePlayerBlockRoad::endPlaying()
{
    track.playing = false;

    // a launch on the message thread since (want play first, then playing) keeps the loop going
    if (track.wantPlay)
        track.playing = true;
    else
        track.releaseEnvelope();

    track.announceChange();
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
        shifter.process (track.rateRamp, work, ! std::isnan (steadyRampRate));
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

    // rebuilt in the room reserved at prepare: a shorter block must not shrink (and so reallocate) it
    const float from = track.previousRate, to = track.currentRate.load();
    auto& ramp = track.rateRamp;

    if (ramp.size() != numSamples)
    {
        ramp.clearQuick();
        ramp.insertMultiple (0, 0.0f, juce::jmax (0, numSamples));
        steadyRampRate = std::numeric_limits<float>::quiet_NaN();
    }

    auto* r = ramp.getRawDataPointer();

    // A steady rate, the usual case, is the constant every step of the ramp below gives for it; a ramp
    // that already holds it stays as it is.
    if (from == to && std::isfinite (from))
    {
        const auto steady = from + 0.0f;

        if (steady != steadyRampRate)
            juce::FloatVectorOperations::fill (r, steady, numSamples);

        steadyRampRate = steady;
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            r[i] = from + (to - from) * (float) (i + 1) / (float) numSamples;

        steadyRampRate = std::numeric_limits<float>::quiet_NaN();
    }

    track.previousRate = track.currentRate;
}

void SamplePlayerBlockRoad::recordBlock (juce::AudioBuffer<float>& work, int n)
{
    auto& clip = *track.clip;
    auto& shifter = track.shifter;
    auto* take = blockTake;
    const auto position = track.context->playHead.getPosition();
    const auto S = samplesPerBar (*position);

    // A take replaced during this block (a clear, a new recording) is not written into: the next block
    // writes into its successor.
    const bool current = takeIsCurrent();

    if (track.recording)
    {
        auto w = (int) shifter.getWritePosition();

        if (current)
        {
            // The take grows by a bar as its head nears the end, within the room the record helper
            // keeps ahead of it.
            const auto length = take->getLength();

            if (w + n + 100 >= length)
            {
                const auto grown = (int) juce::jmin ((double) take->getCapacity(), (double) length + S);

                if (grown > length)
                {
                    take->length = grown;
                    clip.noteLength (grown);
                    pointViewAt (take);
                }
            }

            if (w >= 0 && w + n <= take->getLength())
            {
                for (int channel = 0; channel < 2; ++channel)
                    take->samples.copyFrom (channel, w, work, channel, 0, n);

                // settled from here on: readers may copy it
                take->written = juce::jmax (take->written.load(), w + n);

                const auto measures = (float) (int) ((double) (int) (w - track.recordStart) / S + 1.0);

                if (track.valueOf (SamplePlayer::syncedLengthIndex) != measures)
                    track.setValueOf (SamplePlayer::syncedLengthIndex, measures);

                clip.updateLevels (*take, w, 2 * n);
            }
        }

        shifter.setWritePosition ((double) w + (double) n);
    }
    else if (track.stacking || track.stackFade > 0.0f)
    {
        const auto length = take != nullptr ? take->getLength() : 0;
        const auto a = (int) ((float) n * track.valueOf (SamplePlayer::tempoIndex));

        if (length > 0 && a > 0)
        {
            StackWrite write;
            write.writePosition = (int) shifter.getWritePosition();
            write.clipSamples = a;
            write.inputSamples = n;
            write.stacking = track.stacking;
            // a plain factor on the old loop, never above 1, so a stack cannot amplify it
            write.decay = write.stacking ? juce::jlimit (0.0f, 1.0f, track.valueOf (SamplePlayer::stackDecayIndex)) : 1.0f;

            if (stashTake != take)
            {
                numStashed = 0;
                stashTake = take;
            }

            if (current)
            {
                // A reader copying the take holds the content lock for a moment: this block waits
                // in the stash rather than for the reader.
                const juce::SpinLock::ScopedTryLockType tl (clip.getContentLock());

                if (tl.isLocked())
                {
                    writeStash();
                    writeStack (write, work.getReadPointer (0), work.getReadPointer (1));
                }
                else if (numStashed < maxStashedBlocks && (numStashed + 1) * n <= stashAudio.getNumSamples())
                {
                    for (int channel = 0; channel < 2; ++channel)
                        stashAudio.copyFrom (channel, numStashed * n, work, channel, 0, n);

                    stash[numStashed++] = write;
                }
            }

            const auto next = std::fmod ((double) write.writePosition + (double) a, (double) length);
            shifter.setWritePosition (next < 0.0 ? next + (double) length : next);
        }
    }

    work.clear();
}

void SamplePlayerBlockRoad::writeStash()
{
    int offset = 0;

    for (int i = 0; i < numStashed; ++i)
    {
        const auto& write = stash[i];
        writeStack (write, stashAudio.getReadPointer (0, offset), stashAudio.getReadPointer (1, offset));
        offset += write.inputSamples;
    }

    numStashed = 0;
}

void SamplePlayerBlockRoad::writeStack (const StackWrite& write, const float* in0, const float* in1)
{
    auto* take = blockTake;
    const auto length = take->getLength();
    const auto a = write.clipSamples, n = write.inputSamples, w = write.writePosition;
    const auto d = write.decay;
    auto fade = track.stackFade;
    auto* out0 = take->samples.getWritePointer (0);
    auto* out1 = take->samples.getWritePointer (1);

    for (int e = 0; e < a; ++e)
    {
        const auto index = ((length + w + e) % length + length) % length;
        const auto h = (float) e / (float) a * (float) n;
        const auto i0 = juce::jlimit (0, n - 1, (int) h);
        const auto i1 = juce::jlimit (0, n - 1, i0 + 1);
        const auto frac = h - (float) (int) h;

        fade = juce::jlimit (0.0f, 1.0f, fade + (write.stacking ? stackFadeStep : -stackFadeStep));
        const auto keep = 1.0f - fade * (1.0f - d);

        const auto s0 = in0[i0] + (in0[i1] - in0[i0]) * frac;
        const auto s1 = in1[i0] + (in1[i1] - in1[i0]) * frac;
        out0[index] = s0 * fade + out0[index] * keep;
        out1[index] = s1 * fade + out1[index] * keep;
    }

    track.stackFade = fade;

    // what no file holds yet
    take->changes = take->changes.load() + 1;
    track.clip->updateLevels (*take, juce::jlimit (0, length - 1, w), 10 * a);
}

//==============================================================================
void SamplePlayerBlockRoad::finishRecording()
{
    const auto position = track.context->playHead.getPosition();
    const auto S = (int) samplesPerBar (*position);
    const auto w = (int) track.shifter.getWritePosition();

    // The road's own take inside a block; the clip's current one from the message thread.
    AudioClip::Take::Ptr held;
    auto* take = blockTake;

    if (take == nullptr)
    {
        held = track.clip->getTake();
        take = held.get();
    }

    const auto length = take != nullptr ? take->getLength() : 0;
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

            if (L < length)
            {
                auto& helper = *track.recordHelper;
                helper.start = start;
                helper.end = w;
                helper.loopLength = L;
                // the job is noted before the recording ends, so the helper never sleeps through it
                helper.startJob();
                helperJob = true;
            }
        }
    }
    else if (take != nullptr && w >= 0 && w < length)
    {
        // what was never recorded goes; the buffer keeps its room
        take->length = w;
        track.clip->noteLength (w);
        pointViewAt (blockTake);
    }

    track.recording = false;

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
    const auto take = clip.getTake();

    if (take == nullptr)
        return;

    const auto length = take->getLength();
    const auto start = helper.start, end = juce::jmin (helper.end, length), loopLength = helper.loopLength;

    if (loopLength <= 0 || loopLength >= length || end <= 0)
        return;

    const auto position = track.context->playHead.getPosition();
    const auto c = juce::jmax (1, (int) samplesPerBar (*position) / 32);

    // The loop is made apart from the take and published whole.
    juce::AudioBuffer<float> data (2, length);
    data.clear();
    {
        const auto settled = juce::jmin (length, take->written.load());

        for (int done = 0; done < settled;)
        {
            const auto count = juce::jmin (16384, settled - done);
            {
                const juce::SpinLock::ScopedLockType sl (clip.getContentLock());
                // through the sample pointers: the buffer's "cleared" flag is the audio thread's to write
                for (int channel = 0; channel < 2; ++channel)
                    data.copyFrom (channel, done, take->samples.getReadPointer (channel, done), count);
            }
            done += count;
        }
    }

    for (int channel = 0; channel < 2; ++channel)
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

    AudioClip::Take::Ptr loop (new AudioClip::Take (loopLength, take->sampleRate));

    for (int channel = 0; channel < 2; ++channel)
        loop->samples.copyFrom (channel, 0, data, channel, 0, loopLength);

    loop->length = loopLength;
    loop->written = loopLength;
    loop->changes = 1;

    // A clear or a new take came first: that one stays.
    if (clip.getTake() != take)
        return;

    clip.publishTake (loop);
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

    setValueOf (syncedLengthIndex, (float) (getClipLength() / barSamples));
    looping.setValueInUnits (1.0f);
    playMode = 0;
    finishPending = false;

    // In phase with the bar: the next block starts the loop where its own first sample lies.
    if (shifter.hasRenderingThread())
    {
        wantPlay = true; // first, as in launchAt
        playing = true;
        pendingSync = (int) PendingSync::barPhaseLaunch;
    }
    else
    {
        launchAt ((int) ((double) barSamples * getBarPhase (position)), 1.0f);
    }

    sendChangeMessage();
}

void SamplePlayer::addOutputTo (juce::AudioBuffer<float>& buffer)
{
    if (node.getAverageLevel() == 0.0f)
        return;

    const auto numSamples = juce::jmin (buffer.getNumSamples(), node.buffer.getNumSamples());

    // from the samples themselves: the node buffer's clear flag does not follow the block road's writes
    if (buffer.getNumChannels() == 1)
    {
        // a mono bus hears both sides of the loop
        for (int channel = 0; channel < juce::jmin (2, node.buffer.getNumChannels()); ++channel)
            buffer.addFrom (0, 0, node.buffer.getReadPointer (channel), numSamples, 0.5f);

        return;
    }

    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels(), node.buffer.getNumChannels()); ++channel)
    {
        // onto a mix flagged clear the samples are copied, as addFrom copies them
        if (buffer.hasBeenCleared() || numSamples <= 0)
            buffer.addFrom (channel, 0, node.buffer.getReadPointer (channel), numSamples);
        else
            addSamples (buffer.getWritePointer (channel), node.buffer.getReadPointer (channel), numSamples);
    }
}
