/*
 * Runs a seeded random script of looper commands against a processor while a second thread renders
 * audio through it, and records loops off the bar, allocations, non-finite samples and block
 * times. The script runs on the message thread and waits by pumping messages, so that posted work
 * goes on during a wait. The audio thread and the script meet at the processor's callback lock and
 * in atomic counters, and a watchdog thread ends the process when either stands still. After a
 * command the script settles loads and messages before it compares loop positions with the
 * transport. The audio thread's figures enter the report after that thread has been joined.
 */
#include "support/LooperStress.h"

#include "framework/EngineContext.h"
#include "looper/PostedCallDispatcher.h"
#include "platform/AppFolders.h"
#include "platform/AtomicMax.h"
#include "platform/Clock.h"
#include "support/AllocationCounter.h"
#include "support/FakePlayHead.h"
#include "support/JuceTest.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

namespace rivetta::test
{
namespace
{
// Indexed by the value of Command, like the weights below. The assertions compare the lengths and
// not the order, so a reordered enum would still compile with wrong names and weights.
constexpr const char* commandNames[] = { "clear", "load a file", "launch", "record", "stack",
                                         "add a loop", "remove a loop", "save state", "save preset", "block size",
                                         "sample rate", "long host block" };
static_assert (std::size (commandNames) == (size_t) LooperStress::Command::numCommands);

// How often each command comes up, out of the sum.
constexpr int weights[] = { 10, 8, 12, 6, 6, 4, 4, 8, 4, 3, 2, 4 };
static_assert (std::size (weights) == (size_t) LooperStress::Command::numCommands);

// Bounds for the script's own adding and removing of tracks. The number it starts with comes from
// settings.tracks instead.
constexpr int maxTracks = 10, minTracks = 4;

juce::File writeLoopFile (const juce::File& file)
{
    // Two bars of 4/4 at 120 BPM and 44.1 kHz, 88200 samples each. A 441 Hz cycle takes 100
    // samples, so 1764 whole cycles fit and the loop's end joins its start without a step.
    constexpr int length = 2 * 88200;
    juce::AudioBuffer<float> audio (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / 44100.0));

    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    // The writer owns the stream. It is destroyed when the function returns, which completes the
    // WAV header before a caller loads the file.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 2, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, length);
    return file;
}

// Runs the message loop for a moment.
void pumpBriefly() { juce::MessageManager::getInstance()->runDispatchLoopUntil (1); }

// Pumps 1 ms at a time, where pumpUntil pumps 5 ms, so the script reacts sooner to a finished
// block. On a timeout the condition is asked once more and that answer returned; callers here
// ignore it and carry on.
template <typename Condition>
bool pumpBrieflyUntil (Condition&& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        pumpBriefly();
    }

    return true;
}

// Delivers every posted call and parameter notification queued so far.
void deliverMessages()
{
    for (int round = 0; round < 2; ++round)
    {
        PostedCallDispatcher::getInstance().drain();
        // Shared with the posted lambda, because the wait below can time out and leave the marker
        // in the queue after this round's local has gone.
        auto reached = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });
        pumpBrieflyUntil ([&reached] { return reached->load(); }, 10000);
        PostedCallDispatcher::getInstance().drain();
    }
}
} // namespace

juce::String LooperStress::Report::describe() const
{
    juce::String text;
    text << commandsRun << " commands, " << blocks << " blocks, " << barChecks << " loops checked on the bar ("
         << offBar << " off), " << (int) audioAllocations << " audio-thread allocations, " << (int) nonFiniteSamples
         << " non-finite samples, worst block " << juce::String (worstBlockMs, 3) << " ms (CPU "
         << juce::String (worstBlockCpuMs, 3) << " ms)";

    if (firstOffBar.isNotEmpty())
        text << "; first off the bar: " << firstOffBar;

    text << "; commands (count, ms):";
    for (int i = 0; i < (int) Command::numCommands; ++i)
        text << " " << commandNames[i] << " " << counts[i] << " " << (int) milliseconds[i];

    return text;
}

//==============================================================================
LooperStress::LooperStress (const Settings& s) : settings (s), random ((juce::int64) s.seed)
{
    // The shared device setup and the running transport are put in place before the processor is
    // built. Tests in the same process may have left other values in the shared context.
    auto shared = EngineContext::getShared();
    shared->deviceSetup.set (44100.0, 512);

    FakePlayHead start (settings.bpm, 0.0, true);
    shared->playHead.copyPositionFrom (&start);

    folder = AppFolders::getDataRoot().getChildFile ("stress");
    loopFile = writeLoopFile (folder.getChildFile ("loop.wav"));

    processor = std::make_unique<RivettaProcessor>();
    processor->createEffectsHost();
    processor->finishConstruction();
    processor->setPlayConfigDetails (2, 2, 44100.0, 512);
    processor->prepareToPlay (44100.0, 512);
    processor->setPlayHead (&shared->playHead);
    // the settings the main instance reads on its worker are adopted before the script sets anything
    pumpUntil ([this] { return processor->settingsLoadStatus.load() >= 0 && ! processor->isBusy(); }, 10000);
    // the processor's own transport: it runs whatever the host does
    processor->getParam (RivettaProcessor::masterSyncIndex)->setValueNotifyingHost (0.0f);
    deliverMessages();

    // Started last because its loop reads the processor. Its clock for the script begins here, so
    // settings.watchdogMs has to cover startLoops and the first command together.
    watchdog = std::thread ([this] { watchdogLoop(); });
}

LooperStress::~LooperStress()
{
    // The audio and watchdog threads both use the processor, so they are joined before it is
    // destroyed. Queued messages are delivered while it still exists, and what its destruction
    // posts is pumped and drained afterwards.
    stopAudio();
    stopWatchdog = true;

    if (watchdog.joinable())
        watchdog.join();

    deliverMessages();
    processor.reset();
    pumpMessages (10);
    PostedCallDispatcher::getInstance().drain();
}

//==============================================================================
void LooperStress::startAudio()
{
    // The exchange makes a second call do nothing. The flag is up before the thread exists,
    // otherwise the loop's first test could end it at once.
    if (audioRunning.exchange (true))
        return;

    audio = std::thread ([this] { audioLoop(); });
}

void LooperStress::stopAudio()
{
    // Called by finish and again by the destructor; the second call finds the flag down and
    // returns without a join.
    if (! audioRunning.exchange (false))
        return;

    if (audio.joinable())
        audio.join();
}

void LooperStress::audioLoop()
{
    // The buffers are allocated at their largest size before the counter below starts, so their
    // allocations stay out of the audio thread's total.
    juce::AudioBuffer<float> io (2, maxHostBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::int64 sample = 0;
    double phasorRe = 1.0, phasorIm = 0.0;
    auto deadline = juce::Time::getMillisecondCounterHiRes();

    const AllocationCounter::ScopedCount counter;

    while (audioRunning.load())
    {
        // Both values are read once per block, as the script may change them at any time. The
        // clamp keeps the block inside io.
        const auto n = juce::jlimit (1, maxHostBlock, hostBlock.load());
        const auto sr = rate.load();

        {
            // Held for the whole block, as a host's render call would, so checkLoopsOnTheBar sees
            // the state between two blocks. The clocks start after the lock is taken: waiting for
            // the script to release it does not count as block time.
            const juce::ScopedLock cl (processor->getCallbackLock());
            const auto startTicks = juce::Time::getHighResolutionTicks();
            const auto startCpu = Clock::getThreadCpuMilliseconds();

            // Refers to the first n samples of io without copying them, so one allocation serves
            // any block size.
            juce::AudioBuffer<float> block (io.getArrayOfWritePointers(), 2, n);

            // a 441 Hz tone from a rotating phasor
            const auto step = juce::MathConstants<double>::twoPi * 441.0 / sr;
            // The phasor is carried from block to block while its step follows the current rate,
            // so the tone stays continuous when block size or rate change. At 44100 Hz the step is
            // 2 pi / 100, one cycle in 100 samples.
            const auto cosStep = std::cos (step), sinStep = std::sin (step);

            for (int i = 0; i < n; ++i)
            {
                const auto re = phasorRe * cosStep - phasorIm * sinStep;
                phasorIm = phasorRe * sinStep + phasorIm * cosStep;
                phasorRe = re;
                block.setSample (0, i, 0.3f * (float) phasorIm);
                block.setSample (1, i, 0.3f * (float) phasorIm);
            }

            midi.clear();
            processor->processBlock (block, midi);

            // Taken before the output is scanned, so the scan below is not charged to the
            // processor. Wall time includes being preempted, CPU time does not; comparing the two
            // tells a slow block from a loaded machine.
            const auto cpu = Clock::getThreadCpuMilliseconds() - startCpu;
            const auto wall = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks) * 1000.0;
            storeMax (worstBlockMs, wall);
            storeMax (worstBlockCpuMs, cpu);

            long bad = 0;
            for (int c = 0; c < 2; ++c)
            {
                const auto* d = block.getReadPointer (c);
                for (int i = 0; i < n; ++i)
                    bad += std::isfinite (d[i]) ? 0 : 1;
            }
            nonFiniteSamples += bad;
            sample += n;
            ++blocksDone;
        }

        if (settings.realTime || settings.pace > 0.0)
        {
            // The deadline adds up from block to block, so a short or late sleep is made good by
            // the next ones instead of drifting. At 44100 Hz a block of 512 lasts 11.6 ms, or 5.8
            // ms with a pace of 2; a pace above 0 applies even without realTime. After a late
            // block the wait is negative and the loop runs on without sleeping until it has caught
            // up.
            deadline += 1000.0 * (double) n / sr / (settings.pace > 0.0 ? settings.pace : 1.0);
            const auto wait = deadline - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.5)
                juce::Thread::sleep ((int) wait);
        }
        else
        {
            // Unpaced, the loop would take the callback lock again at once; yielding gives the
            // script a chance to get it.
            std::this_thread::yield();
        }
    }

    // Added once, when the loop ends, so the total can be read only after stopAudio has joined
    // this thread.
    audioAllocations += counter.count();
}

// Polls two progress counters every 50 ms and keeps the time each last changed. The script's clock
// covers a command together with the settling before it, since commandsDone goes up ahead of
// settle. It runs on after the last command too, until the destructor stops this thread.
void LooperStress::watchdogLoop()
{
    int lastBlocks = -1, lastCommands = -1;
    auto blocksSince = juce::Time::getMillisecondCounter(), commandsSince = blocksSince;

    while (! stopWatchdog.load())
    {
        juce::Thread::sleep (50);
        const auto now = juce::Time::getMillisecondCounter();

        // With the audio stopped on purpose, blocks do not advance, so the clock is kept fresh.
        if (const auto b = blocksDone.load(); b != lastBlocks || ! audioRunning.load())
        {
            lastBlocks = b;
            blocksSince = now;
        }

        if (const auto c = commandsDone.load(); c != lastCommands)
        {
            lastCommands = c;
            commandsSince = now;
        }

        // The unsigned differences stay right when the millisecond counter wraps round.
        const auto stuck = (int) juce::jmax (now - blocksSince, now - commandsSince);

        if (stuck > settings.watchdogMs)
        {
            std::fprintf (stderr,
                          "LooperStress (seed %u): %s stood still for %d ms at command %d (%s), %d blocks done\n",
                          settings.seed,
                          now - blocksSince > now - commandsSince ? "the audio thread" : "the script",
                          stuck,
                          commandsDone.load(),
                          currentCommand.load(),
                          blocksDone.load());
            // what each track was doing, read without a lock: the process ends here anyway
            for (int i = 0; i < processor->getNumTracks(); ++i)
                if (auto* t = processor->getTrack (i))
                    std::fprintf (stderr,
                                  "  track %d: state %d, recording %d, finish pending %d, helper %d, loading %d, "
                                  "record start %d, write %.1f, read %.1f, length %d, clip rate %.0f, tempo %.4f, "
                                  "freq %.3f\n",
                                  i,
                                  t->getState(),
                                  (int) t->isRecording(),
                                  (int) t->isFinishPending(),
                                  (int) t->isRecordHelperRunning(),
                                  (int) t->getClip().isLoading(),
                                  t->getRecordStart(),
                                  (double) t->getShifter().getWritePosition(),
                                  (double) t->getShifter().getReadPosition(),
                                  t->getClipLength(),
                                  (double) t->getClip().getSampleRate(),
                                  t->getShifter().getEffectiveTempo(),
                                  (double) t->valueOf (SamplePlayer::freqIndex));
            std::fprintf (stderr,
                          "  block %d (prepared %d), rate %.0f, ppq %.4f; recent: %s\n",
                          hostBlock.load(),
                          preparedBlock.load(),
                          rate.load(),
                          processor->context->playHead.getPpqPosition(),
                          history.joinIntoString (", ").toRawUTF8());
            std::fflush (stderr);
            // Leaves without destructors or exit handlers: they would join or wait for the very
            // thread that is stuck. Hence the flush just before, and a non-zero code that fails
            // the test run.
            std::_Exit (3);
        }
    }
}

// Needs the audio thread running, as nothing else raises blocksDone; without it the wait lasts its
// full minute.
void LooperStress::waitForBlocks (int count)
{
    const auto target = blocksDone.load() + count;
    pumpBrieflyUntil ([&] { return blocksDone.load() >= target; }, 60000);
}

void LooperStress::settle()
{
    // A load has settled once its track has set itself up for the new take (measures, tempo, the jump
    // onto the bar): the clip's loader tells it when it is done, so wait for every loader (and record
    // helper) to finish before the messages are delivered.
    pumpBrieflyUntil (
        [this] {
            for (int i = 0; i < processor->getNumTracks(); ++i)
                if (auto* t = processor->getTrack (i); t != nullptr && (t->getClip().isWorking() || t->isRecordHelperRunning()))
                    return false;
            return true;
        },
        10000);

    // The blocks let the audio thread act on what was just delivered. The second round delivers
    // what those blocks posted in turn and gives the audio thread time to take that up as well.
    for (int round = 0; round < 2; ++round)
    {
        deliverMessages();
        waitForBlocks (2);
    }
}

//==============================================================================
SamplePlayer* LooperStress::randomTrack()
{
    // Gives nullptr when there are no tracks, which callers have to check. The drawn index is
    // added to the newest history entry, so "launch" becomes "launch 3"; runCommand must therefore
    // have added its entry first.
    const auto n = processor->getNumTracks();
    const auto index = n > 0 ? random.nextInt (n) : -1;

    if (! history.isEmpty())
        history.set (history.size() - 1, history[history.size() - 1] + " " + juce::String (index));

    return index >= 0 ? processor->getTrack (index) : nullptr;
}

// Flips around the middle: 0.3 goes to 1 and 0.7 goes to 0. The change is announced as a host's
// would be, so listeners hear of it.
void LooperStress::toggleParam (SamplePlayer& track, int index)
{
    auto* p = track.getParam (index);
    p->setValueNotifyingHost (p->getValue() < 0.5f ? 1.0f : 0.0f);
}

// A press and its release back to back, with no messages delivered between them.
void LooperStress::pressLaunch (SamplePlayer& track)
{
    auto& launch = *track.getParam (SamplePlayer::launchIndex);
    launch.setNormalisedValue (1.0f, true, 0.0);
    launch.setNormalisedValue (0.0f, true, 1.0);
}

// Delivers the press before the release, so that what listens to the parameter sees both edges.
// startLoops repeats this until the track count is reached and relies on the count having grown by
// the time it returns.
void LooperStress::addTrack()
{
    auto* add = processor->getParam (RivettaProcessor::addNewLoopIndex);
    add->setValueNotifyingHost (1.0f);
    deliverMessages();
    add->setValueNotifyingHost (0.0f);
    deliverMessages();
}

void LooperStress::prepare (double newRate, int blockSize)
{
    // The processor is prepared before the new values are published. When the block size grows
    // from 256 to 1024, the audio thread goes on with 256 until prepareToPlay has returned.
    processor->prepareToPlay (newRate, blockSize);
    rate = newRate;
    preparedBlock = blockSize;
    hostBlock = blockSize;
}

void LooperStress::runCommand (Command command)
{
    // Set before any work, so the watchdog names the command that hangs. It points at a literal,
    // which the other threads can read at any time.
    currentCommand = commandNames[(int) command];
    ++report.counts[(int) command];
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Adds the elapsed time on leaving the function, whichever way a case ends. The waits inside a
    // command count; the settle that follows it in run does not.
    const struct Timed
    {
        ~Timed() { ms += juce::Time::getMillisecondCounterHiRes() - start; }
        double& ms;
        double start;
    } timed { report.milliseconds[(int) command], started };

    history.add (commandNames[(int) command]);
    // Keeps the last 12 commands, enough for a failure message to show what led up to it.
    if (history.size() > 12)
        history.remove (0);

    const auto barBlocks = [this] {
        // Blocks in one bar of four beats, rounded up: at 120 BPM, 44100 Hz and blocks of 512 that
        // is 88200 / 512 = 172.3, so 173.
        return (int) std::ceil (60.0 / settings.bpm * 4.0 * rate.load() / (double) preparedBlock.load());
    };

    switch (command)
    {
        case Command::clear:
            if (auto* t = randomTrack())
            {
                t->getParam (SamplePlayer::clearIndex)->setValueNotifyingHost (1.0f);
                // Without this delivery the release could overtake the handling of the press. The
                // release itself is delivered by the settle in run.
                deliverMessages();
                t->getParam (SamplePlayer::clearIndex)->setValueNotifyingHost (0.0f);
            }
            break;

        case Command::loadFile:
            if (auto* t = randomTrack(); t != nullptr && ! t->isRecording())
                t->loadMediaFile (loopFile.getFullPathName());
            break;

        case Command::launch:
            if (auto* t = randomTrack(); t != nullptr && t->holdsAudio() && ! t->isRecording())
                pressLaunch (*t);
            break;

        case Command::record:
        {
            SamplePlayer* t = nullptr;

            // With room for another track, half of the takes go to a new loop and the rest to an
            // existing one. At maxTracks the coin is not tossed, so the random sequence runs on
            // differently from there.
            if (processor->getNumTracks() < maxTracks && random.nextBool())
            {
                auto* rec = processor->getParam (RivettaProcessor::recNewLoopIndex);
                rec->setValueNotifyingHost (rec->getValue() < 0.5f ? 1.0f : 0.0f);
                deliverMessages();
                t = processor->getSelectedTrack();
            }
            else if ((t = randomTrack()) != nullptr)
            {
                // The old content goes first, so the take starts from an empty, looping track.
                t->clear();
                t->setLooping (true);
                t->startRecording();
            }

            // The toggle may have ended a recording or started none; there is nothing to stop
            // then.
            if (t == nullptr || ! t->isRecording())
                break;

            // From one bar to just under two, 173 to 345 blocks in the example above, so the stop
            // usually falls inside a bar. Stopping does not finish the take at once, hence the
            // wait for the flag and the helper.
            waitForBlocks (barBlocks() + random.nextInt (barBlocks()));
            t->stopRecording();
            pumpBrieflyUntil ([&] { return ! t->isRecording() && ! t->isRecordHelperRunning(); }, 30000);
            break;
        }

        case Command::stack:
            if (auto* t = randomTrack(); t != nullptr && t->getPlayingFlag() && t->isLooping() && ! t->isRecording())
            {
                t->setStacking (true);
                // 8 blocks up to about a bar, so a layer can begin and end anywhere in the loop.
                waitForBlocks (8 + random.nextInt (barBlocks()));
                t->setStacking (false);
            }
            break;

        case Command::addLoop:
            if (processor->getNumTracks() < maxTracks)
                addTrack();
            break;

        case Command::removeLoop:
            if (processor->getNumTracks() > minTracks)
                processor->removeTrack (random.nextInt (processor->getNumTracks()));
            break;

        case Command::saveState:
        {
            // The chunk is thrown away: what matters is reading the state while the audio thread
            // is rendering.
            juce::MemoryBlock chunk;
            processor->getStateInformation (chunk);
            break;
        }

        case Command::savePreset:
            processor->metaTree.setProperty ("name", "Stress " + juce::String (settings.seed), nullptr);
            processor->savePresetRequest.sendChangeMessage();
            break;

        case Command::changeBlockSize:
        {
            const int sizes[] = { 256, 512, 1024 };
            // May draw the size already in use, which prepares the processor again with unchanged
            // values.
            prepare (rate.load(), sizes[random.nextInt (3)]);
            break;
        }

        case Command::changeRate:
        {
            const double rates[] = { 44100.0, 48000.0, 96000.0 };
            prepare (rates[random.nextInt (3)], preparedBlock.load());
            break;
        }

        case Command::longHostBlock:
            // a host that hands over more than it prepared for
            hostBlock = juce::jmin (maxHostBlock, preparedBlock.load() * (random.nextBool() ? 2 : 4));
            // 4 to 19 blocks of two or four times the prepared size, capped at maxHostBlock,
            // before the size goes back.
            waitForBlocks (4 + random.nextInt (16));
            hostBlock = preparedBlock.load();
            break;

        case Command::numCommands:
            break;
    }
}

// Counts loops that have lost the bar and adds them to the given report; returns how many could be
// judged. The lock keeps the transport and the read positions from the same block, as a block
// passing between the two reads would look like an error.
int LooperStress::checkLoopsOnTheBar (Report& r)
{
    const juce::ScopedLock cl (processor->getCallbackLock());
    const auto ppq = processor->context->playHead.getPpqPosition();
    const auto numerator = (double) juce::jlimit (2, 20, processor->context->playHead.getTimeSigNumerator());
    const auto processorRate = processor->getSampleRate();
    int checked = 0;

    for (int i = 0; i < processor->getNumTracks(); ++i)
    {
        auto* t = processor->getTrack (i);

        // Judges a loop only while it plays steadily, locked to the transport and at its recorded
        // speed. A clip at another sample rate is left out, which after a rate change can be many
        // of them.
        if (t == nullptr || ! (t->isInState (SamplePlayer::TrackState::playingLooped) || t->isInState (SamplePlayer::TrackState::stacking))
            || ! t->getPlayingFlag() || ! t->getWantPlay() || ! t->isLooping() || t->isLoading()
            || t->valueOf (SamplePlayer::syncLockIndex) == 0.0f || t->valueOf (SamplePlayer::freqIndex) != 1.0f
            || t->valueOf (SamplePlayer::speedIndex) != 0.0f || (double) t->getClip().getSampleRate() != processorRate)
            continue;

        const auto length = (double) t->getClipLength();
        // The loop's length in beats. It is a divisor below, so a track with no length or no
        // measures is passed over.
        const auto span = (double) t->valueOf (SamplePlayer::syncedLengthIndex) * numerator;

        if (length <= 0.0 || span <= 0.0)
            continue;

        // On its bar: where the transport stands within its bar, the loop stands within one of its bars
        // (a finished take starts again from its first bar, wherever the transport's cycle is).
        const auto expected = std::fmod (ppq, span) / span * length;
        // Samples in one bar of the loop. For two bars of 4/4 in 176400 samples the span is 8 and
        // a bar 88200. At beat 13 the expected position is 5 / 8 * 176400 = 110250; a head at
        // 22050 is exactly one bar away and counts as on the bar.
        const auto bar = length * numerator / span;
        // The distance is folded into one bar and then taken the shorter way round. A head at
        // 22000 in that example gives -50, then 88150, then 50 samples off.
        auto d = std::fmod (t->getShifter().getExactReadPosition() - expected, bar);
        d = d < 0.0 ? d + bar : d;
        d = juce::jmin (d, bar - d);

        ++checked;
        ++r.barChecks;

        // within a sample, as the double arithmetic of both positions can tell
        if (d > 1.0 + 1.0e-6)
        {
            // The first miss writes the text, with the state needed to explain it; later ones just
            // raise the count.
            if (r.offBar++ == 0)
                r.firstOffBar << "track " << i << " after \"" << currentCommand.load() << "\" (command "
                              << commandsDone.load() << "): " << juce::String (d, 2) << " samples off, head "
                              << juce::String (t->getShifter().getExactReadPosition(), 3) << ", expected "
                              << juce::String (expected, 3) << ", length " << (int) length << ", state " << t->getState()
                              << ", tempo " << t->valueOf (SamplePlayer::tempoIndex) << ", measures "
                              << t->valueOf (SamplePlayer::syncedLengthIndex) << ", effective tempo "
                              << juce::String (t->getShifter().getEffectiveTempo(), 4) << ", stacking "
                              << (int) t->isStacking() << ", helper " << (int) t->isRecordHelperRunning()
                              << ", loads " << t->getClip().getNumCompletedLoads() << ", file \""
                              << juce::File (t->getClip().getPath()).getFileName() << "\", rate " << processorRate
                              << "; recent: " << history.joinIntoString (", ");
        }
    }

    return checked;
}

void LooperStress::startLoops()
{
    // Adds nothing when the processor already has as many tracks. The audio must run before the
    // loops are launched, because the transport moves with the blocks and a launched loop waits
    // for its bar line.
    while (processor->getNumTracks() < settings.tracks)
        addTrack();

    startAudio();

    for (int i = 0; i < processor->getNumTracks(); ++i)
        if (auto* t = processor->getTrack (i))
            t->loadMediaFile (loopFile.getFullPathName());

    pumpUntil (
        [this] {
            for (int i = 0; i < processor->getNumTracks(); ++i)
                if (processor->getTrack (i)->isLoading())
                    return false;
            return true;
        },
        20000);

    for (int i = 0; i < processor->getNumTracks(); ++i)
        pressLaunch (*processor->getTrack (i));

    // a pressed loop starts on its next bar line
    pumpBrieflyUntil (
        [this] {
            for (int i = 0; i < processor->getNumTracks(); ++i)
                if (! processor->getTrack (i)->getPlayingFlag())
                    return false;
            return true;
        },
        20000);
    settle();
}

LooperStress::Report& LooperStress::finish()
{
    // The join comes before the copies, so no block can change the figures while they are read and
    // the allocation total is complete. Command counts, times and bar checks are already in the
    // report, written there by the script.
    currentCommand = "end";
    stopAudio();

    report.commandsRun = commandsDone.load();
    report.blocks = blocksDone.load();
    report.audioAllocations = audioAllocations.load();
    report.nonFiniteSamples = nonFiniteSamples.load();
    report.worstBlockMs = worstBlockMs.load();
    report.worstBlockCpuMs = worstBlockCpuMs.load();
    return report;
}

LooperStress::Report LooperStress::run()
{
    startLoops();

    int total = 0;
    for (auto w : weights)
        total += w;

    for (int c = 0; c < settings.commands; ++c)
    {
        auto pick = random.nextInt (total);
        int command = 0;

        // Walks the weights, which add up to 71. A pick of 20 passes clear (10 left) and load (2
        // left) and lands on launch; the highest pick, 70, ends on the last command with 3 left,
        // so the index stays inside the array.
        while (pick >= weights[command])
            pick -= weights[command++];

        // The draw is used up but not counted, so commandsRun can be lower than settings.commands.
        if ((Command) command == Command::changeRate && ! settings.changeRates)
            continue;

        runCommand ((Command) command);
        ++commandsDone;
        settle();
        const auto offBefore = report.offBar;
        checkLoopsOnTheBar (report);

        // Whether the first loop off its bar stays there or was only measured too soon.
        if (offBefore == 0 && report.offBar > 0)
        {
            // Measured into a report of its own, so the repeat adds nothing to the real counts. "0
            // off" here means the loop had not settled yet; any other number means it stayed off.
            // The history is cut from the second text, as the first one holds it.
            settle();
            Report again;
            checkLoopsOnTheBar (again);
            report.firstOffBar << "; after another settle " << again.offBar << " off"
                               << (again.firstOffBar.isNotEmpty() ? " (" + again.firstOffBar.upToFirstOccurrenceOf ("; recent", false, false) + ")" : juce::String());
        }
    }

    return finish();
}
} // namespace rivetta::test
