/*
 * Builds a clip track and ties its parts together: the clip, the shifter that reads it, the block
 * road that renders it and the helper thread that finishes recordings. Audio blocks go straight to
 * the road, while commands are queued and run later through runCommand. Change messages from the
 * clip and the helper come back to changeListenerCallback, which refreshes the noted file state,
 * completes a recording and starts a waiting stack. The parameter list is built in the order of
 * ParamIndex, and reads made inside the track's own block come from a small cache. Flags shared
 * between threads are combined into one state code for the screens.
 */
#include "looper/SamplePlayer.h"

#include "dsp/GainMath.h"
#include "framework/ParameterChangeSerial.h"
#include "framework/Ranges.h"
#include "framework/ThemeIds.h"
#include "looper/PostedCallDispatcher.h"
#include "looper/SamplePlayerBlockRoad.h"
#include "looper/SamplePlayerEffectsHost.h"
#include "looper/SamplePlayerMidiAdaptor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
// Counts up for as long as the program runs and is never lowered, so a track made after another
// was destroyed still gets a new number unless setPlayerNumber gives it one.
std::atomic<int> playerCounter { 0 };

constexpr juce::uint32 red = 0xFFFF0000;
constexpr juce::uint32 blue = 0xFF0000FF;
constexpr juce::uint32 gold = 0xFFFFD700;
constexpr juce::uint32 white = 0xFFFFFFFF;

const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f };

// Asks before looking up, because findColour on an id that the look and feel does not specify
// asserts and returns black instead of the fallback.
juce::Colour lookColour (int id, juce::Colour fallback)
{
    auto& lf = juce::LookAndFeel::getDefaultLookAndFeel();
    return lf.isColourSpecified (id) ? lf.findColour (id) : fallback;
}

void setIcons (MidiParam& p, int first, int second) { p.getValueObject()->setIconIds (first, second); }
} // namespace

//==============================================================================
LoopRecordHelper::LoopRecordHelper (SamplePlayer& ownerToUse)
    : rivetta::CooperativeThread ("Record helper thread"), owner (ownerToUse)
{
}

LoopRecordHelper::~LoopRecordHelper()
{
    stopCooperatively();
}

void LoopRecordHelper::startJob()
{
    // The exchange lets one job in at a time: a call made while a job is noted or running returns
    // without effect. On any thread but the message thread the flag is all that is set, and run
    // finds it on its next look.
    if (working.exchange (true))
        return;

    // the thread waits for jobs; it is started on the message thread when the track is made
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (isThreadRunning())
            notify();
        else
            startThread();
    }
}

void LoopRecordHelper::recordingStarted()
{
    // An idle helper waits without a time limit, so it must be woken here; after that its own wait
    // uses the short interval for as long as the recording lasts.
    if (isThreadRunning())
        notify();
    else
        startThread();
}

void LoopRecordHelper::run()
{
    // Each pass frees retired takes, then does either a job or the check for room. The wait at the
    // end is 5 ms while there is something to watch and otherwise unlimited, until a notify or a
    // stop.
    while (! threadShouldExit())
    {
        auto& clip = owner.getClip();
        clip.releaseRetiredTakes();

        if (working)
        {
            owner.runRecordHelperJob();
            // The flag falls before the message goes out. The track ignores a helper message that
            // arrives while the helper still counts as working, so the other order could lose the
            // end of a recording.
            working = false;
            sendChangeMessage();
        }
        else if (owner.isRecording())
        {
            clip.ensureRecordingRoom();
        }

        // While a take is recorded the helper looks often: the audio thread never wakes it.
        wait (owner.isRecording() || owner.isFinishPending() || working ? pollIntervalMs : -1);
    }
}

//==============================================================================
SamplePlayer::SamplePlayer()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    effectId = -1;
    browsesAudio = true;
    getEnvelope().prepare (44100.0);

    playMode = 1;
    entranceType = 1;
    soloEntranceType = false;
    tempoEntranceType = 1;
    // The number counts from 0, and so does the host's name below; the title shown to the user
    // counts from 1. The first track is named Sampler0 and titled Sampler 1.
    playerNumber = playerCounter++;

    enabledParam.setValueInUnits (1.0f);
    enabledParam.setDisplayName ("enabled");

    clip = std::make_unique<AudioClip>();
    node.mute->setValueInUnits (0.0f);

    // The loop points are kept in their own array and not in the parameter list, so they have no
    // ParamIndex and are reached through getLoopPoint.
    for (auto* name : { "In", "Out" })
    {
        auto* p = loopPoints.add (new MidiParam (name, unitRange));
        p->setRange (0.0f, 1.0f);
        p->getValueObject()->setValue (0.0f);
    }

    createParameters();
    finishConstruction();

    adaptor = std::make_unique<SamplePlayerMidiAdaptor> (*this);
    recordHelper = std::make_unique<LoopRecordHelper> (*this);

    // The typed pointer is taken before ownership moves to the base's slot. It is valid just as
    // long as effectsHost holds the object, and the destructor clears it first.
    auto host = std::make_unique<SamplePlayerEffectsHost> (*this);
    sampleHost = host.get();
    effectsHost = std::move (host);
    effectsHost->setName ("Sampler" + juce::String (playerNumber));
    effectsHost->setTitle ("Sampler " + juce::String (playerNumber + 1));

    road = std::make_unique<SamplePlayerBlockRoad> (*this);
    // the head reads the block's take through this one buffer, for the track's whole life
    shifter.setSource (&road->getClipView());
    // The thread uses the clip on its first pass, so it may start only after the clip has been
    // made.
    recordHelper->startThread();
    PostedCallDispatcher::prime (*this);

    // Listener lists are the message thread's; a track made elsewhere registers once it can lock it.
    const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());

    if (mml.lockWasGained())
    {
        effectsHost->addChangeListener (this);
        clip->addChangeListener (this);
        recordHelper->addChangeListener (this);

        getStore().addLibraryListener (this);
    }
}

SamplePlayer::~SamplePlayer()
{
    stopThreads();
    // The helper reaches the clip and itself through this track: it stops before either goes.
    recordHelper->stopCooperatively();

    clip->removeChangeListener (this);
    recordHelper->removeChangeListener (this);

    getStore().removeLibraryListener (this);

    if (effectsHost != nullptr)
        effectsHost->removeChangeListener (this);

    recordHelper.reset();
    clip.reset();
    adaptor.reset();

    // The host keeps a reference to this track; it goes before the rest of the track does.
    sampleHost = nullptr;
    effectsHost.reset();
}

//==============================================================================
void SamplePlayer::createParameters()
{
    const auto accent = lookColour (ThemeIds::seedColourId, juce::Colours::orange);
    const auto cueBase = lookColour (ThemeIds::blendColourId, juce::Colours::cyan);

    // Appends one parameter on a 0..1 range, starting at 0. The position in the list is the order
    // of the calls, so a call moved or inserted here shifts each later index away from ParamIndex.
    // A colour of 0 leaves the display style alone.
    auto add = [this] (const juce::String& name, const juce::NormalisableRange<float>& range, int buttonMode,
                       juce::uint32 colour) -> MidiParam& {
        auto* p = addParam (new MidiParam (name, range));
        p->setRange (0.0f, 1.0f);
        p->setLearnButtonMode (buttonMode);
        p->getValueObject()->setValue (0.0f);

        if (colour != 0)
            p->getValueObject()->setDisplayStyle ((int) colour);

        return *p;
    };

    auto& launch = add ("Launch", switchRange, 0, accent.getARGB());
    launch.getValueObject()->setRecordSnapshots (true);
    setIcons (launch, ThemeIds::playIcon, ThemeIds::playingIcon);

    setIcons (add ("Record", switchRange, 1, red), ThemeIds::recordIcon, ThemeIds::recordingIcon);

    auto& play = add ("Play", unitRange, 2, accent.getARGB());
    play.getValueObject()->setRecordSnapshots (true);
    setIcons (play, ThemeIds::playIcon, ThemeIds::playingIcon);

    setIcons (add ("Stop", switchRange, 2, blue), ThemeIds::stopIcon, ThemeIds::stopIcon);
    setIcons (add ("Stack", switchRange, 1, red), ThemeIds::stackIcon, ThemeIds::stackIcon);
    setIcons (add ("Clear", switchRange, 2, 0), ThemeIds::clearIcon, ThemeIds::clearIcon);

    // The hue turns by an eighth of the circle per cue: the third cue, k = 2, lies a quarter turn
    // from the base colour. These parameters fill indices 6 to 13.
    for (int k = 0; k < numCues; ++k)
    {
        const auto colour = cueBase.withRotatedHue ((float) k / (float) numCues).getARGB();
        auto& cue = add ("Cue" + juce::String (k + 1), switchRange, 2, colour);
        cue.setDisplayName (juce::String (k + 1));
        cue.getValueObject()->setRecordSnapshots (true);
    }

    // A second loop, not a second call in the first one, keeps the clear switches together at
    // indices 14 to 21, so cue k pairs with firstClearCueIndex + k. The same hue marks the pair.
    for (int k = 0; k < numCues; ++k)
    {
        const auto colour = cueBase.withRotatedHue ((float) k / (float) numCues).getARGB();
        add ("Clear Cue" + juce::String (k + 1), unitRange, 2, colour).setDisplayName ("X");
    }

    // The order volume, pan, mute, solo gives indices 22 to 25.
    for (auto* source : { node.volume.get(), node.pan.get(), node.mute.get(), node.solo.get() })
        addParam (new MidiParam (*source));

    getParam (soloIndex)->setValueInUnits (0.0f);

    // A plain factor on the old loop: 0..1, so a stack never amplifies what it plays over.
    auto& decay = add ("Stack Decay", unitRange, 0, 0);
    decay.setSkewForCentre (0.2f);
    decay.setDefaultValue (0.0f, true);

    // The envelope's own parameters in the track's list; the track starts them at 0, 0, 1 and 0.02 of
    // their scales.
    const float envelopeStart[] = { 0.0f, 0.0f, 1.0f, 0.02f };
    for (int i = 0; i < 4; ++i)
    {
        auto* p = addParam (new MidiParam (*getEnvelope().getParam (i)));
        p->setDefaultValue (p->removeSkew (envelopeStart[i]), true);
        p->setNormalisedValue (envelopeStart[i], false, 0.0);
    }

    // These take indices 31 to 35 in this order. The shifter's sync lock is added apart from them,
    // because its index is the last in the list.
    for (auto index : { BPMShifter::tempoIndex, BPMShifter::pitchIndex, BPMShifter::speedIndex,
                        BPMShifter::freqIndex, BPMShifter::syncedLengthIndex })
        addParam (new MidiParam (*shifter.getParam (index)));

    setIcons (add ("Slice Trigger", unitRange, 0, gold), ThemeIds::loopIcon, ThemeIds::loopIcon);

    auto* sliceLength = addParam (new MidiParam ("Slice Length", { 1.0f / 64.0f, 16.0f }));
    sliceLength->setRange (1.0f / 64.0f, 16.0f);
    sliceLength->setQuantisedRange (ParameterValueObject::Beat, { 1.0f / 64.0f, 16.0f }, false);
    sliceLength->setBeatQuantisation (3);
    sliceLength->setUnits ("meas");
    sliceLength->setSkew (0.2f);
    // The value object takes display units, so this is a quarter of a measure and not a quarter of
    // the slider's travel.
    sliceLength->getValueObject()->setValue (0.25f);
    sliceLength->setDefaultValue (0.25f, false);
    sliceLength->setDisplayFormat ("1/");

    add ("Slice Offset", unitRange, 0, 0);
    add ("Resync", unitRange, 1, gold);
    add ("Sync Position", unitRange, 1, white).setDefaultValue (1.0f, true);

    auto* syncLock = addParam (new MidiParam ("Sync Lock", *shifter.getParam (BPMShifter::syncLockIndex)));
    syncLock->setDisplayName ("Sync Lock");
    syncLock->setLearnButtonMode (1);
    syncLock->setDefaultValue (1.0f, true);
    syncLock->getValueObject()->setDisplayStyle ((int) gold);
    syncLock->getValueObject()->setValue (1.0f);
    setIcons (*syncLock, ThemeIds::loopReadyIcon, ThemeIds::loopReadyIcon);

    // Catches a parameter added without its enum entry, or the reverse. The count also sizes the
    // block cache and places its looping slot.
    jassert (getNumParams() == numTrackParams);
}

//==============================================================================
float SamplePlayer::valueOf (int index) const
{
    // Inside the block the cached value is used; elsewhere, or for an index outside the track's
    // own parameters, the object is asked. An index without a parameter reads as 0.
    if (isInOwnBlock() && juce::isPositiveAndBelow (index, numTrackParams))
        return blockValue (index);

    if (auto* p = getParam (index))
        return p->getValueInUnits();

    return 0.0f;
}

// Keeps the thread id found on entry and puts it back at the end, so a scope nested within another
// does not end the outer one early.
SamplePlayer::BlockValueScope::BlockValueScope (const SamplePlayer& t) noexcept
    : track (t), previous (t.blockThread.load (std::memory_order_relaxed))
{
    // Relaxed order is enough: a thread compares the stored id with its own, and it can find its
    // own id there only if it stored it itself.
    track.blockThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
}

SamplePlayer::BlockValueScope::~BlockValueScope() { track.blockThread.store (previous, std::memory_order_relaxed); }

// The cache has no lock and its fields are not atomic, so this may be called only by the thread
// inside the block. Both callers test isInOwnBlock first.
float SamplePlayer::blockValue (int slot) const
{
    // The serial is read before the value: a change stored after it moves it, and the next read
    // goes to the object again.
    const auto serial = ParameterChangeSerial::get();

    // A moved serial drops the whole cache by clearing the bits; the old values stay in the array
    // but are not used until they are read again.
    if (serial != blockValuesSerial)
    {
        blockValuesSerial = serial;
        blockValuesRead = 0;
    }

    // One bit per slot says whether its value has been read. The looping slot is number 42, so the
    // mask must be 64 bits wide, and the slots may not grow beyond 64.
    const auto bit = (std::uint64_t) 1 << slot;

    if ((blockValuesRead & bit) == 0)
    {
        auto* param = slot == loopingSlot ? shifter.getParam (BPMShifter::loopingIndex) : getParam (slot);

        // The bit stays unset for a missing parameter, so the next call looks it up again.
        if (param == nullptr)
            return 0.0f;

        blockValues[(size_t) slot] = param->getValueInUnits();
        blockValuesRead |= bit;
    }

    return blockValues[(size_t) slot];
}

void SamplePlayer::setValueOf (int index, float valueInUnits)
{
    // Straight into the value object, so whole values stay exact rather than passing the 0..1 scale.
    if (auto* p = getParam (index); p != nullptr && p->getValueObject() != nullptr && std::isfinite (valueInUnits))
    {
        // The value is limited to the full range first and then to the narrower current one. For a
        // slice length, 20 becomes 16 before the current range is applied. The larger of start and
        // end serves as the upper limit, because jlimit needs its limits in order. Values that are
        // not finite never get here.
        const auto& outer = p->getNormalisableRange();
        const auto current = p->getCurrentRange();
        auto u = juce::jlimit (outer.start, outer.end, valueInUnits);
        u = juce::jlimit (current.start, juce::jmax (current.start, current.end), u);
        p->getValueObject()->setValue (p->quantise (u));
    }
}

double SamplePlayer::getSharedSampleRate() const
{
    return context->deviceSetup.getSampleRate();
}

// Before the host has prepared the track its own rate is 0; the device's rate stands in, then
// 44100, so callers can divide by the result.
double SamplePlayer::getTrackSampleRate() const
{
    const auto rate = getSampleRate();

    if (rate > 0.0)
        return rate;

    const auto shared = getSharedSampleRate();
    return shared > 0.0 ? shared : 44100.0;
}

double SamplePlayer::getSharedSamplesPerBar() const
{
    const auto position = context->playHead.getPosition();
    const auto rate = getSharedSampleRate();
    return getSamplesPerBarFor (rate > 0.0 ? rate : 44100.0, *position);
}

bool SamplePlayer::isTransportPlaying() const
{
    return context->playHead.getPosition()->getIsPlaying();
}

//==============================================================================
void SamplePlayer::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);

    if (effectsHost != nullptr)
        effectsHost->setPlayHead (newPlayHead);
}

bool SamplePlayer::isLoading()
{
    // A file being written is no load: the track plays on meanwhile.
    return InternalPlugin::isLoading() || (clip != nullptr && clip->isLoading());
}

void SamplePlayer::prepare (double newRate, int newBlockSize)
{
    shifter.prepare (newRate, newBlockSize);
    setPlayConfigDetails (2, 2, newRate, newBlockSize);

    if (sampleHost != nullptr)
        sampleHost->prepareToPlay (newRate, newBlockSize);

    // Reserves ten blocks' worth of values ahead of time, 5120 for a block of 512, so the ramp can
    // be filled up to that size without allocating. The jmax keeps the amount above zero for an
    // empty block size.
    rateRamp.ensureStorageAllocated (10 * juce::jmax (1, newBlockSize));
    road->prepare (newBlockSize);

    // Path and rate difference are taken before anything changes: once the new rate is set the two
    // would compare equal, and the load below must not depend on what clear leaves of the path.
    const auto path = clip->getFilePath();
    const bool rateChanged = (double) clip->getSampleRate() != newRate;

    // The rate is set before the reload starts, so the loader reads the new one; a take in memory is
    // resampled to it by the loader.
    if (! recording)
        clip->setSampleRate ((float) newRate);

    // Nothing is cleared or reloaded during a recording, since that would throw away the take
    // being written.
    if (path.isNotEmpty() && rateChanged && ! recording)
    {
        clip->clear();
        clip->loadFile (juce::File (path));
    }
}

void SamplePlayer::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    road->process (buffer, midi);
}


void SamplePlayer::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    InternalPlugin::changeListenerCallback (source);

    // Sources are told apart by address, so one callback serves the host, the clip and the helper.
    // The host's changes are passed on as the track's own.
    if (effectsHost != nullptr && source == effectsHost.get())
        sendChangeMessage();

    // a load, write, resample or clear of the clip has ended
    if (clip != nullptr && source == clip.get())
    {
        // Renews the flag that isLoadedForBlock reads on the audio thread, before listeners hear
        // of the change and ask for the state.
        noteClipFile();
        sendChangeMessage();
    }

    // Change messages arrive later than they are sent. If a new job or recording has begun by
    // then, this one is out of date and is skipped; the newer job sends its own when it ends.
    if (recordHelper != nullptr && source == recordHelper.get() && ! isRecordHelperRunning() && ! recording)
    {
        onRecordingFinished();

        // A stack asked for while the helper folded the loop starts now that the buffer is free.
        if (stackAfterRecording.exchange (false))
            setStacking (true);
    }

    handleLoadingChange (source);
}

//==============================================================================
void SamplePlayer::postCommand (Command command)
{
    // The lambda captures nothing, and the command travels beside it as a plain int, so there is
    // no closure to store.
    PostedCallDispatcher::getInstance().post (
        *this, [] (InternalPlugin& target, int c) { static_cast<SamplePlayer&> (target).runCommand ((Command) c); },
        (int) command);
}

void SamplePlayer::runCommand (Command command)
{
    switch (command)
    {
        case Command::stop: stop(); break;
        case Command::clear: clear(); break;
        case Command::focus: focus(); break;
        case Command::startRecording: startRecording(); break;
        case Command::stopRecording: stopRecording(); break;
        case Command::startStacking: setStacking (true); break;
        case Command::endStacking: setStacking (false); break;
        case Command::resyncTempo: resyncTempo(); break;
        // an entrance always sets its tempo afresh, whatever "Resync" was left at
        case Command::entranceTempo: performResyncTempo (false); break;
        default: break;
    }
}

void SamplePlayer::focus()
{
    // A host may make the plug-in on a thread of its own while holding the message manager's lock: the
    // selection is made there at once, so that the host reads parameters bound to the first track.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->currentThreadHasLockedMessageManager())
        focusOnMessageThread();
    else
        postCommand (Command::focus);
}

void SamplePlayer::focusOnMessageThread()
{
    // isSelected compares the referencer's host with this track's, so pointing it here also
    // deselects any other track that uses the same referencer.
    if (selectedLoop != nullptr)
        selectedLoop->setHost (sampleHost);

    if (effectsHost != nullptr)
        effectsHost->sendChangeMessage();

    sendChangeMessage();
}

bool SamplePlayer::isSelected() const
{
    return selectedLoop != nullptr && effectsHost != nullptr && selectedLoop->getHost() == sampleHost;
}

void SamplePlayer::setPlayerNumber (int number)
{
    playerNumber = number;

    if (effectsHost != nullptr)
        effectsHost->setTitle ("Sampler " + juce::String (number + 1));
}

bool SamplePlayer::isRecordHelperRunning() const
{
    return recordHelper != nullptr && recordHelper->isWorking();
}

void SamplePlayer::clearTrackData()
{
    // Drops the reference instead of emptying the tree: whoever fetched the old tree through
    // getTrackData still holds it unchanged, and the track's own is invalid until it is assigned
    // again.
    trackData = juce::ValueTree();
    sendChangeMessage();
}

//==============================================================================
bool SamplePlayer::holdsAudio() const
{
    return clip != nullptr && ! clip->isLoading() && clip->getNumSamples() > 0;
}

int SamplePlayer::getClipLength() const
{
    // A loading clip counts as empty. The length check, the play position and the tempo guess rely
    // on this and do not look at the loading state themselves.
    if (clip == nullptr || clip->isLoading())
        return 0;

    return clip->getNumSamples();
}

bool SamplePlayer::isLongerThanMinute() const
{
    const auto rate = getSharedSampleRate();
    // Strictly longer: at 48000 Hz a clip of 2880000 samples is not long, while one sample more
    // is.
    return rate > 0.0 && (double) getClipLength() > 60.0 * rate;
}

bool SamplePlayer::isLoaded()
{
    if (recording)
        return true;

    if (clip == nullptr || clip->isLoading())
        return false;

    // This asks the disk, so it does not belong on the audio thread. It also leaves a fresh answer
    // for isLoadedForBlock.
    noteClipFile();

    if (clipFileExists)
        return true;

    // Loading is asked again because a load may have begun during the file check. A clip without a
    // file still counts when it holds samples, as an unsaved take does.
    return ! clip->isLoading() && clip->getNumSamples() > 0;
}

void SamplePlayer::noteClipFile()
{
    const auto path = clip != nullptr ? clip->getFilePath() : juce::String();
    // The path is tested before a File is made from it, because the File constructor asserts on a
    // path that is not absolute.
    clipFileExists = path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
}

bool SamplePlayer::isLoadedForBlock() const
{
    if (recording)
        return true;

    if (clip == nullptr || clip->isLoading())
        return false;

    // Follows isLoaded but with the noted flag, so a file removed from disk goes unnoticed until
    // noteClipFile runs again.
    return clipFileExists || (! clip->isLoading() && clip->getNumSamples() > 0);
}

bool SamplePlayer::isLooping() const
{
    // The looping switch belongs to the shifter and is not in the track's list, so it has its own
    // cache slot behind the parameters.
    if (isInOwnBlock())
        return blockValue (loopingSlot) != 0.0f;

    return shifter.getParam (BPMShifter::loopingIndex)->getValueInUnits() != 0.0f;
}

float SamplePlayer::getCuePosition (int index) const
{
    // An index out of range reads as 0, the start of the clip, and so differs from an unset cue,
    // which reads as -1.
    return juce::isPositiveAndBelow (index, numCues) ? cues[index] : 0.0f;
}

void SamplePlayer::setCuePosition (int index, float fraction)
{
    // Stores the fraction as given, without limiting it or announcing the change.
    if (juce::isPositiveAndBelow (index, numCues))
        cues[index] = fraction;
}

void SamplePlayer::clearCue (int index)
{
    if (! juce::isPositiveAndBelow (index, numCues))
        return;

    cues[index] = -1.0f;
    sendChangeMessage();
}

float SamplePlayer::getPlayPositionRatio() const
{
    const auto length = getClipLength();

    if (! playing || length <= 0)
        return 0.0f;

    // With the head at 24000 in a clip of 96000 samples the ratio is 0.25. It is capped at 1 for a
    // head past the end; the check above keeps a length of 0 out of the division.
    return juce::jmin (1.0f, shifter.getReadPosition() / (float) length);
}

float guessTempoFromLength (double numSamples, double sampleRate)
{
    if (numSamples == 0.0 || sampleRate == 0.0 || ! std::isfinite (numSamples) || ! std::isfinite (sampleRate))
        return 0.0f;

    // Takes the clip as one bar of four beats: 240 is four beats times 60 seconds. A clip of 1.5 s
    // gives 160 and stays, 6 s gives 40 and becomes 80, and 0.5 s gives 480, then 240, then 120.
    auto x = 240.0 / (numSamples / sampleRate);

    // The steps cannot swing back and forth: doubling a value below 80 stays below 160, and
    // halving one above 200 stays above 100. The limit of 20 ends the loop for extreme lengths,
    // which then fall back to 120.
    for (int step = 0; step < 20; ++step)
    {
        if (x < 80.0)
            x *= 2.0;
        else if (x > 200.0)
            x *= 0.5;
        else
            break;
    }

    return (float) (x >= 80.0 && x <= 200.0 ? x : 120.0);
}

float SamplePlayer::guessClipTempo() const
{
    // Long clips are not treated as loops of a few bars; 0 tells the caller that there is no
    // guess.
    if (isLongerThanMinute())
        return 0.0f;

    const auto rate = getSharedSampleRate();
    const auto length = getClipLength();

    // an empty clip has no tempo of its own: it plays at the reference tempo
    if (length == 0)
        return referenceTempo;

    return guessTempoFromLength ((double) length, rate > 0.0 ? rate : 44100.0);
}

juce::File SamplePlayer::getClipFile() const
{
    const auto path = clip != nullptr ? clip->getFilePath() : juce::String();

    // A missing clip, an empty path or a relative one gives an empty File, so callers can test the
    // result instead of the path.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

juce::String SamplePlayer::getTitle() const
{
    if (metaTree.isValid() && metaTree.hasProperty ("title"))
        return metaTree.getProperty ("title").toString();

    return getName();
}

float SamplePlayer::getWaveformLevel (int position, int samplesPerPixel, int channel)
{
    if (clip == nullptr || clip->isLoading())
        return 0.0f;

    return clip->getLevel (position, samplesPerPixel, channel);
}

//==============================================================================
int SamplePlayer::computeStateCode()
{
    // The first match wins, so the order ranks the states. A recording with the transport stopped
    // reads as ending, not as recording, and a stopped track whose envelope still releases reads
    // as changing, not as loaded. Looping is asked before length, so a looped clip of two minutes
    // gives playingLooped.
    auto state = TrackState::empty;

    if (finishPending || (recording && ! isTransportPlaying()))
        state = TrackState::recordingEnds;
    else if (recording)
        state = TrackState::recording;
    else if (stacking)
        state = TrackState::stacking;
    else if (wantPlay != playing || getEnvelope().isReleasing())
        state = TrackState::changing;
    else if (playing && isLooping())
        state = TrackState::playingLooped;
    else if (playing && isLongerThanMinute())
        state = TrackState::playingLong;
    else if (playing)
        state = TrackState::playingOnce;
    else if (isLoadedForBlock())
        state = TrackState::loaded;

    return (int) state;
}

void SamplePlayer::setState (int code)
{
    // Storing and comparing in one exchange means that two threads setting the same new code
    // announce it once, and a block that computes an unchanged code announces nothing.
    if (stateCode.exchange (code) != code)
        announceChange();
}
