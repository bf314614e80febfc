#pragma once

#include "framework/OwnershipRecords.h"
#include "online/API_Adaptor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <set>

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
    LibraryManager();
    // Stops the reader (it ends at its next check), then writes every tree whose file was loaded or absent.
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
    // Records the folder as a "dir" of "directories" (made on first use, behind the content trees).
    void startScan (const juce::String& folder);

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
