#include "looper/RivettaProcessor.h"

#include "dsp/BlockLevels.h"
#include "dsp/GainMath.h"
#include "dsp/FiniteCheck.h"
#include "framework/ThemeIds.h"
#include "fxchain/EffectsHost.h"
#include "looper/PostedCallDispatcher.h"
#include "looper/SamplePlayer.h"
#include "platform/AppFolders.h"

#include <cmath>

namespace
{
constexpr juce::uint32 red = 0xFFFF0000;
constexpr juce::uint32 grey = 0xFF808080;
constexpr juce::uint32 green = 0xFF008000;
constexpr juce::uint32 blue = 0xFF0000FF;
constexpr juce::uint32 gold = 0xFFFFD700;
constexpr juce::uint32 lightGrey = 0xFFD3D3D3;

const juce::NormalisableRange<float> unitRange { 0.0f, 1.0f };

const juce::Identifier rivettaId ("Rivetta");
const juce::Identifier titleId ("title");
const juce::Identifier selectedId ("selected");
const juce::Identifier valueId ("value");

juce::Identifier playerId (int index) { return juce::Identifier ("player" + juce::String (index)); }
juce::Identifier playerMidiId (int index) { return juce::Identifier ("playerMidi" + juce::String (index)); }

juce::Identifier trackMidiId (int playerNumber)
{
    return juce::Identifier ("samplePlayer" + juce::String (playerNumber));
}

bool isTrackMidiTree (const juce::ValueTree& tree)
{
    const auto type = tree.getType().toString();
    return type.startsWith ("samplePlayer") && type.length() > 12 && type.substring (12).containsOnly ("0123456789");
}

// The stored MIDI tree of the track at one index, for a track with the given player number. A track
// reads its tree under its own number, but the number a track had when saved is often not the one
// the track at that index has now (new tracks take a process-wide number): a tree holding exactly one
// track's record under another number is handed over under this track's number, so its MIDI maps
// are not lost.
juce::ValueTree midiTreeFor (const juce::ValueTree& stored, int playerNumber, const juce::Identifier& name)
{
    if (! stored.isValid())
        return juce::ValueTree (name);

    const auto own = trackMidiId (playerNumber);

    if (stored.getChildWithName (own).isValid())
        return stored;

    juce::ValueTree record;

    for (const auto& child : stored)
    {
        if (! isTrackMidiTree (child))
            continue;

        if (record.isValid())
            return stored; // several: which one was this track's is unknown

        record = child;
    }

    if (! record.isValid())
        return stored;

    juce::ValueTree renamed (own);
    renamed.copyPropertiesAndChildrenFrom (record, nullptr);

    juce::ValueTree handedOver (name);
    handedOver.appendChild (renamed, nullptr);
    return handedOver;
}

// The track parameters that the views of rows 3, 5, 6 and 8..12 follow, in row order.
struct ViewBinding
{
    int row, trackIndex;
};

constexpr ViewBinding viewBindings[] = {
    { RivettaProcessor::recCurrentLoopIndex, 1 },   // "Record"
    { RivettaProcessor::stopCurrentLoopIndex, 3 },  // "Stop"
    { RivettaProcessor::stackCurrentLoopIndex, 4 }, // "Stack"
    { RivettaProcessor::playSpeedIndex, SamplePlayer::speedIndex },
    { RivettaProcessor::tempoIndex, SamplePlayer::tempoIndex },
    { RivettaProcessor::pitchIndex, SamplePlayer::pitchIndex },
    { RivettaProcessor::resyncIndex, SamplePlayer::resyncIndex },
    { RivettaProcessor::syncLoopIndex, SamplePlayer::syncLockIndex },
};

void setIcon (MidiParam& p, int icon) { p.getValueObject()->setIconIds (icon, icon); }

// The views that hold the selected track's values rather than commands, in row order.
constexpr int valueViewRows[] = { RivettaProcessor::playSpeedIndex, RivettaProcessor::tempoIndex, RivettaProcessor::pitchIndex,
                                  RivettaProcessor::resyncIndex, RivettaProcessor::syncLoopIndex };

// The rows that are commands: what they held when a state was saved is no state of the looper.
bool isCommandRow (int index)
{
    return index <= RivettaProcessor::clearCurrentLoopIndex || index == RivettaProcessor::nextLoopIndex
           || index == RivettaProcessor::previousLoopIndex;
}

// The commands that act on a press alone, never on a release.
bool isPressCommand (int index)
{
    return index == RivettaProcessor::addNewLoopIndex || index == RivettaProcessor::playCurrentLoopIndex
           || index == RivettaProcessor::clearCurrentLoopIndex || index == RivettaProcessor::nextLoopIndex
           || index == RivettaProcessor::previousLoopIndex;
}
} // namespace

//==============================================================================
RivettaProcessor::RivettaProcessor()
    : InternalPlugin (BusesProperties()
                          .withInput ("In", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Out", juce::AudioChannelSet::stereo(), true))
{
    effectId = rivettaEffectId;
    armToRecord = true;

    // Nothing reads it; it is only created when missing.
    const auto lastProject = AppFolders::getDataRoot().getChildFile ("lastProject.flc");

    if (! lastProject.exists())
        lastProject.create();

    selectedLoop = new EffectsReferencer();
    selectedLoop->setName ("Selected Loop");

    auto first = std::make_unique<SamplePlayer>();
    first->setPlayerNumber (0);
    first->setLooping (true);
    first->setSelectedLoopReferencer (selectedLoop);
    first->armToRecord = true;
    insertTrack (0, std::move (first));

    freshTrackState = juce::ValueTree (playerId (0));
    getTrack (0)->saveExtraState (freshTrackState);

    createParameters();
    finishConstruction();

    selectedLoop->addChangeListener (this);

    if (auto* track = getTrack (0))
        track->focus();

    // focus announces itself asynchronously; the views are bound at once so they are right before it.
    bindViewsToSelection();
    applyStackDecay();

    PostedCallDispatcher::prime (*this); // so commands from other threads never allocate

    for (int i = 0; i < numCommands; ++i)
    {
        if (auto* p = getParam (i))
        {
            if (isPressCommand (i))
                pressCounters[i].watch (p->getValueObject());

            lastNotified[i] = p->getValue();
            p->addListener (this);
        }
    }
}

RivettaProcessor::~RivettaProcessor()
{
    stopThreads();

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* p = getParam (i))
            p->removeListener (this);

    selectedLoop->removeChangeListener (this);

    {
        const juce::ScopedLock sl (getCallbackLock());

        for (int i = getNumTracks(); --i >= 0;)
        {
            std::unique_ptr<SamplePlayer> doomed;
            {
                const juce::ScopedLock tl (tracksLock);
                doomed.reset (tracks.removeAndReturn (i));
                publishTrackOrderLocked();
            }
        }
    }

    delete publishedOrder.exchange (nullptr);

    for (auto* order : retiredOrders)
        delete order;

    selectedLoop = nullptr;
}

//==============================================================================
void RivettaProcessor::publishTrackOrderLocked()
{
    auto* fresh = new TrackOrder();
    fresh->tracks.addArray (tracks);

    if (auto* old = publishedOrder.exchange (fresh))
        retiredOrders.add (old);

    for (int i = retiredOrders.size(); --i >= 0;)
    {
        if (retiredOrders.getUnchecked (i) != audioOrder.load())
        {
            delete retiredOrders.getUnchecked (i);
            retiredOrders.remove (i);
        }
    }
}

RivettaProcessor::TrackOrder* RivettaProcessor::acquireTrackOrder() noexcept
{
    auto* order = publishedOrder.load();

    for (;;)
    {
        audioOrder.store (order);
        auto* again = publishedOrder.load();

        if (again == order)
            return order;

        order = again;
    }
}

//==============================================================================
void RivettaProcessor::addCommand (const juce::String& name, int learnMode, int icon, juce::uint32 colour)
{
    auto* p = addParam (new MidiParam (name, unitRange));
    p->setRange (0.0f, 1.0f);
    p->setDefaultValue (0.0f, true);
    p->setBeatQuantisation (6);
    p->setMeta (true);
    p->setLearnButtonMode (learnMode);
    setIcon (*p, icon);
    p->getValueObject()->setDisplayStyle ((int) colour);
    p->getValueObject()->setValue (0.0f);
}

void RivettaProcessor::createParameters()
{
    addCommand ("Rec New Loop", 1, ThemeIds::recordIcon, red);
    addCommand ("Stack New Loop", 1, ThemeIds::stackIcon, red);
    addCommand ("Add New Loop", 2, ThemeIds::addIcon, grey);
    addCommand ("Rec Current Loop", 1, ThemeIds::recordIcon, red);
    addCommand ("Play Current Loop", 0, ThemeIds::playIcon, green);
    addCommand ("Stop Current Loop", 0, ThemeIds::stopIcon, blue);
    addCommand ("Stack Current Loop", 1, ThemeIds::stackIcon, red);
    addCommand ("Clear Current Loop", 0, ThemeIds::clearIcon, grey);

    auto* first = getTrack (0);
    jassert (first != nullptr);

    auto addView = [this, first] (const juce::String& name, int trackIndex) -> MidiParam& {
        auto* p = addParam (new MidiParam (name, *first->getParam (trackIndex)));
        p->setLearnButtonMode (0);
        return *p;
    };

    for (auto* name : { "Play Speed", "Tempo", "Pitch", "Resync", "Sync Loop" })
    {
        const juce::String n (name);
        const int trackIndex = n == "Play Speed" ? SamplePlayer::speedIndex
                               : n == "Tempo"    ? SamplePlayer::tempoIndex
                               : n == "Pitch"    ? SamplePlayer::pitchIndex
                               : n == "Resync"   ? SamplePlayer::resyncIndex
                                                 : SamplePlayer::syncLockIndex;
        auto& view = addView (n, trackIndex);

        if (n == "Play Speed" || n == "Pitch")
        {
            view.setQuantisedRange (ParameterValueObject::Pitch, { -24.0f, 24.0f, 0.0f, 1.0f }, false);
            view.setPitchQuantisation (0xFFF);
            // a host's reset lands where the parameter starts, not 24 semitones down
            view.setDefaultValue (view.getValueInUnits(), false);
        }
        else if (n == "Resync")
        {
            // A host saves and automates it like any other parameter, so a load gives it back.
            view.setMeta (true);
            view.setRestoredFromState (true);
        }
    }

    auto* masterSync = addParam (new MidiParam ("Master Sync", unitRange));
    masterSync->setRange (0.0f, 1.0f);
    masterSync->setDisplayName ("Sync to DAW");
    masterSync->setLearnButtonMode (1);
    masterSync->getValueObject()->setDisplayStyle ((int) gold);
    masterSync->setDefaultValue (1.0f, true);
    masterSync->getValueObject()->setValue (1.0f);
    masterSync->setMeta (true);
    masterSync->setRestoredFromState (true);
    followHost = true;

    auto* decay = addParam (new MidiParam ("Stack Decay", unitRange));
    decay->setRange (-120.0f, 0.0f);
    decay->setUnits ("dB");
    decay->setSkewForCentre (-12.0f);
    decay->setDefaultValue (0.95f, true);
    decay->getValueObject()->setValue (-6.0f);

    // Each node's volume under a host id of its own: views made from the source alone would both
    // carry the source's "Volume" and a host could not tell them apart.
    auto* thru = addParam (new MidiParam ("Thruput Volume", *thruNode.volume));
    thru->setDisplayName ("Thru");
    thru->setNormalisedValue (0.05f, true, 0.0);
    thru->setDefaultValue (thru->getValueInUnits(), false);

    auto* loops = addParam (new MidiParam ("Loops Volume", *loopsNode.volume));
    loops->setDisplayName ("Loops");

    for (auto [name, icon] : { std::pair { "Next Loop", (int) ThemeIds::nextIcon },
                               std::pair { "Previous Loop", (int) ThemeIds::previousIcon } })
    {
        auto* p = addParam (new MidiParam (name, unitRange));
        p->setRange (0.0f, 1.0f);
        p->setBeatQuantisation (6);
        p->setLearnButtonMode (2);
        setIcon (*p, icon);
        p->getValueObject()->setDisplayStyle ((int) lightGrey);
        p->getValueObject()->setValue (0.0f);
    }

    jassert (getNumParams() == numCommands);
}

//==============================================================================
int RivettaProcessor::getNumTracks() const
{
    const juce::ScopedLock sl (tracksLock);
    return tracks.size();
}

SamplePlayer* RivettaProcessor::getTrack (int index) const
{
    const juce::ScopedLock sl (tracksLock);
    return tracks[index];
}

int RivettaProcessor::findSelectedIndex()
{
    auto* host = selectedLoop != nullptr ? selectedLoop->getHost() : nullptr;
    int selected = -1;

    for (int i = 0; i < getNumTracks(); ++i)
        if (auto* track = getTrack (i))
            if (track->getEffectsHost() == host && host != nullptr)
                selected = i;

    return selected;
}

SamplePlayer* RivettaProcessor::getSelectedTrack()
{
    return getTrack (findSelectedIndex());
}

SamplePlayer* RivettaProcessor::insertTrack (int index, std::unique_ptr<SamplePlayer> track)
{
    const juce::ScopedLock sl (tracksLock);
    auto* inserted = tracks.insert (juce::jlimit (0, tracks.size(), index < 0 ? tracks.size() : index), track.release());
    // blocks walk a snapshot: one in progress keeps the list it began with
    publishTrackOrderLocked();
    return inserted;
}

void RivettaProcessor::removeTrack (int index)
{
    // Off the message thread this would hold the callback lock while waiting for the message thread.
    JUCE_ASSERT_MESSAGE_THREAD

    std::unique_ptr<SamplePlayer> doomed;
    {
        const juce::ScopedLock cl (getCallbackLock());
        const juce::MessageManagerLock mml;
        const juce::ScopedLock sl (tracksLock);

        if (! juce::isPositiveAndBelow (index, tracks.size()))
            return;

        doomed.reset (tracks.removeAndReturn (index));
        publishTrackOrderLocked();
    }

    // Out of the list first, then the walks counted: a walk that found the track has been counted.
    if (trackWalks.load() > 0)
        retiredTracks.add (doomed.release());
}

void RivettaProcessor::deleteRetiredTracks()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (trackWalks.load() == 0)
        retiredTracks.clear();
}

std::unique_ptr<SamplePlayer> RivettaProcessor::createTrack()
{
    const EngineContext::Scope scope (context);
    auto track = std::make_unique<SamplePlayer>();
    track->setSelectedLoopReferencer (selectedLoop);

    const auto setup = context->deviceSetup.get();
    track->prepareToPlay (setup.sampleRate > 0.0 ? setup.sampleRate : 44100.0,
                          setup.bufferSize > 0 ? setup.bufferSize : 512);
    track->setPlayHead (&context->playHead);

    if (auto* decay = getParam (stackDecayIndex))
        track->getParam (SamplePlayer::stackDecayIndex)->setValueInUnits (stackDecayFactor (decay->getValueInUnits()));

    return track;
}

float RivettaProcessor::stackDecayFactor (float decibels) noexcept
{
    return juce::jlimit (0.0f, 1.0f, decibelsToGain (decibels));
}

void RivettaProcessor::applyStackDecay()
{
    auto* decay = getParam (stackDecayIndex);
    const auto g = decay != nullptr && decay->getValueObject() != nullptr ? stackDecayFactor (decay->getValueInUnits())
                                                                          : 1.0f;

    for (int i = 0; i < getNumTracks(); ++i)
        if (auto* track = getTrack (i))
            track->getParam (SamplePlayer::stackDecayIndex)->setValueInUnits (g);
}

//==============================================================================
void RivettaProcessor::parameterValueChanged (int index, float value)
{
    // Replaces the base's handler: commands never mark the preset dirty.
    if (! juce::isPositiveAndBelow (index, numCommands))
        return;

    // A host may set parameters on its own threads (a VST3 wrapper does so on the audio thread):
    // commands make and delete tracks and talk to screens, so they run on the message thread, with
    // the latest value a thread set.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        postedValues[index].store (value);
        PostedCallDispatcher::getInstance().post (*this, &RivettaProcessor::runPostedCommand, index);
        return;
    }

    handleCommandValue (index, value);
}

void RivettaProcessor::runPostedCommand (InternalPlugin& target, int index)
{
    auto& processor = static_cast<RivettaProcessor&> (target);
    processor.handleCommandValue (index, processor.postedValues[index].load());
}

void RivettaProcessor::handleCommandValue (int index, float value)
{
    const auto previous = lastNotified[index];
    lastNotified[index] = value;

    // A notification carries the value of the moment it is delivered: a press released before then
    // (a quick click, a press and release within one block) shows only in its press count.
    const auto presses = isPressCommand (index) ? pressCounters[index].take() : 0;

    // "Master Sync" is a setting, not a command: one switched while the processor loads still counts,
    // or the transport would follow (or ignore) the host against what the parameter shows.
    if (index == masterSyncIndex)
        followHost = getParam (masterSyncIndex)->getNormalisedValue() != 0.0f;

    if (isLoading())
        return;

    if (isPressCommand (index))
    {
        // once per press: the notification of a press still held finds it counted already
        const bool rising = previous == 0.0f && value != 0.0f;

        for (int i = juce::jmax (presses, rising ? 1 : 0); --i >= 0;)
            runCommand (index, 1.0f, 0.0f);

        return;
    }

    if (value == previous)
        return;

    runCommand (index, value, previous);
}

void RivettaProcessor::runCommand (int index, float value, float previous)
{
    const bool rising = previous == 0.0f && value != 0.0f;
    const auto s = findSelectedIndex();
    const auto n = getNumTracks();
    auto* selected = getTrack (s);

    switch (index)
    {
        case recNewLoopIndex:
        case stackNewLoopIndex:
        {
            if (selected != nullptr && selected->isRecording())
            {
                selected->stopRecording();
                break;
            }

            // The track is set up before the audio thread can see it.
            auto fresh = createTrack();

            if (index == recNewLoopIndex)
                fresh->armToRecord = true;

            fresh->setLooping (true);

            if (index == recNewLoopIndex)
                fresh->startRecording();
            else
                fresh->setStacking (true);

            insertTrack (s >= 0 ? s + 1 : n, std::move (fresh))->focus();
            break;
        }

        case addNewLoopIndex:
        {
            if (! rising)
                break;

            auto fresh = createTrack();
            fresh->setLooping (true);
            insertTrack (n, std::move (fresh))->focus();
            break;
        }

        case playCurrentLoopIndex:
            if (rising && selected != nullptr)
            {
                selected->setStacking (false);
                selected->launchAt (-1, 1.0f);
            }
            break;

        case clearCurrentLoopIndex:
            if (rising && selected != nullptr)
                clearCurrentLoop (s, value);
            break;

        case masterSyncIndex:
            followHost = getParam (masterSyncIndex)->getNormalisedValue() != 0.0f;
            break;

        case stackDecayIndex:
            applyStackDecay();
            break;

        case nextLoopIndex:
        case previousLoopIndex:
            if (rising && n > 0)
            {
                if (s < 0)
                    focusTrack (0);
                else
                    focusTrack (index == nextLoopIndex ? (s + 1) % n : (s + n - 1) % n);
            }
            break;

        default:
            break; // views: the track's adaptor or the node acts on them
    }
}

void RivettaProcessor::focusTrack (int index)
{
    if (auto* track = getTrack (index))
        track->focus();
}

void RivettaProcessor::clearCurrentLoop (int s, float value)
{
    const auto n = getNumTracks();
    auto* selected = getTrack (s);

    if (selected == nullptr)
        return;

    if (selected->holdsAudio() || n < 2)
    {
        selected->getParam (SamplePlayer::clearIndex)->setValueInUnits (value);
        return;
    }

    // The selection and its listeners move on first; the callback lock is held only while the track
    // is taken out of the list, so a block never waits for listeners or for the track's deletion.
    focusTrack ((n + s + 1) % n);
    selectedLoop->sendSynchronousChangeMessage();
    removeTrack (s);
    selectedLoop->sendSynchronousChangeMessage();
}

//==============================================================================
void RivettaProcessor::saveExtraState (juce::ValueTree state)
{
    auto stored = state.getOrCreateChildWithName (rivettaId, nullptr);

    const auto presetName = metaTree["name"].toString();
    const auto titlePrefix = presetName.isNotEmpty() ? presetName : juce::String ("untitled");

    struct Walk
    {
        explicit Walk (RivettaProcessor& p) : owner (p) { ++owner.trackWalks; }
        ~Walk()
        {
            if (--owner.trackWalks != 0)
                return;

            if (juce::MessageManager::existsAndIsCurrentThread())
                owner.deleteRetiredTracks();
            else
                juce::MessageManager::callAsync ([alive = juce::WeakReference<InternalPlugin> (&owner)] {
                    if (auto* p = dynamic_cast<RivettaProcessor*> (alive.get()))
                        p->deleteRetiredTracks();
                });
        }
        RivettaProcessor& owner;
    } walk { *this };

    for (int i = 0; i < getNumTracks(); ++i)
    {
        auto* track = getTrack (i);

        if (track == nullptr)
            break;

        track->saveMidiState (stored.getOrCreateChildWithName (playerMidiId (i), nullptr));
        auto player = stored.getOrCreateChildWithName (playerId (i), nullptr);

        if (track->metaTree.isValid() && track->metaTree[titleId].toString().isEmpty())
            track->metaTree.setProperty (titleId, titlePrefix + "_" + juce::String (i), nullptr);

        track->saveExtraState (player);
    }

    // The views show the selected track: a reopened state shows the same one. The first track needs
    // no mark, so a state saved with it selected reads as earlier versions wrote it.
    if (const auto selected = findSelectedIndex(); selected > 0)
        stored.setProperty (selectedId, selected, nullptr);
    else
        stored.removeProperty (selectedId, nullptr);

    // A command saved as whatever a host last wrote to it would be a press waiting in the state.
    for (int i = 0; i < numCommands; ++i)
        if (auto* p = getParam (i); p != nullptr && isCommandRow (i))
            if (auto record = state.getChildWithName (p->getRecordId()); record.isValid())
                record.setProperty (valueId, 0.0, nullptr);
}

void RivettaProcessor::restoreParameterValues (const juce::ValueTree& tree, bool withSession)
{
    viewsBeforeLoad.track = getSelectedTrack();

    if (viewsBeforeLoad.track != nullptr)
        for (const auto& binding : viewBindings)
            viewsBeforeLoad.values[binding.row] = viewsBeforeLoad.track->getParam (binding.trackIndex)->getValueInUnits();

    InternalPlugin::restoreParameterValues (tree, withSession);
}

void RivettaProcessor::loadExtraState (juce::ValueTree state)
{
    const bool onWorker = loadSave != nullptr && juce::Thread::getCurrentThread() == loadSave.get();
    const auto generation = onWorker ? loadSave->getRunGeneration() : getLoadGeneration();

    if (isLoadSuperseded (generation))
        return;

    // Tracks, their editors and the selection belong to the message thread: the list is rebuilt
    // there while this thread waits, giving up as soon as a newer load or a stop supersedes it.
    callOnMessageThreadAndWait ([this, state, generation] { rebuildTracks (state, generation); }, generation);
}

void RivettaProcessor::rebuildTracks (const juce::ValueTree& state, int generation)
{
    if (isLoadSuperseded (generation))
        return;

    // The processor counts as loading, so blocks skip process; a block that had begun before the
    // load started ends here first.
    {
        const juce::ScopedLock fence (getCallbackLock());
    }

    const auto stored = state.getChildWithName (rivettaId);
    const auto selectedBefore = findSelectedIndex();
    int numRead = 0;

    for (int i = 0; i < maxLoadedTracks; ++i)
    {
        const auto player = stored.getChildWithName (playerId (i));

        if (! player.isValid())
            break; // a gap ends the list

        if (isLoadSuperseded (generation))
            return;

        auto* track = getTrack (i);

        if (track == nullptr)
            track = insertTrack (i, createLoadedTrack (i));

        track->loadExtraState (player);
        track->loadMidiState (midiTreeFor (stored.getChildWithName (playerMidiId (i)), track->getPlayerNumber(),
                                           playerMidiId (i)));
        ++numRead;
    }

    if (isLoadSuperseded (generation))
        return;

    const auto numKept = juce::jmax (1, numRead);
    // A state without a mark was saved with its first track selected (or before the mark existed).
    const auto storedSelection = (int) stored.getProperty (selectedId, 0);
    const auto wanted = numRead > 0 && juce::isPositiveAndBelow (storedSelection, numKept) ? storedSelection : 0;

    // The selection moves before its track goes, so nothing follows a deleted track's parameters.
    if (wanted != selectedBefore)
    {
        // The values the state gave the views went to the track selected then: it gets its own back.
        auto* before = getTrack (selectedBefore);
        if (before != nullptr && before == viewsBeforeLoad.track)
            for (const auto& binding : viewBindings)
                if (binding.row >= playSpeedIndex)
                    before->getParam (binding.trackIndex)->setValueInUnits (viewsBeforeLoad.values[binding.row]);

        focusTrack (wanted);
        bindViewsToSelection();
    }

    viewsBeforeLoad.track = nullptr;

    // The selected track's values are the views' records: tracks do not store them themselves.
    for (auto row : valueViewRows)
        if (auto* view = getParam (row); view != nullptr && state.getChildWithName (view->getRecordId()).isValid())
            view->loadState (state);

    while (getNumTracks() > numKept)
        removeTrack (getNumTracks() - 1);

    if (numRead == 0)
        if (auto* first = getTrack (0))
            resetToFreshTrack (*first);

    // Commands are ignored while loading, so the restored "Stack Decay" reaches the tracks here.
    applyStackDecay();

    // What the load itself changed on the tracks is their state, not a press of their commands.
    for (int i = 0; i < getNumTracks(); ++i)
        if (auto* track = getTrack (i))
            track->settleAfterLoad();
    sendSynchronousChangeMessage();
}

std::unique_ptr<SamplePlayer> RivettaProcessor::createLoadedTrack (int playerNumber)
{
    const EngineContext::Scope scope (context);
    auto track = std::make_unique<SamplePlayer>();

    const auto setup = context->deviceSetup.get();
    const auto rate = getSampleRate() > 0.0 ? getSampleRate() : (setup.sampleRate > 0.0 ? setup.sampleRate : 44100.0);

    // prepareToPlay also sizes the frame's own buffers, so the first blocks allocate nothing; a host
    // block longer than 512 gets room for it.
    track->prepareToPlay (rate, juce::jmax (512, getBlockSize()));

    auto* head = getPlayHead();
    track->setPlayHead (head != nullptr ? head : &context->playHead);
    track->setPlayerNumber (playerNumber);
    track->setSelectedLoopReferencer (selectedLoop);
    return track;
}

void RivettaProcessor::resetToFreshTrack (SamplePlayer& track)
{
    track.clear();
    track.loadExtraState (freshTrackState.createCopy());
    track.loadMidiState (juce::ValueTree (playerMidiId (0)));
}

//==============================================================================
void RivettaProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    InternalPlugin::changeListenerCallback (source);

    if (source == selectedLoop.get())
        bindViewsToSelection();
}

void RivettaProcessor::bindViewsToSelection()
{
    auto* track = getSelectedTrack();

    if (track != nullptr)
        detachedViews.clear();

    for (const auto& binding : viewBindings)
    {
        auto* view = getParam (binding.row);

        if (view == nullptr)
            continue;

        auto* source = track != nullptr ? track->getParam (binding.trackIndex) : nullptr;
        auto* valueObject = source != nullptr ? source->getValueObject() : nullptr;

        // Without a selected track a view holds a value object of its own that reads 0 and reaches no
        // track; a parameter is never left without one.
        if (valueObject == nullptr)
        {
            if (detachedViews.contains (view->getValueObject()))
                continue;

            valueObject = new ParameterValueObject();
            valueObject->setValue (0.0f);
            detachedViews.add (valueObject);
        }

        if (view->getValueObject() != valueObject)
            view->attachValueObject (valueObject);

        lastNotified[binding.row] = view->getValue();
    }
}

//==============================================================================
void RivettaProcessor::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    InternalPlugin::setPlayHead (newPlayHead);

    for (int i = 0; i < getNumTracks(); ++i)
        if (auto* track = getTrack (i))
            track->setPlayHead (newPlayHead);
}

void RivettaProcessor::prepare (double sampleRate, int blockSize)
{
    context->deviceSetup.set (sampleRate, blockSize);

    const auto length = juce::jmax (1, blockSize);
    inputCopy.setSize (2, length, false, true, false);
    trackBlock.setSize (2, length, false, true, false);
    trackMidi.ensureSize (4096);

    for (auto* node : { &thruNode, &loopsNode })
        if (node->buffer.getNumSamples() < length)
            node->buffer.setSize (2, length, true, true, false);

    for (int i = 0; i < getNumTracks(); ++i)
        if (auto* track = getTrack (i))
            track->prepareToPlay (sampleRate, blockSize);
}

float RivettaProcessor::channelRms (const juce::AudioBuffer<float>& buffer, int channel, int numSamples)
{
    if (buffer.hasBeenCleared() || numSamples <= 0)
        return 0.0f;

    // vectorised: the block's own getRMSLevel adds up sample by sample
    const auto level = blockRms (buffer.getReadPointer (channel), numSamples);
    return std::isfinite (level) ? level : 0.0f;
}

void RivettaProcessor::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto c = buffer.getNumChannels();
    const auto m = buffer.getNumSamples();

    if (c < 1 || m < 1)
        return;

    inputLevels[0] = channelRms (buffer, 0, m);

    if (c > 1)
        inputLevels[1] = channelRms (buffer, 1, m);

    // The node buffers grow to the block and are never shrunk, so a shorter block does not reallocate.
    auto& thru = thruNode.buffer;

    if (thru.getNumSamples() < m)
        thru.setSize (2, m, true, true, true);

    if (loopsNode.buffer.getNumSamples() < m)
        loopsNode.buffer.setSize (2, m, true, true, true);

    thru.copyFrom (0, 0, buffer, 0, 0, m);

    if (c > 1)
        thru.copyFrom (1, 0, buffer, 1, 0, m);

    if (thru.getNumSamples() > m)
        for (int channel = 0; channel < (c > 1 ? 2 : 1); ++channel)
            thru.clear (channel, m, thru.getNumSamples() - m);

    // Every track gets its own fresh copy of the input and of the MIDI: none sees what another left.
    // The block walks the track list as it was when the block began.
    const bool canCopy = inputCopy.getNumSamples() >= m;

    // The copy is checked and measured once for all the tracks it goes to.
    BlockLevels inputCopyLevels[2];
    bool inputCopyMeasured = false;

    if (canCopy)
    {
        for (int channel = 0; channel < 2; ++channel)
            inputCopy.copyFrom (channel, 0, buffer, juce::jmin (channel, c - 1), 0, m);

        if (! inputCopy.hasBeenCleared())
        {
            // a copy with a sample that is not finite is left for each track to check and measure
            inputCopyMeasured = samplesAreFinite (inputCopy.getReadPointer (0), m)
                                && samplesAreFinite (inputCopy.getReadPointer (1), m);

            if (inputCopyMeasured)
                measureBlockLevels (inputCopy.getReadPointer (0), inputCopy.getReadPointer (1), m, inputCopyLevels[0],
                                    inputCopyLevels[1]);
        }
    }

    const auto* order = acquireTrackOrder();

    // The input lives on in its copies from here: the buffer becomes the loops' mix.
    if (! buffer.hasBeenCleared())
        buffer.clear();

    if (order != nullptr && canCopy)
    {
        for (auto* track : order->tracks)
        {
            juce::AudioBuffer<float> block (trackBlock.getArrayOfWritePointers(), 2, m);

            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, inputCopy, channel, 0, m);

            trackMidi.clear();
            trackMidi.addEvents (midi, 0, -1, 0);

            if (inputCopyMeasured)
                track->takeMeasuredInput (inputCopyLevels, 2);

            track->processBlock (block, trackMidi);
            track->takeMeasuredInput (nullptr, 0);

            // mixed while its output is still in the cache, in the order the tracks ran
            track->addOutputTo (buffer);
        }
    }
    else if (order != nullptr)
    {
        for (auto* track : order->tracks)
            track->addOutputTo (buffer);
    }

    audioOrder.store (nullptr);

    loopsNode.updateGains();
    loopsNode.applyGainsAndMeasureLevels (buffer);

    thruNode.updateGains();
    thruNode.applyGainsToOwnBuffer();
    thruNode.measureOwnLevels();

    buffer.addFrom (0, 0, thru, 0, 0, m);

    if (c > 1)
        buffer.addFrom (1, 0, thru, 1, 0, m);

    outputLevels[0] = channelRms (buffer, 0, m);

    if (c > 1)
        outputLevels[1] = channelRms (buffer, 1, m);
}
