#pragma once

#include "framework/OwnershipRecords.h"
#include "online/API_Adaptor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <vector>

class AudioScanner;
class LibraryReader;

// The media library: one tree "Library" holding the user's short audio files ("Samples"), long ones
// ("Tracks"), each processor's preset index ("Presets"), the store's packs per product ("Packs") and the
// watched folders ("directories"). The first four are kept in files of the data root's "Library" folder,
// with the ownership records and the scan folder list: read on the "Library Reader" thread when the manager
// is made, handed over on the message thread, and written when it goes. The library's trees change on the
// message thread only; listeners hear an asynchronous change message after the load, after each pass over
// the web client's replies and after each change the manager makes itself.
class LibraryManager : public juce::ChangeBroadcaster, public juce::ChangeListener, public juce::ValueTree::Listener, public juce::ComponentListener
{
public:
    // Any thread; only the shared data makes it. What needs the message thread is posted there.
    // Files directly inside a folder of the excluded name are not scanned (empty: none).
    explicit LibraryManager (const juce::String& excludedScanFolder = {});
    // Stops the reader and the scanner (each ends at its next check), then writes every tree whose file was loaded or absent.
    ~LibraryManager() override;

    //==============================================================================
    // Load menus (message thread): the Samples or Tracks, sorted by "artist", one sub-menu per artist,
    // item ids "UID" + 100000. Entries without a "UID" are numbered from the counter.
    juce::PopupMenu getSamplesMenu();
    juce::PopupMenu getTracksMenu();

    // The first node of the whole library, depth first, whose "path" (else "audioFile") equals the path.
    juce::ValueTree findEntryByPath (const juce::String& path) const;

    // The preset index of a processor, under the library's lock; created empty when missing. Its type is
    // the name made an identifier ("Glitch Machine" → "GlitchMachine").
    juce::ValueTree getProductPresets (const juce::String& processorName);
    // The same without the lock.
    juce::ValueTree getProductPresetsUnlocked (const juce::String& productName);

    // The entry of a store clip by "id" in "Samples", then "Tracks"; a new "clip" entry in "Samples"
    // (and a queued look-up of its audio information) when there is none.
    juce::ValueTree getClip (int clipId);
    // The entry a load menu numbers: the child of "Samples", then "Tracks", whose "UID" is the number;
    // invalid when none.
    juce::ValueTree getEntryByUid (int uid) const;
    // From the signed-in account's ownership records; an entry's own "owned" grants nothing.
    bool isClipOwned (int clipId);
    // Writes "owned" = 1 on the clip's entry when the records hold it.
    void markClipOwned (int clipId);
    OwnershipRecords& getOwnershipRecords() noexcept { return OwnershipRecords::getShared(); }

    // A stored "pack" of the product by "name" or "id"; when there is none, it is asked for ("Sample
    // Player" packs by their store record, other products' by their preset pack) and an invalid tree
    // comes back. The reply arrives through the web client.
    juce::ValueTree getPackByName (const juce::String& productName, const juce::String& packName);
    juce::ValueTree getPackById (const juce::String& productName, int packId);

    // Downloads a web address into the library's files, where the web client's address rule allows it.
    void downloadUrl (const juce::URL& url);

    //==============================================================================
    // The web client's replies: pack lists and pack records stored, confirmed clip purchases marked,
    // downloaded ".zip" packs unpacked. Message thread.
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    // Stores a copy of a pack's properties under the product, replacing the record of the same "id" (or,
    // failing that, of the same "name"). Packs without "id" or "name" are ignored.
    void storePack (const juce::String& productName, const juce::ValueTree& pack);

    //==============================================================================
    // Records the folder as a "dir" of "directories" (made on first use, behind the content trees), then
    // scans every recorded folder that exists and the data root's "Downloads" folder. Message thread.
    void startScan (const juce::String& folder);
    // The scan window's "Scan": stops the running scan, empties "Samples" and "Tracks", records the folders
    // and scans only them (each text once). Message thread.
    void rescanFolders (const juce::StringArray& folders);
    // True while the current scan walks its folders or has entries still to apply.
    bool isScanning() const;

    // Enters an audio file as a "Sample" (under 60 s) or a "Track" and returns its entry: the library's
    // own node when the path had one, else a copy of what was appended. Invalid for a preview ("_p"),
    // a missing file or one no reader opens (or that holds no audio). Message thread.
    juce::ValueTree addFile (const juce::String& path);
    juce::ValueTree addSample (const juce::String& path);
    juce::ValueTree addTrack (const juce::String& path);
    // Sets the keys the entry lacks from the file its "path" names; keys it has stay. Any thread.
    void fillFileInfo (juce::ValueTree& entry);

    // The entry a scan builds for a file, off the library (any thread): a "Sample" or "Track" with every
    // key the library sets; invalid when the file is skipped.
    juce::ValueTree makeEntry (const juce::String& path);
    // Applies a batch of a scan (message thread); batches of a scan that was replaced are dropped.
    void applyScannedEntries (int scanGeneration, const std::vector<juce::ValueTree>& entries);

    // The "Settings" file's content: "Library" (empty) and "PathList" with one "pathType" {"path"} per
    // scan folder.
    void savePathList (juce::ValueTree settings) const;
    void loadPathList (juce::ValueTree settings);

    //==============================================================================
    juce::ValueTree getLibrary() const { return library; }
    juce::ValueTree getSamples() const { return samples; }
    juce::ValueTree getTracks() const { return tracks; }
    juce::ValueTree getPresets() const { return presets; }
    juce::ValueTree getPacks() const { return packs; }
    juce::ValueTree getSearchResults() const { return searchResults; }

    // True once the stored files have been handed over to the trees.
    bool isLoaded() const noexcept { return loaded; }

    juce::CriticalSection& getLock() noexcept { return libraryLock; }
    // The library's own web client, which the browser screens and the clip tracks share.
    API_Adaptor& getClient() noexcept { return adaptor; }

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { sendChangeMessage(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { sendChangeMessage(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { sendChangeMessage(); }
    void valueTreeParentChanged (juce::ValueTree&) override { sendChangeMessage(); }
    void valueTreeRedirected (juce::ValueTree&) override { sendChangeMessage(); }

    //==============================================================================
    // The folders of the scan window.
    juce::FileSearchPath scanPaths;

private:
    juce::ValueTree library { "Library" }, samples { "Samples" }, tracks { "Tracks" }, presets { "Presets" },
        packs { "Packs" }, searchResults { "searchResults" };
    std::unique_ptr<LibraryReader> reader;
    std::unique_ptr<AudioScanner> scanner;
    int scanGeneration = 0;
    juce::String excludedFolder;
    // Batches that arrived before the stored files were handed over, applied after them.
    std::vector<juce::ValueTree> heldEntries;
    // "path" to entry of "Samples" and "Tracks", rebuilt for each batch.
    std::map<juce::String, juce::ValueTree> entryIndex;

public:
    API_Adaptor adaptor;
    juce::AudioFormatManager formatManager;
    // Held by the reader while it reads and by getProductPresets; recursive.
    juce::CriticalSection libraryLock;
    // The "UID" the next numbered entry gets; after the load never below the stored numbers.
    std::atomic<int> uidCounter { 10000 };

private:
    void connectToService();
    void applyLoadedFiles();
    void seedCounter();
    void saveFiles();
    juce::PopupMenu makeEntryMenu (juce::ValueTree entries, juce::Colour baseColour, int iconId);
    juce::ValueTree getProductPacks (const juce::String& productName);
    void handleReplies();
    void startScanner (const juce::StringArray& folders);
    void stopScanner();
    juce::ValueTree applyEntry (const juce::ValueTree& made);
    juce::ValueTree addMadeEntry (const juce::ValueTree& made);
    void rebuildEntryIndex();
    void installZip (const ApiReply& reply);
    void applyClipPurchase (const ApiReply& reply);

    // The files that may be written back: loaded, absent or kept aside, never one that could not be read.
    juce::StringArray writable;
    bool settingsWritable = false, loaded = false;
    // Purchase replies already applied (time and address), so each counts once.
    std::set<juce::String> appliedPurchases;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LibraryManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryManager)
};
