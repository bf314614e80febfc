/*
 * Brings audio into a track and sets the track up around it. Menu choices, the file dialog,
 * library entries and finished downloads all lead to loadMediaFile, which hands the file to the
 * clip; the clip's change message then reaches handleLoadingChange, which runs onClipLoaded once
 * per completed load. The metadata tree's "asset" child links the audio to the store, and changes
 * to it can start a load or fetch the full file behind a preview. The last two methods turn the
 * track's state into an icon and a colour.
 */
#include "looper/SamplePlayer.h"

#include "framework/DataFolders.h"
#include "framework/OwnershipRecords.h"
#include "framework/StoreRights.h"
#include "framework/ThemeIds.h"
#include "framework/ViewLink.h"
#include "platform/SafePaths.h"

namespace
{
const juce::Identifier idId ("id"), ownedId ("owned"), packId ("pack");

// A library entry's menu id is libraryEntryBase plus its uid, so 100042 loads uid 42. The fixed
// command ids must stay below the base, and 100000 itself selects nothing.
constexpr int openFileId = 217, scanForAudioId = 219, browseOnlineId = 220, presetUploaderId = 223,
              libraryEntryBase = 100000;

// Looks at the name alone, so it also answers for a file that no longer exists: "kick_p.mp3" is a
// preview, "kick.mp3" is not. loadMediaFile relies on the suffix being two characters long.
bool isPreviewName (const juce::File& f) { return f.getFileNameWithoutExtension().endsWith ("_p"); }

// The first key present decides, which puts the download address ahead of the preview. Presence
// counts, not content: a key holding empty text still ends the search.
juce::URL assetAudioUrl (const juce::ValueTree& asset)
{
    for (const auto* key : { "download_link", "audio_link", "preview_link" })
        if (asset.hasProperty (key))
            return juce::URL (asset.getProperty (key).toString());
    return {};
}

// The local file a store address maps to, only when it lies inside the download folders.
juce::File libraryFileFor (const StoreLink& store, const juce::URL& url)
{
    if (url.isEmpty())
        return {};
    const auto path = store.localPathForUrl (url);
    // The path is tested first because juce::File expects an absolute one. The result need not
    // exist: callers read a null File as "no permitted place" and a valid but absent one as
    // "download it".
    const auto local = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    return local != juce::File() && isInsideDownloadFolders (local) ? local : juce::File();
}

std::unique_ptr<juce::Drawable> iconDrawable (int index)
{
    auto* views = ViewLink::get();
    return views != nullptr ? views->createIcon (index) : nullptr;
}
} // namespace

//==============================================================================
juce::PopupMenu SamplePlayer::createLoadMenu()
{
    juce::PopupMenu menu;
    auto& store = getStore();

    menu.addSubMenu ("Samples", store.getLibraryMenu (StoreLink::LibraryMenu::samples), true,
                     iconDrawable (ThemeIds::playIcon));
    menu.addSubMenu ("Tracks", store.getLibraryMenu (StoreLink::LibraryMenu::tracks), true,
                     iconDrawable (ThemeIds::loopIcon));
    menu.addSeparator();
    menu.addItem (openFileId, "Open File", true, false, iconDrawable (ThemeIds::addIcon));
    menu.addItem (scanForAudioId, "Scan for Audio", true, false, iconDrawable (ThemeIds::recordIcon));
    menu.addItem (browseOnlineId, "Browse Online", true, false, iconDrawable (ThemeIds::nextIcon));
    return menu;
}

void SamplePlayer::handleLoadMenuResult (int id)
{
    // A popup menu dismissed without a choice reports 0.
    if (id <= 0)
        return;

    if (id == openFileId)
    {
        triggerLoadDialog();
    }
    else if (id == scanForAudioId)
    {
        getStore().openLibraryWindow (StoreLink::LibraryWindow::scanForAudio);
    }
    else if (id == browseOnlineId)
    {
        getStore().openLibraryWindow (StoreLink::LibraryWindow::presetBrowser);
    }
    else if (id == presetUploaderId)
    {
        // no menu offers it: a curator's tool
        getStore().startPresetUploader();
    }
    else if (id > libraryEntryBase)
    {
        // menu ids number the library's entries, not store clips
        loadEntry (getStore().getEntryByUid (id - libraryEntryBase));
    }
}

void SamplePlayer::triggerLoadDialog()
{
    const juce::String title ("Load Audio"), patterns ("*.wav;*.aif;*.aiff;*.mp3");
    // The dialog answers later, when the track may already be deleted, so the callback holds a
    // weak reference. It refers to the base class, hence the cast back.
    juce::WeakReference<InternalPlugin> self (this);
    auto done = [self] (const juce::File& chosen) {
        // A cancelled dialog gives a null File, passed on as an empty path, which loadMediaFile
        // ignores before it marks anything dirty.
        if (auto* track = dynamic_cast<SamplePlayer*> (self.get()))
            track->loadMediaFile (chosen == juce::File() ? juce::String() : chosen.getFullPathName());
    };

    if (fileChooserLauncher)
    {
        fileChooserLauncher (title, patterns, done);
        return;
    }

    // Kept as a member because an asynchronous chooser must outlive this call.
    fileChooser = std::make_unique<juce::FileChooser> (title, juce::File(), patterns, true);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectDirectories,
                              [done] (const juce::FileChooser& chooser) { done (chooser.getResult()); });
}

//==============================================================================
void SamplePlayer::loadMediaFile (const juce::String& requestedPath)
{
    if (requestedPath.isEmpty())
        return;

    setDirty (true);
    juce::File file (requestedPath);

    // a stack running on would write the input over the file being loaded
    if (stacking)
        setStacking (false);

    if (file != getClipFile())
    {
        // The name the metadata belongs to comes from "filename" or, failing that, from the
        // asset's local file. If it is "kick" and snare.wav is loaded, clear() runs first, before
        // the new path is recorded; kick.wav, or metadata with no known name, goes ahead without
        // clearing.
        auto known = metaTree.getProperty ("filename").toString();
        if (known.isEmpty())
            known = libraryFileFor (getStore(), assetAudioUrl (getAssetTree())).getFileNameWithoutExtension();

        if (known.isNotEmpty() && known != file.getFileNameWithoutExtension())
            clear();
    }

    // A store preview gives way to its full file only when the account may use the asset; a full file
    // lying beside it proves nothing on its own.
    if (isPreviewName (file) && isPresetUsable (metaTree, getStore().getUserId()))
    {
        // Removes the "_p", so "kick_p.mp3" looks for "kick" with each extension below.
        const auto base = file.getFileNameWithoutExtension().dropLastCharacters (2);
        auto chosen = file;

        // The loop does not stop at a match, so the last existing file in this order is chosen:
        // with both kick.wav and kick.flac present, kick.flac is loaded. With none, the preview
        // itself is.
        for (const auto* ext : { ".wav", ".aif", ".aiff", ".flac" })
            if (const auto full = file.getSiblingFile (base + ext); full.existsAsFile())
                chosen = full;

        if (chosen != file)
        {
            applyOwnershipRecords();
            file = chosen;
        }
    }

    {
        // Records the path after a preview may have been swapped for its full file, since
        // uploadLinkedAudio compares it with the clip's file under the same lock. The lock is
        // released before loading starts.
        const juce::ScopedLock sl (recordingTargetLock);
        userLoadedPath = file.getFullPathName();
    }

    // The rest of the set-up waits for onClipLoaded, which needs the finished audio.
    clip->loadFile (file);
}

void SamplePlayer::loadEntry (const juce::ValueTree& entry)
{
    if (! entry.isValid())
        return;

    // A file already on disk is preferred to either address; an entry whose path is relative or
    // missing falls through to the links.
    for (const auto* key : { "audioFile", "path" })
        if (entry.hasProperty (key))
            if (const juce::File f (entry.getProperty (key).toString());
                juce::File::isAbsolutePath (f.getFullPathName()) && f.existsAsFile())
            {
                loadMediaFile (f.getFullPathName());
                return;
            }

    for (const auto* key : { "download_link", "preview_link" })
    {
        if (! entry.hasProperty (key))
            continue;

        const juce::URL url (entry.getProperty (key).toString());
        const auto local = libraryFileFor (getStore(), url);

        if (local.existsAsFile())
            loadMediaFile (local.getFullPathName());
        else if (local != juce::File())
            getStore().downloadStoreAudio (url);

        // Only the first link present is tried: when "download_link" maps to no permitted file,
        // "preview_link" is not used instead.
        return;
    }
}

void SamplePlayer::handleDownloadedFile (const ApiReply& reply)
{
    // For a successful download the reply's text is the path of the file, and an ".fx" file is
    // loaded as a preset by its bare name.
    if (! reply.isDownload() || reply.isFailedDownload() || reply.text.isEmpty())
        return;

    const juce::File file (reply.text);

    if (file.getFileExtension() == ".fx")
        loadPresetFile (file.getFileNameWithoutExtension());
    else
        loadMediaFile (reply.text);
}

void SamplePlayer::handleApiReply (const ApiReply& reply)
{
    if (getStore().isReplyTo (reply, "audioclip/get_audio_info/"))
        mergeAssetInfo (reply.response);
}

//==============================================================================
bool SamplePlayer::canUseCurrentContent()
{
    // A store preview stays a preview after its file was deleted and only its audio remains.
    const auto path = clip->getPath();
    // A path that is empty or not absolute counts as usable; only a preview's name blocks the
    // content.
    return ! (juce::File::isAbsolutePath (path) && isPreviewName (juce::File (path)));
}

void SamplePlayer::setContentOwned (bool owned)
{
    InternalPlugin::setContentOwned (owned);
    fetchFullClipIfUsable();
}

void SamplePlayer::fetchFullClipIfUsable()
{
    const int id = getAssetTree().getProperty (idId, -1);
    const auto user = getStore().getUserId();

    // Callers may repeat this freely: once the full file is loaded its name no longer ends in
    // "_p", and the request stops here. An asset without an id cannot be asked for.
    if (id == -1 || ! isLoaded() || ! isPreviewName (getClipFile()) || ! isPresetUsable (metaTree, user))
        return;

    getStore().downloadAudioClip (id, {}, OwnershipRecords::getShared().ownsClip (user, id));
}

void SamplePlayer::requestClipInfo (bool synchronous)
{
    const auto asset = getAssetTree();

    if (asset.hasProperty (idId))
    {
        const int id = asset.getProperty (idId);
        getStore().requestAudioInfo (id, synchronous, OwnershipRecords::getShared().ownsClip (getStore().getUserId(), id));
    }
    else if (const auto f = getClipFile(); f != juce::File())
    {
        // Without a store id the file name is the only key. This request is not synchronous,
        // whatever the caller asked for.
        getStore().requestAudioInfoByFile (f.getFileName(), false, {});
    }
}

void SamplePlayer::uploadLinkedAudio (bool)
{
    const auto f = getClipFile();
    const auto asset = getAssetTree();

    // Audio that already has a store id is not sent again.
    if (f == juce::File() || ! f.existsAsFile() || asset.hasProperty (idId) || ! getStore().isSignedIn())
        return;

    {
        // a path a host chunk names is loaded, but it is not the user's to share
        const juce::ScopedLock sl (recordingTargetLock);
        const auto path = f.getFullPathName();

        // Only a file the user loaded, the current recording target or one inside the media
        // downloads folder may go out. Both stored paths are read under the lock, which is
        // released before the upload is queued.
        if (path != userLoadedPath && path != recordingTarget && ! SafePaths::isInside (f, mediaDownloadsFolder()))
            return;
    }

    // The asset's own pack wins over the track's; with both empty the upload goes to "User".
    auto pack = asset.getProperty (packId).toString();
    if (pack.isEmpty())
        pack = metaTree.getProperty (packId).toString();
    if (pack.isEmpty())
        pack = "User";

    // queued on the client's worker: a save never waits for the service
    getStore().uploadAudioInBackground (f, pack);
}

void SamplePlayer::purchaseAudio (bool synchronous) { requestClipInfo (synchronous); }

bool SamplePlayer::isDownloading() { return getStore().isDownloading ({}); }

//==============================================================================
void SamplePlayer::onClipLoaded()
{
    // A take still being recorded, or audio with no file on disk, gets none of this set-up.
    if (clip->isLoading() || clip->getNumSamples() == 0 || recording || ! getClipFile().existsAsFile())
        return;

    readTrackData();

    if (isLooping())
        fitLoopLengthToClip ((double) clip->getNumSamples());

    requestPresetRecord (false);
    requestClipInfo (false);

    if (! getClipFile().existsAsFile())
        return;

    // Length is tested before looping, so a 90-second loop gets sync off and also skips the bar
    // lock below. A short clip that does not loop keeps its setting. This comes before
    // applyPlayMode so that the mode is applied with the new value.
    if (isLongerThanMinute())
        setValueOf (syncLockIndex, 0.0f);
    else if (isLooping())
        setValueOf (syncLockIndex, 1.0f);

    applyPlayMode();

    // A loop playing on through the new file was put on the bar as its take arrived, measured by the
    // old take's bars: it is put there again by the file's own.
    if (playing && isLooping() && valueOf (syncLockIndex) != 0.0f)
    {
        // The exchange succeeds only while nothing is pending, so a sync request already waiting
        // is not overwritten. A failed exchange writes into its first argument, which is why a
        // local variable is needed.
        auto none = (int) PendingSync::none;
        pendingSync.compare_exchange_strong (none, (int) PendingSync::lockToBar);
    }

    fetchFullClipIfUsable();
    sendChangeMessage();
}

void SamplePlayer::handleLoadingChange (juce::ChangeBroadcaster* source)
{
    if (clip != nullptr && source == clip.get())
    {
        // Only a finished load sets the track up anew; a finished write leaves loop points and
        // position alone.
        const auto loads = clip->getNumCompletedLoads();

        // With three loads completed and three handled, a message from a finished write changes
        // nothing. If the clip is not loaded yet, the count stays unhandled and a later message
        // can still act on it.
        if (loads != handledLoads && isLoaded())
        {
            // Stored before the call, so a message handled during onClipLoaded cannot run the
            // set-up again for the same load.
            handledLoads = loads;
            onClipLoaded();
        }

        return;
    }

    if (getStore().isLibraryClient (source))
    {
        const int id = getAssetTree().getProperty (idId, -1);
        // The store's own answer is used only when refreshOwnership returns false.
        if (id > 0 && ! refreshOwnership())
            setAssetOwned (getStore().isClipOwned (id));
    }
}

void SamplePlayer::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    InternalPlugin::valueTreePropertyChanged (tree, property);

    // Only the asset directly under this track's metadata counts, and only once it has an id.
    if (! tree.hasType ("asset") || tree.getParent() != metaTree || (int) tree.getProperty (idId, -1) == -1)
        return;

    // Stands before the loaded check because the full file is wanted precisely when a preview is
    // already loaded.
    if (property == ownedId)
        fetchFullClipIfUsable();

    // Metadata changes fill an empty track but never replace audio that is present or on its way.
    if (isLoaded() || isLoading())
        return;

    const auto url = assetAudioUrl (tree);
    const auto local = libraryFileFor (getStore(), url);

    if (local.existsAsFile())
        loadMediaFile (local.getFullPathName());
    else if (local != juce::File())
        getStore().downloadStoreAudio (url);
}

void SamplePlayer::valueTreeRedirected (juce::ValueTree& tree)
{
    InternalPlugin::valueTreeRedirected (tree);
    // A redirected tree may lack the child that the property handler above watches. Passing no
    // undo manager keeps its creation out of the undo history.
    metaTree.getOrCreateChildWithName ("asset", nullptr);
}

//==============================================================================
int SamplePlayer::getStateIcon()
{
    // Indices into the style sheet's icon set, by the state they show.
    enum
    {
        armedIcon = 3,
        recordingIcon = 4,
        stoppedIcon = 8,
        playingIcon = 10,
        playingLongIcon = 13,
        loopStoppedIcon = 22,
        loopPlayingIcon = 24,
        emptyIcon = 56
    };

    // Arming shows only on an empty track; once audio is loaded, the icon follows looping,
    // recording and playing.
    if (! isLoaded())
        return armToRecord ? armedIcon : emptyIcon;

    const bool stackingNow = isStackingWhilePlaying();
    const bool nowPlaying = isPlaying();

    // Stacking looks different by mode: a looping track shows the recording icon, one that does
    // not loop shows the loop-playing icon. Recording is tested before playing so that it wins
    // when both are true.
    if (isLooping())
    {
        if (recording || stackingNow)
            return recordingIcon;
        return nowPlaying ? loopPlayingIcon : loopStoppedIcon;
    }

    if (recording)
        return recordingIcon;
    if (stackingNow)
        return loopPlayingIcon;
    if (nowPlaying)
        return isLongerThanMinute() ? playingLongIcon : playingIcon;
    return stoppedIcon;
}

juce::Colour SamplePlayer::getStateColour()
{
    auto lookAndFeelColour = [] (int id) {
        return juce::LookAndFeel::getDefaultLookAndFeel().findColour (id);
    };

    auto colour = lookAndFeelColour (ThemeIds::baseColourId);
    const bool nowPlaying = playing.load();
    const auto length = getClipLength();

    // The first match wins, so busy and downloading show only on a track without audio.
    if (recording || (stacking && nowPlaying))
        colour = colour.interpolatedWith (juce::Colour (0xffff0000), 0.66f);
    else if (nowPlaying && length > 0 && shifter.getReadPosition() < (float) length)
        colour = juce::Colour (isLooping() ? 0xff9acd32 : 0xff008000)
                     .withBrightness (0.2f + 0.3f * node.getAverageLevel());
    else if (isLoaded())
        colour = colour.interpolatedWith (lookAndFeelColour (ThemeIds::blendColourId), 0.66f);
    else if (isBusy())
        colour = colour.interpolatedWith (juce::Colour (0xffffa500), 0.66f);
    else if (isDownloading())
        colour = colour.interpolatedWith (juce::Colour (0xff87ceeb), 0.66f);

    // Selection doubles the brightness, capped at 1.0, so 0.3 becomes 0.6 and 0.7 becomes 1.0. The
    // slight hue turn still marks the track when the brightness is already at the cap.
    if (isSelected())
        colour = colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 2.0f))
                     .withRotatedHue (0.08f);

    return colour.interpolatedWith (lookAndFeelColour (ThemeIds::blendColourId).withBrightness (0.5f), 0.33f);
}
