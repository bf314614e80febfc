#pragma once

#include "framework/OwnershipRecords.h"
#include "online/API_Adaptor.h"
#include <juce_gui_basics/juce_gui_basics.h>

// The media library: the trees of samples, tracks, presets (one preset index per processor name) and packs.
// This form keeps the trees in memory and answers the look-ups; scanning and the browser arrive with the
// library itself.
class LibraryManager : public juce::ChangeBroadcaster
{
public:
    LibraryManager();
    ~LibraryManager() override;

    // The preset index of a processor, under the library's lock; created empty when missing.
    juce::ValueTree getProductPresets (const juce::String& processorName);
    // The same without the lock.
    juce::ValueTree getProductPresetsUnlocked (const juce::String& productName);

    // The entry of a store clip by "id", then "UID", in "Samples" then "Tracks"; a new "clip" entry in
    // "Samples" when there is none.
    juce::ValueTree getClip (int clipId);
    // From the signed-in account's ownership records; an entry's own "owned" grants nothing.
    bool isClipOwned (int clipId);
    // The ownership records (written only by the processors' web-reply handling); an entry's "owned"
    // is set from them by markClipOwned.
    OwnershipRecords& getOwnershipRecords() noexcept { return OwnershipRecords::getShared(); }
    void markClipOwned (int clipId);
    // The first entry whose "path" (else "audioFile") equals the path; invalid when none.
    juce::ValueTree findEntryByPath (const juce::String& path) const;

    juce::PopupMenu getSamplesMenu();
    juce::PopupMenu getTracksMenu();

    juce::ValueTree getSamples() const { return samples; }
    juce::ValueTree getTracks() const { return tracks; }
    juce::ValueTree getPresets() const { return presets; }
    juce::ValueTree getPacks() const { return packs; }

    juce::CriticalSection& getLock() noexcept { return lock; }
    // The library's own web client; its replies (a purchase, a clip record) make clip tracks look at
    // their ownership again.
    API_Adaptor& getClient() noexcept { return client; }

private:
    juce::CriticalSection lock;
    API_Adaptor client;
    juce::ValueTree samples { "Samples" }, tracks { "Tracks" }, presets { "Presets" }, packs { "Packs" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryManager)
};
