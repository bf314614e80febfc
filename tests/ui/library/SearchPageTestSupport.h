#pragma once

#include "library/LibraryManager.h"
#include "ui/ScreenContext.h"
#include "ui/library/SearchLayout.h"

#include "support/ProcessorTestSupport.h"
#include "support/ScreenTestSupport.h"
#include "TableTestSupport.h"

#include <memory>

namespace rivetta::test
{
// A processor that records what the browser asks it to load and the downloads it hands over.
class BrowsedProcessor : public TestProcessor
{
public:
    explicit BrowsedProcessor (const juce::String& name) : TestProcessor (2, name) {}

    void loadPresetFile (const juce::String& presetName) override { loaded.add (presetName); }
    void handleDownloadedFile (const ApiReply& reply) override { downloads.add (reply.text); }
    void loadMediaFile (const juce::String& path) override { media.add (path); }

    juce::StringArray loaded, downloads, media;
};

// The shared library and its web client, talking to the stand-in, whose searches answer nothing, so that
// only the replies a test injects reach the pages.
class SearchPageTest : public TableTest
{
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        for (const char* path : { "presets/get_presets/", "audioclip/search_audio/", "presets/get_preset/", "audioclip/get_audio_info/" })
            service.setReply (path, 200, "{}");

        library = ScreenContext::get()->getLibraryManager();
        ASSERT_NE (library, nullptr);
        client = &library->getClient();
        settle();
        client->currentQuery = SearchQuery();
    }

    void TearDown() override
    {
        deleteOpenScreens();
        settle();
        library->getProductPresets ("Gain").removeAllChildren (nullptr);
        library->getSamples().removeAllChildren (nullptr);
        client->currentQuery = SearchQuery();
        TableTest::TearDown();
    }

    // Lets every request sent come back, then forgets every reply.
    void settle()
    {
        EXPECT_TRUE (pumpUntil ([&] { return ! client->hasPendingRequests() && ! client->isThreadRunning(); }, 10000));
        pumpMessages (20);
        const juce::ScopedLock sl (client->replyLock);
        client->replies.clear();
    }

    // Waits for the page's local pass and for what it posts.
    static void finishPass (SearchLayout& page)
    {
        EXPECT_TRUE (pumpUntil ([&] { return ! page.searchThread.isThreadRunning(); }, 20000));
        pumpMessages (20);
    }

    void inject (const juce::String& path, const juce::String& json)
    {
        client->injectReply (request (path), json);
        pumpMessages (20);
    }

    // A finished download as the client stores it.
    void injectDownload (const juce::File& file, bool failed = false)
    {
        ApiReply reply;
        reply.request = juce::URL (file);
        reply.text = file.getFullPathName();
        reply.status = failed ? -1 : 1;
        reply.time = juce::Time::getMillisecondCounter();
        {
            const juce::ScopedLock sl (client->replyLock);
            client->replies.add (reply);
        }
        client->sendChangeMessage();
        pumpMessages (20);
    }

    int repliesTo (const juce::String& address)
    {
        const juce::ScopedLock sl (client->replyLock);
        int count = 0;
        for (const auto& reply : client->replies)
            count += reply.getAddress() == address ? 1 : 0;
        return count;
    }

    static juce::ValueTree packNode (const juce::ValueTree& results, const juce::String& name)
    {
        return results.getChildWithName ("packs").getChildWithProperty ("name", name);
    }

    static juce::StringArray packNames (const juce::ValueTree& results)
    {
        juce::StringArray names;
        for (const auto& pack : results.getChildWithName ("packs"))
            names.add (pack["name"].toString());
        return names;
    }

    // The values of one key of a pack's entries, in order.
    static juce::StringArray entries (const juce::ValueTree& results, const juce::String& pack, const char* key = "name")
    {
        juce::StringArray values;
        for (const auto& entry : packNode (results, pack).getChildWithName ("presets"))
            values.add (entry[key].toString());
        return values;
    }

    LibraryManager* library = nullptr;
    API_Adaptor* client = nullptr;
};
} // namespace rivetta::test
