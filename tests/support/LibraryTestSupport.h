#pragma once

#include "framework/DataFolders.h"
#include "framework/OwnershipRecords.h"
#include "framework/ShowMessage.h"
#include "library/LibraryFiles.h"
#include "library/LibraryManager.h"
#include "support/ChangeCounter.h"
#include "support/StandInService.h"

#include <atomic>
#include <memory>

namespace rivetta::test
{
// Counts the change messages a broadcaster sends.
// A library on a fresh data root, talking to the stand-in service; notices are recorded, the file gate
// and the ownership records are reset after every test.
class LibraryTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        OwnershipRecords::getShared().clear();
        setMessageSink ([this] (const juce::String& text) { notices.add (text); });
    }

    void TearDown() override
    {
        service.setFault ("presets/list_packs/", StandInService::Fault::none);
        service.setFault ("audioclip/get_audio_info/", StandInService::Fault::none);
        service.release();
        library = nullptr;
        LibraryFiles::setOpenGate ({});
        setMessageSink ({});
        OwnershipRecords::getShared().clear();
        StandInTest::TearDown();
    }

    // A new library, its files handed over once the posted load has been pumped.
    LibraryManager& makeLibrary (bool waitForLoad = true)
    {
        library = std::make_unique<LibraryManager>();
        library->addChangeListener (&changes);
        if (waitForLoad)
            EXPECT_TRUE (pumpUntil ([this] { return library->isLoaded(); }));
        return *library;
    }

    // Destroys the library (which writes its files) and makes a new one that loads them.
    LibraryManager& reopen()
    {
        library = nullptr;
        return makeLibrary();
    }

    // Lets the requests the library sent come back, then forgets every reply, so a test starts clean.
    void settle()
    {
        auto& client = library->adaptor;
        EXPECT_TRUE (pumpUntil ([&] { return ! client.hasPendingRequests() && ! client.isThreadRunning(); }));
        pumpMessages (20);
        const juce::ScopedLock sl (client.replyLock);
        client.replies.clear();
    }

    static juce::File libraryFile (const juce::String& name) { return libraryFolder().getChildFile (name); }

    static void writeLibraryFile (const juce::String& name, const juce::ValueTree& tree)
    {
        ASSERT_TRUE (LibraryFiles::writeTree (tree, libraryFile (name)));
    }

    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    static juce::ValueTree entry (const juce::String& type, const juce::String& title, const juce::String& artist = {})
    {
        juce::ValueTree e (type);
        e.setProperty ("title", title, nullptr);
        if (artist.isNotEmpty())
            e.setProperty ("artist", artist, nullptr);
        return e;
    }

    // Stores a reply in the library's client, as the worker would, and lets the library handle it.
    void injectReply (const juce::URL& request, const juce::String& json)
    {
        library->adaptor.injectReply (request, json);
        pumpMessages (20);
    }

    // Appends a reply with a given tree and time, bypassing the client's own clean-up.
    void appendRaw (const juce::URL& request, juce::ValueTree tree, juce::uint32 time, const juce::String& text = {})
    {
        ApiReply r;
        r.request = request;
        r.response = tree;
        r.time = time;
        r.text = text;
        r.status = text.isNotEmpty() ? 1 : 0;
        const juce::ScopedLock sl (library->adaptor.replyLock);
        library->adaptor.replies.add (r);
    }

    // Runs one pass over the client's replies now.
    void handleReplies() { library->changeListenerCallback (&library->adaptor); }

    ChangeCounter changes;
    std::unique_ptr<LibraryManager> library;
    juce::StringArray notices;
};
} // namespace rivetta::test
