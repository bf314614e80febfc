#pragma once

#include "support/ProcessorTestSupport.h"
#include "app/MySharedData.h"
#include "framework/OwnershipRecords.h"
#include "library/LibraryManager.h"
#include "online/API_Adaptor.h"
#include "online/ProcessorStore.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"
#include "platform/Clock.h"

namespace rivetta::test
{
inline const juce::String storeEndpoint { "https://store.example.org/api/" };
inline const juce::String accountEmail { "curator@example.org" };
constexpr int accountId = 42;

// The web client a processor's store link holds (the program's links all hold one).
inline API_Adaptor& webClientOf (InternalPlugin& processor)
{
    return dynamic_cast<ProcessorStore&> (processor.getStore()).webClient;
}

// A processor that counts the hooks the web-reply layer calls.
class StoreProcessor : public TestProcessor
{
public:
    using TestProcessor::TestProcessor;

    void handleApiReply (const ApiReply& reply) override { apiReplies.add (reply.getAddress()); }
    void handleDownloadedFile (const ApiReply& reply) override { downloads.add (reply.text); }
    void loadMediaFile (const juce::String& path) override { mediaFiles.add (path); }

    juce::StringArray apiReplies, downloads, mediaFiles;
    // The processor's own web client, inside its store link.
    API_Adaptor* const webClient = &webClientOf (*this);
};

// The fake service (a recording transport), an empty set of ownership records and a signed-in
// account that every test gets back to signed out.
class StoreTest : public DataRootTest
{
protected:
    void SetUp() override
    {
        ServiceTransport::setCurrent (transport);
        ServiceSettings::setWebServiceEndpoint (storeEndpoint);
        OwnershipRecords::getShared().clear();
    }

    void TearDown() override
    {
        signOut();
        OwnershipRecords::getShared().clear();
        ServiceTransport::setCurrent (nullptr);
        ServiceSettings::reset();
    }

    void signIn (int id = accountId)
    {
        shared->userData.setProperty ("id", id, nullptr);
        shared->userData.setProperty ("email", accountEmail, nullptr);
    }

    void signOut()
    {
        shared->userData.removeProperty ("id", nullptr);
        shared->userData.removeProperty ("email", nullptr);
        shared->userData.removeProperty ("balance", nullptr);
    }

    // A request to the service path as the client would send it for the signed-in account.
    static juce::URL accountRequest (const juce::String& path, const juce::String& emailKey = "email")
    {
        return API_Adaptor::makeRequestUrl (path).withParameter (emailKey, accountEmail);
    }

    // Stores a reply the way the client does, at the current (injected) time.
    static void store (API_Adaptor& client, const juce::URL& request, const juce::String& json)
    {
        client.injectReply (request, json);
    }

    // Appends a reply with a given tree and time, bypassing the client's own clean-up.
    static void appendRaw (API_Adaptor& client, const juce::URL& request, juce::ValueTree tree, juce::uint32 time)
    {
        ApiReply r;
        r.request = request;
        r.response = tree;
        r.time = time;
        const juce::ScopedLock sl (client.replyLock);
        client.replies.add (r);
    }

    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    std::shared_ptr<MySharedData> shared = getSharedData();
};
} // namespace rivetta::test
