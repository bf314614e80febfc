#pragma once

#include "app/MySharedData.h"
#include "framework/ShowMessage.h"
#include "library/LibraryManager.h"
#include "online/API_Adaptor.h"
#include "online/ServiceSettings.h"
#include "ui/ScreenContext.h"
#include "ui/library/SearchCols.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/JuceTest.h"
#include "support/MouseTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/StandInService.h"

namespace rivetta::test
{
inline juce::ValueTree makeRecord (const juce::Identifier& type, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree r (type);
    for (const auto& [name, value] : properties)
        r.setProperty (name, value, nullptr);
    return r;
}

// A pack with n entries in its "presets" (or "clips") list, named "<prefix> <i>".
inline juce::ValueTree makePack (std::initializer_list<std::pair<const char*, juce::var>> properties,
                                 int numEntries = 0,
                                 const juce::Identifier& listType = "presets")
{
    auto pack = makeRecord ("pack", properties);
    juce::ValueTree list (listType);
    for (int i = 0; i < numEntries; ++i)
        list.appendChild (makeRecord ("preset", { { "name", "entry " + juce::String (i) }, { "pack", pack.getProperty ("name") } }), nullptr);
    pack.appendChild (list, nullptr);
    return pack;
}

// A processor that records what the browser asks it to load.
class LoadRecordingProcessor : public TestProcessor
{
public:
    LoadRecordingProcessor() : TestProcessor (1, "Gain") {}

    void loadPresetFile (const juce::String& presetName) override { presetsLoaded.add (presetName); }
    void loadMediaFile (const juce::String& path) override { mediaLoaded.add (path); }

    juce::StringArray presetsLoaded, mediaLoaded;
};

// The program's screens against a stand-in service: the default look, the library of the shared data
// (whose client the columns use), the notices shown and, on demand, a signed-in or curator account.
class ResultColumnsTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        ensureStyleSheet();
        setMessageSink ([this] (const juce::String& text) { notices.add (text); });
        library = shared->getLibraryManager();
        ASSERT_NE (library, nullptr);
        client = &library->getClient();
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        settle();
        shared->clearUserData();
        ServiceSettings::setPrivilegedAccounts ({});
        setMessageSink ({});
        StandInTest::TearDown();
    }

    // Signs in on the web client's account and on the shared data's, which the screens read.
    void signInAs (bool privileged)
    {
        signIn();
        shared->userData.setProperty ("email", secretEmail, nullptr);
        shared->userData.setProperty ("id", secretId.getIntValue(), nullptr);
        ServiceSettings::setPrivilegedAccounts (privileged ? juce::StringArray { secretEmail } : juce::StringArray {});
        API_Adaptor::setAccountTree (account);
    }

    // Lets every queued request come back, then forgets the replies.
    void settle()
    {
        EXPECT_TRUE (pumpUntil ([this] { return ! client->hasPendingRequests() && ! client->isThreadRunning(); }, 10000));
        pumpMessages (20);
        const juce::ScopedLock sl (client->replyLock);
        client->replies.clear();
    }

    // The requests the stand-in received for a path since the test began.
    int requestsTo (const juce::String& path) const { return service.getRequestsTo (path).size(); }

    // A stand-in address for a media path, which the client is allowed to fetch.
    juce::String mediaLink (const juce::String& path) const { return service.getAddress() + path; }

    // Writes a file where the client keeps the download of the address.
    static juce::File placeDownload (const juce::String& link, const juce::String& content = "data")
    {
        const juce::File local (API_Adaptor::localPathForUrl (juce::URL (link)));
        EXPECT_TRUE (juce::File::isAbsolutePath (local.getFullPathName()));
        local.getParentDirectory().createDirectory();
        EXPECT_TRUE (local.replaceWithText (content));
        return local;
    }

    std::shared_ptr<MySharedData> shared = getSharedData();
    LibraryManager* library = nullptr;
    API_Adaptor* client = nullptr;
    juce::StringArray notices;
};
} // namespace rivetta::test
