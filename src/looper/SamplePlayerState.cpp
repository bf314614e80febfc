// Saved state of a clip track: its "samplePlayer" record, its MIDI tree and the clip's track data.
#include "looper/SamplePlayer.h"

#include "framework/DataFolders.h"
#include "looper/RecordingFile.h"
#include "looper/SamplePlayerEffectsHost.h"
#include "looper/SamplePlayerMidiAdaptor.h"
#include "platform/SafePaths.h"

namespace
{
const juce::Identifier samplePlayerId ("samplePlayer");
const juce::Identifier playModeId ("playMode");
const juce::Identifier pathId ("path");
const juce::Identifier fileToLoadId ("fileToLoad");
const juce::Identifier entranceTypeId ("entranceType");
const juce::Identifier soloEntranceTypeId ("soloEntranceType");
const juce::Identifier tempoEntranceTypeId ("tempoEntranceType");

juce::Identifier cueId (int i) { return juce::Identifier ("playPoint" + juce::String (i)); }
juce::Identifier loopPointId (int i) { return juce::Identifier ("loopPoint" + juce::String (i)); }

// Other characters are dropped, not replaced: "My Loop-1" becomes "MyLoop1", and a text with none
// of the kept ones comes back empty.
juce::String lettersDigitsUnderscore (const juce::String& text)
{
    return text.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_");
}

// On a thread that is no juce::Thread, such as the message thread, the pointer is null and the
// answer is false, so a load there is not cut short.
bool callerIsStopping()
{
    auto* thread = juce::Thread::getCurrentThread();
    return thread != nullptr && thread->threadShouldExit();
}

// The fallback serves for a missing property and for a stored NaN or infinity; text such as "abc"
// reads as 0 and passes.
double readFiniteOr (const juce::ValueTree& tree, const juce::Identifier& id, double fallback)
{
    const auto v = (double) tree.getProperty (id, fallback);
    return std::isfinite (v) ? v : fallback;
}
} // namespace

juce::String SamplePlayer::getRecordingTarget() const
{
    // saveExtraState holds this lock while it settles on a path, so a caller waits for that and
    // gets the old or the new path whole.
    const juce::ScopedLock sl (recordingTargetLock);
    return recordingTarget;
}

void SamplePlayer::saveExtraState (juce::ValueTree state)
{
    auto child = state.getOrCreateChildWithName (samplePlayerId, nullptr);

    getSampleHost().saveState (child);
    // Relies on consecutive indices from attackIndex to releaseIndex, both included;
    // loadExtraState walks the same range.
    for (int i = attackIndex; i <= releaseIndex; ++i)
        getParam (i)->saveState (child);

    child.setProperty (playModeId, playMode.load(), nullptr);

    // Audio no file holds (a take never written, or one stacked onto since its file was written or
    // loaded): its new file's name is decided and taken now, and the clip's own thread writes a copy of
    // the take there while the track plays on. A save while that write is still pending, with nothing
    // stacked since, reuses its path; the old file of a stacked take is left as it is.
    juce::String path = clip->getPath();
    bool pendingPath = false;

    if (clip->hasUnsavedChanges())
    {
        // One lock covers the look for a pending write, the choice of a new name and the update of
        // recordingTarget, so saves on two threads take turns.
        const juce::ScopedLock sl (recordingTargetLock);
        auto target = clip->getPendingWritePath();

        if (target.isEmpty())
        {
            const auto file = RecordingFile::choose (mediaDownloadsFolder(), getStore().getUserId(),
                                                     metaTree["pack"].toString(), metaTree["title"].toString());

            // the empty file holds the name until the write replaces it
            if (file != juce::File() && file.getParentDirectory().createDirectory() && file.create())
            {
                target = file.getFullPathName();
                clip->writeToFileAsync (target);
            }
        }

        recordingTarget = target;
        path = target;
        pendingPath = true;
    }

    uploadLinkedAudio (false);

    if (pendingPath)
    {
        // The decided path is written without clip->saveState, both into the "AudioClip" child and
        // onto the record itself; the record's copy is read back below for fileToLoad.
        child.getOrCreateChildWithName ("AudioClip", nullptr).setProperty (pathId, path, nullptr);
        child.setProperty (pathId, path, nullptr);
    }
    else
    {
        clip->saveState (child);
    }

    const auto saved = child[pathId].toString();
    child.setProperty (fileToLoadId, saved, nullptr);

    for (int i = numCues; --i >= 0;)
        child.setProperty (cueId (i), (double) cues[i], nullptr);

    // A loop point without an object is saved as 0, the value loadExtraState also takes for a
    // missing one.
    for (int i = 1; i >= 0; --i)
        child.setProperty (loopPointId (i), loopPoints[i] != nullptr ? (double) loopPoints[i]->getValueInUnits() : 0.0, nullptr);

    child.setProperty (entranceTypeId, entranceType, nullptr);
    child.setProperty (soloEntranceTypeId, soloEntranceType, nullptr);
    child.setProperty (tempoEntranceTypeId, tempoEntranceType, nullptr);

    // Comes last, so the record handed to the library already holds every property written above.
    noteInLibrary (child);
}

void SamplePlayer::noteInLibrary (const juce::ValueTree& record)
{
    // The entry goes under the clip's own file path, not the path in the record; a clip without
    // one makes no entry.
    const auto path = clip->getFilePath();
    if (path.isEmpty())
        return;

    getStore().noteInLibrary (path, record);
}

void SamplePlayer::loadExtraState (juce::ValueTree state)
{
    clip->clear();

    // A worker told to stop leaves with the clip already emptied, but with the play flags,
    // parameters and cues untouched.
    if (callerIsStopping())
        return;

    playing = false;
    wantPlay = false;

    // A state without this record gains an empty one, so the reads below take their fallbacks.
    auto child = state.getOrCreateChildWithName (samplePlayerId, nullptr);

    node.loadState (child);
    getSampleHost().loadState (child);
    // The records alone: widening the time ranges on load would keep a saved track from coming back
    // exactly as it was saved.
    for (int i = attackIndex; i <= releaseIndex; ++i)
        getParam (i)->loadState (child);

    // A missing cue keeps its present value, whereas a missing loop point below goes to 0.
    for (int i = numCues; --i >= 0;)
        cues[i] = (float) readFiniteOr (child, cueId (i), (double) cues[i]);

    for (int i = 1; i >= 0; --i)
    {
        const auto v = (float) readFiniteOr (child, loopPointId (i), 0.0);
        if (loopPoints[i] != nullptr && v != loopPoints[i]->getValueInUnits())
            loopPoints[i]->setValueInUnits (v);
    }

    entranceType = (int) child.getProperty (entranceTypeId, entranceType);
    soloEntranceType = (bool) child.getProperty (soloEntranceTypeId, false);
    tempoEntranceType = (int) child.getProperty (tempoEntranceTypeId, tempoEntranceType);

    if (valueOf (recordIndex) != 0.0f)
        setValueOf (recordIndex, 0.0f);

    // A missing mode, or one outside 0 to 3, leaves the present mode standing. Mode 0 turns
    // looping on and 1 to 3 turn it off; playMode is stored after setLooping, so the saved number
    // stands whatever that call does to it.
    if (child.hasProperty (playModeId))
    {
        const auto mode = (int) child[playModeId];
        if (mode >= 0 && mode <= 3)
        {
            setLooping (mode == 0);
            playMode = mode;
        }
    }
    applyPlayMode();
    releaseTempoHolds();

    clip->loadState (child);

    // No store asset: ask for the clip's record by its file name, queued; the reply handler merges it.
    if ((int) getAssetTree().getProperty ("id", -1) == -1)
    {
        // Cuts at both kinds of separator, so a path saved on another platform still gives its
        // file name: "C:\Loops/kick.wav" becomes "Loops/kick.wav", then "kick.wav".
        const auto fileName = child[pathId].toString().fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
        if (fileName.isNotEmpty())
            getStore().requestAudioInfoByFile (fileName, false, {});
    }

    sendChangeMessage();
}

void SamplePlayer::saveMidiState (juce::ValueTree tree)
{
    // The player number in the name, as in "samplePlayer2", keeps the tracks apart when they share
    // one tree; loadMidiState must build the same name.
    auto child = tree.getOrCreateChildWithName ("samplePlayer" + juce::String (playerNumber), nullptr);
    getSampleHost().saveSlotReferences (child);

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* p = getParam (i))
            p->saveSettings (child);
}

void SamplePlayer::loadMidiState (juce::ValueTree tree)
{
    auto child = tree.getOrCreateChildWithName ("samplePlayer" + juce::String (playerNumber), nullptr);

    // These four also load a MIDI map of their own, before the pass below loads the settings of
    // every parameter, theirs included.
    for (int i : { volumeIndex, panIndex, muteIndex, soloIndex })
        if (auto* p = getParam (i))
            p->loadMidiMap (child);

    getSampleHost().loadSlotReferencesUnlocked (child);

    for (int i = 0; i < getNumParams(); ++i)
        if (auto* p = getParam (i))
            p->loadSettings (child);
}

// Belongs after a load has set the parameters: their values then count as handled, so a late
// notification of a loaded value is taken for an echo and starts no action.
void SamplePlayer::settleAfterLoad()
{
    resyncEchoPending = false;

    if (adaptor != nullptr)
        adaptor->takeCurrentValues();
}

// Writes each tag under its own key first and the fixed properties afterwards, so those win over a
// tag of the same name. A missing or unreadable file leaves metaTree as it was.
void SamplePlayer::readTrackData()
{
    const auto file = getClipFile();
    if (! file.existsAsFile())
        return;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return;

    const auto cleanName = lettersDigitsUnderscore (SafePaths::toFileNameComponent (file.getFileNameWithoutExtension(), {}));
    juce::String title = cleanName, artist = "Unknown", album;
    const auto& tags = reader->metadataValues;

    if (tags.size() > 0)
    {
        // These fallbacks apply per tag: a file with tags but no title takes its cleaned file
        // name, while one without any tags keeps the values set above.
        title = tags.getValue ("TIT2", cleanName);
        artist = tags.getValue ("TPE1", "unknown");
        album = tags.getValue ("TALB", "unknown");
    }

    if (! metaTree.isValid())
        metaTree = getOrCreatePresetTree (cleanName);

    // Keys are cleaned because a property name must be a valid identifier; one with nothing left
    // is skipped, and of two that clean to the same name the later wins.
    for (const auto& key : tags.getAllKeys())
        if (const auto id = lettersDigitsUnderscore (key); id.isNotEmpty())
            metaTree.setProperty (id, tags[key], nullptr);

    // Seconds at the file's own rate, whatever rate the track runs at.
    const auto seconds = reader->sampleRate > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;

    metaTree.setProperty ("filename", cleanName, nullptr);
    metaTree.setProperty ("path", file.getFullPathName(), nullptr);
    metaTree.setProperty ("title", title, nullptr);
    metaTree.setProperty ("artist", artist, nullptr);
    metaTree.setProperty ("album", album, nullptr);
    // Both properties hold the same seconds: 441000 samples at 44100 Hz give 10, and a rate of 0
    // gives 0.
    metaTree.setProperty ("duration", seconds, nullptr);
    metaTree.setProperty ("length", seconds, nullptr);

    // A loop start already in the tree stands, and the file's loop end is then left out too, so
    // the pair never mixes two sources here.
    if (tags.containsKey ("Loop0Start") && ! metaTree.hasProperty ("loop_start"))
    {
        metaTree.setProperty ("loop_start", tags["Loop0Start"], nullptr);
        metaTree.setProperty ("loop_end", tags["Loop0End"], nullptr);
    }

    const auto tempo = (double) guessClipTempo();
    metaTree.setProperty ("bpm", tempo, nullptr);
    metaTree.setProperty ("tempo", tempo, nullptr);
}
