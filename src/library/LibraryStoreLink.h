#pragma once

#include "online/ProcessorStore.h"

#include <functional>
#include <memory>

class LibraryManager;

// A processor's store link with the media library behind it: the shared preset index, packs and clips,
// the library's menus and windows. The library is asked for through the getter each time, since the
// shared data makes it on first use and may wait for a scan to let go of it.
class LibraryStoreLink : public ProcessorStore
{
public:
    using LibraryGetter = std::function<LibraryManager*()>;

    // keepAlive holds whatever owns the library (the shared data) for as long as the processor lives.
    LibraryStoreLink (InternalPlugin& owner, LibraryGetter library, std::shared_ptr<void> keepAlive);
    ~LibraryStoreLink() override;

    juce::ValueTree getProductPresets (const juce::String& processorName) override;
    juce::ValueTree getPacks() override;
    bool isClipOwned (int clipId) override;
    void markClipOwned (int clipId) override;
    juce::ValueTree getLibraryClip (int clipId) override;
    juce::ValueTree getEntryByUid (int uid) override;
    // Any thread: the library's trees change on the message thread only, so from elsewhere the note is
    // posted there.
    void noteInLibrary (const juce::String& path, const juce::ValueTree& record) override;
    juce::PopupMenu getLibraryMenu (LibraryMenu which) override;
    void openLibraryWindow (LibraryWindow which) override;
    void addLibraryListener (juce::ChangeListener* listener) override;
    void removeLibraryListener (juce::ChangeListener* listener) override;
    bool isLibraryClient (juce::ChangeBroadcaster* source) const override;

private:
    LibraryGetter library;
    std::shared_ptr<void> keepAlive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryStoreLink)
};
