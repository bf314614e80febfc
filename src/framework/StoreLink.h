#pragma once

#include "framework/ApiReply.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class InternalPlugin;

// What a processor asks of the store around it: the signed-in account, the media library's preset
// index, packs and clips, and the web service's look-ups, downloads, replies and admin jobs. Every
// processor owns one, made by the factory the application installs at start; without one installed the
// processor gets this base, which works offline: no account, no library, no requests, nothing to wait for.
class StoreLink
{
public:
    explicit StoreLink (InternalPlugin& ownerToUse) : owner (ownerToUse) {}
    virtual ~StoreLink() = default;

    using Factory = std::function<std::unique_ptr<StoreLink> (InternalPlugin&)>;
    // Message thread, before processors are made; an empty factory goes back to offline links.
    static void setFactory (Factory factory);
    static Factory getFactory();
    static std::unique_ptr<StoreLink> createFor (InternalPlugin& owner);

    //==============================================================================
    // The signed-in account.
    virtual juce::String getEmail() const { return {}; }
    virtual int getUserId() const { return -1; }
    // Signed in by e-mail (an account whose id may still be unknown).
    virtual bool isLoggedIn() const { return false; }
    // Signed in with a known account id.
    virtual bool isSignedIn() const { return false; }
    // Gates the curator menus only; the service must enforce administrator rights.
    virtual bool isPrivilegedAccount() const { return false; }

    //==============================================================================
    // The media library.
    enum class LibraryMenu
    {
        samples,
        tracks
    };

    enum class LibraryWindow
    {
        scanForAudio,
        presetBrowser,
        presetSave
    };

    // The library's shared preset index of a processor; invalid without a library.
    virtual juce::ValueTree getProductPresets (const juce::String&) { return {}; }
    virtual juce::ValueTree getPacks() { return {}; }
    virtual bool isClipOwned (int) { return false; }
    virtual void markClipOwned (int) {}
    // The library's entry of a store clip (a new one when it has none); invalid without a library.
    virtual juce::ValueTree getLibraryClip (int) { return {}; }
    // The library's "Sample" or "Track" numbered so ("UID"), as its load menus name them; invalid when
    // there is none.
    virtual juce::ValueTree getEntryByUid (int) { return {}; }
    // Copies the record's properties onto the library entry of that file, when there is one and the
    // library is not busy.
    virtual void noteInLibrary (const juce::String& /*path*/, const juce::ValueTree& /*record*/) {}
    virtual juce::PopupMenu getLibraryMenu (LibraryMenu) { return {}; }
    virtual void openLibraryWindow (LibraryWindow) {}
    // Starts the curators' preset uploader on a clip track; false offline, elsewhere or while one runs.
    virtual bool startPresetUploader() { return false; }
    // The listener hears the library and the library's web client change.
    virtual void addLibraryListener (juce::ChangeListener*) {}
    virtual void removeLibraryListener (juce::ChangeListener*) {}
    // True for the library's web client: its replies make tracks look at their ownership again.
    virtual bool isLibraryClient (juce::ChangeBroadcaster*) const { return false; }

    //==============================================================================
    // The web service.
    // True when the service has an address for the path (none is configured offline).
    virtual bool hasServiceFor (const juce::String& /*path*/) const { return false; }
    virtual bool isReplyTo (const ApiReply&, const juce::String& /*path*/) const { return false; }
    // The local file a web download address maps to; empty for an empty address or offline.
    virtual juce::String localPathForUrl (const juce::URL&) const { return {}; }
    // A download to that path (any download for an empty path) is unfinished.
    virtual bool isDownloading (const juce::String& /*path*/) const { return false; }
    // Percent (0..100) of the running download; read without locks.
    virtual int getDownloadProgress() const { return 0; }
    // True while the web client sends an upload; read without locks.
    virtual bool isUploading() const { return false; }
    virtual bool hasPendingRequests() const { return false; }

    virtual void downloadPreset (const juce::String& /*presetName*/) {}
    virtual void requestPresetByName (const juce::String& /*product*/, const juce::String& /*preset*/, bool /*synchronous*/) {}
    virtual void requestAudioInfo (int /*assetId*/, bool /*synchronous*/, bool /*owned*/) {}
    virtual juce::ValueTree requestAudioInfoByFile (const juce::String& /*fileName*/, bool /*synchronous*/, const juce::String& /*pack*/) { return {}; }
    virtual ApiReply getLatestReply() const { return {}; }
    // Fetches store audio, only from the store's own https hosts and only to a place inside the
    // download folders; false (nothing asked) otherwise.
    virtual bool downloadStoreAudio (const juce::URL&) { return false; }
    virtual void downloadAudioClip (int /*clipId*/, const juce::String& /*pack*/, bool /*owned*/) {}
    // Queued on the client's worker, so no caller waits for the service.
    virtual void uploadAudioInBackground (const juce::File&, const juce::String& /*pack*/) {}
    // Queues a preset file with its description on the processor's web client; returns at once.
    virtual void uploadPreset (juce::ValueTree /*presetInfo*/, const juce::String& /*presetFilePath*/) {}
    // Asks the service for a pack's audio file and downloads the file its reply names into the download
    // folders, all queued, so it returns at once. The download reaches the processor's
    // handleDownloadedFile when it has finished.
    virtual void fetchAudioFile (const juce::String& /*file*/, const juce::String& /*pack*/) {}
    // True, once per download, for a finished download that fetchAudioFile asked for and that lies
    // inside the download folders.
    virtual bool takeFetchedAudio (const ApiReply&) { return false; }

    // Asks for the account's details on a background thread, once, when signed in without a cached id.
    virtual void requestUserInfo() {}
    // Applies the stored replies of the processor's web client, oldest first, and removes them.
    virtual void handleWebReplies() {}
    virtual void applyWebReply (const ApiReply&) {}
    // After the asset's store record was merged: fetches its audio into the library when it is missing.
    virtual void fetchAssetAudioIfMissing() {}

    // The Admin menu's jobs (item ids 7 to 11), for a privileged account only, one at a time.
    virtual bool startAdminJob (int /*menuId*/) { return false; }
    virtual bool isAdminJobRunning() const { return false; }

    // Stops the link's own threads cooperatively; the admin job first, as it drives the processor.
    virtual void stopThreads() {}

protected:
    InternalPlugin& owner;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoreLink)
};
