/*
 * Checks that a processor asks the service for the signed-in user's data in the background, once
 * per process, and not at all when signed out or when a user id is already cached. A slow fake
 * transport records the requests; hook counters on the processors show which one asked and whether
 * the reply was handled. The transport must be in place before a processor is built.
 */
#include "app/MySharedData.h"
#include "online/API_Adaptor.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"

#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

namespace
{
// Records requests and holds each one for a while, like a slow service.
class SlowTransport : public RecordingTransport
{
public:
    explicit SlowTransport (int holdMs) : hold (holdMs) {}

    Reply post (const Request& request) override
    {
        juce::Thread::sleep (hold);
        return RecordingTransport::post (request);
    }

    const int hold;
};

// toString (false) leaves out the parameters, so endsWith sees the bare path.
int countUserInfoRequests (const RecordingTransport& t)
{
    int n = 0;
    for (const auto& r : t.getRequests())
        if (r.url.toString (false).endsWith ("registration/get_user_info/"))
            ++n;
    return n;
}
} // namespace

class ThreadsTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        // Two seconds is long enough to tell a construction that waits for the answer from one
        // that does not.
        transport = std::make_shared<SlowTransport> (2000);
        ServiceTransport::setCurrent (transport);
        ServiceSettings::setWebServiceEndpoint ("https://service.invalid/api/");
        shared = getSharedData();
    }

    void TearDown() override
    {
        ServiceSettings::reset();
        ServiceTransport::setCurrent (nullptr);
    }

    // The cached userId is what separates the two signed-in cases: without it a request is due,
    // with it none.
    void signIn (bool withCachedUserId)
    {
        shared->userData.setProperty ("email", "player@example.org", nullptr);
        shared->userData.setProperty ("id", 7, nullptr);
        if (withCachedUserId)
            shared->userData.setProperty ("userId", 7, nullptr);
    }

    std::shared_ptr<SlowTransport> transport;
    std::shared_ptr<MySharedData> shared;
};

TEST_F (ThreadsTest, AccountRequestRunsInTheBackgroundOncePerProcess)
{
    signIn (false);
    auto first = std::make_unique<TestProcessor>();

    first->finishConstruction();
    // the transport records a request only once its two-second answer is over: none yet means the
    // construction did not wait for the service
    EXPECT_EQ (countUserInfoRequests (*transport), 0);

    ASSERT_TRUE (pumpUntil ([&] { return countUserInfoRequests (*transport) == 1; }, 10000));
    const auto request = transport->getRequests().getLast();
    EXPECT_EQ (request.url.getParameterValues()[request.url.getParameterNames().indexOf ("user_email")],
               "player@example.org");

    TestProcessor second;
    second.finishConstruction();
    pumpMessages (100);
    EXPECT_EQ (second.hookCalls->userInfoRequests.load(), 0);

    // the stored reply reaches the processor's web-reply handling on the message thread
    EXPECT_TRUE (pumpUntil ([&] { return first->hookCalls->handleWebReply.load() > 0; }, 5000));
    // With the first processor gone, the count still stands at one: neither its end nor the second
    // processor sent another.
    first.reset();
    EXPECT_EQ (countUserInfoRequests (*transport), 1);
}

TEST_F (ThreadsTest, NoAccountRequestWhenSignedOutOrWithACachedUserId)
{
    {
        TestProcessor signedOut;
        signedOut.finishConstruction();
        // Asking outright must send nothing either, not just the construction before it.
        signedOut.requestUserInfo();
        pumpMessages (50);
        EXPECT_EQ (signedOut.hookCalls->userInfoRequests.load(), 0);
    }

    signIn (true);
    TestProcessor cached;
    cached.finishConstruction();
    cached.requestUserInfo();
    pumpMessages (50);
    EXPECT_EQ (cached.hookCalls->userInfoRequests.load(), 0);
    EXPECT_EQ (countUserInfoRequests (*transport), 0);
}
