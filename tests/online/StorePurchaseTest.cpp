// Store purchases and the asset notice against the stand-in service.
#include "app/MySharedData.h"
#include "framework/ShowMessage.h"
#include "online/API_Adaptor.h"
#include "platform/Clock.h"
#include "support/ChangeCounter.h"
#include "support/StandInService.h"

#include <thread>

using namespace rivetta::test;

namespace
{
using Kind = API_Adaptor::PurchaseKind;

// One way of buying, as data the tests loop over. The path has no leading slash, because it is
// used as it stands to set replies and look up requests, while pathOf adds the slash for comparing
// with what was received.
struct Item
{
    Kind kind;
    const char* name;
    const char* path;
    // Name of the form field that carries the id. It is compared only for the posted kinds, as the
    // clip's query is written out in full in the check.
    const char* field;
    int id;
};

// The clip path has no closing slash and the other two do. The received path is compared as a
// whole, so this difference is part of what is tested.
const Item items[] = {
    { Kind::clip, "clip", "clips/purchase", "clip_id", 7 },
    { Kind::preset, "preset", "presets/purchase/", "preset_id", 9 },
    { Kind::pack, "pack", "presets/purchase_pack/", "pack_id", 3 },
};

// Maps the kind to the client's public call and passes its result on, so one loop can cover all
// three purchases.
bool buy (API_Adaptor& client, const Item& item)
{
    switch (item.kind)
    {
        case Kind::clip:
            return client.purchaseClip (item.id);
        case Kind::preset:
            return client.purchasePreset (item.id);
        case Kind::pack:
            return client.purchasePack (item.id);
    }
    // Reached only by a kind outside the three cases, since each of them returns.
    return false;
}

juce::String pathOf (const Item& item) { return "/" + juce::String (item.path); }
} // namespace

// Collects the notices shown to the user in place of displaying them. A test signs in by itself
// when it needs an account, because SetUp leaves none.
class StorePurchases : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // signed out, whatever an earlier test in this process left
        API_Adaptor::setAccountTree ({});
        // The sink captures this fixture, so it must not outlive it; TearDown replaces it with an
        // empty one before the base class is torn down.
        setMessageSink ([this] (const juce::String& text) { notices.add (text); });
    }

    void TearDown() override
    {
        setMessageSink ({});
        StandInTest::TearDown();
    }

    // The notices shown since the last call, once the posted ones have arrived.
    juce::StringArray takeNotices()
    {
        pumpMessages (100);
        auto shown = notices;
        notices.clear();
        return shown;
    }

    // The default of -1 keeps an absent child or property apart from a real balance, including 0.
    // A lookup of an absent child gives an invalid tree, which also answers with the default.
    float balance() const { return (float) account.getChildWithName ("Crateyard").getProperty ("balance", -1.0f); }

    // All three conditions are needed: an empty queue alone would not show that the worker thread
    // and the timer have stopped too.
    static bool isIdle (API_Adaptor& client)
    {
        return ! client.hasPendingRequests() && ! client.isThreadRunning() && ! client.isTimerRunning();
    }

    juce::StringArray notices;
};

// Two refusals are told apart. A clip id of -1 is turned down silently while signed in, whereas
// being signed out stops all three kinds and shows a notice.
TEST_F (StorePurchases, NothingIsSentForNoClipOrWhileSignedOut)
{
    API_Adaptor client;

    signIn();
    EXPECT_FALSE (client.purchaseClip (-1));
    EXPECT_TRUE (takeNotices().isEmpty());
    EXPECT_TRUE (client.makePurchase (Kind::clip, -1).isEmpty());
    EXPECT_EQ (service.getNumRequests(), 0);

    // the preset and pack purchases leave the id to the service
    EXPECT_TRUE (client.purchasePreset (-1));
    EXPECT_TRUE (client.purchasePack (-1));
    EXPECT_EQ (service.getRequestsTo ("presets/purchase/")[0].field ("preset_id"), "-1");
    EXPECT_EQ (service.getRequestsTo ("presets/purchase_pack/")[0].field ("pack_id"), "-1");
    const auto sentSignedIn = service.getNumRequests();
    // Drops the notices of the two purchases just sent, so the loop below sees only its own.
    takeNotices();

    // A tree without account properties counts as signed out, just as an empty one does.
    API_Adaptor::setAccountTree (juce::ValueTree ("userData"));
    for (const auto& item : items)
    {
        SCOPED_TRACE (item.name);
        EXPECT_FALSE (buy (client, item));
        EXPECT_EQ (takeNotices(), juce::StringArray ("Not Logged In!"));
    }

    // Signed out, the asset notice must not be queued either: after pumping, the client is idle
    // and the request count has not moved.
    client.reportAssetPurchased (7);
    pumpMessages (300);
    EXPECT_TRUE (isIdle (client));
    EXPECT_EQ (service.getNumRequests(), sentSignedIn);
    // These are the preset and pack purchases sent with id -1. The refused calls stored no reply.
    EXPECT_EQ (client.getNumReplies(), 2);
}

// Sends each purchase twice, first through the single call and then through its make, send and
// apply steps with the sending on another thread, and expects the same request both times.
TEST_F (StorePurchases, EachPurchaseTravelsItsOwnWayWhicheverThreadSendsIt)
{
    signIn();
    API_Adaptor client;

    // The clip goes out as a GET with both ids in the query and no body, the others as a POST with
    // both ids in the form. Comparing string arrays also fixes the order: user id first, then the
    // item.
    const auto check = [&] (const Item& item, const StandInService::Received& sent) {
        EXPECT_EQ (sent.path, pathOf (item));
        if (item.kind == Kind::clip)
        {
            EXPECT_EQ (sent.method, "GET");
            EXPECT_EQ (sent.query, "user_id=424242&clip_id=7");
            EXPECT_EQ (sent.bodySize, 0);
            EXPECT_TRUE (sent.fieldNames.isEmpty());
        }
        else
        {
            EXPECT_EQ (sent.method, "POST");
            EXPECT_EQ (sent.query, "");
            EXPECT_EQ (sent.fieldNames, juce::StringArray ("user_id", item.field));
            EXPECT_EQ (sent.fieldValues, juce::StringArray ("424242", juce::String (item.id)));
        }
    };

    for (const auto& item : items)
    {
        SCOPED_TRACE (item.name);
        EXPECT_TRUE (buy (client, item));
        const auto sent = service.getRequestsTo (item.path);
        ASSERT_EQ (sent.size(), 1);
        check (item, sent[0]);

        // the three steps: only the sending leaves the message thread
        const auto request = client.makePurchase (item.kind, item.id);
        juce::ValueTree reply;
        std::thread worker ([&] { reply = client.sendPurchase (item.kind, request); });
        // The join must come before applyPurchase, as it guarantees that the worker has finished
        // writing the reply that is read next.
        worker.join();
        EXPECT_TRUE (client.applyPurchase (item.kind, reply));

        const auto again = service.getRequestsTo (item.path);
        // Index 0 is still the request from the single call, so index 1 is the one sent by the
        // worker.
        ASSERT_EQ (again.size(), 2);
        check (item, again[1]);
    }
}

// Runs every stored answer against all three kinds. Packs have their own expectations because
// "Already Owned" counts as success for a clip or preset but as a refusal for a pack.
TEST_F (StorePurchases, TheOutcomeFollowsTheStoredAnswer)
{
    struct Row
    {
        const char* what;
        int status;
        const char* body;
        bool owned;         // clip and preset
        const char* notice; // clip and preset; empty: none
        bool packOwned;
        const char* packNotice;
        float balanceAfter; // 1 is the balance before
    };

    // The match on "Already Owned" is exact, so the lower case text is an ordinary refusal. A
    // balance outranks an error message in the same body, but counts for nothing under status 500.
    const Row rows[] = {
        { "bought", 200, R"({"balance": 12.5})", true, "Purchase Complete!", true, "Purchase Complete!", 12.5f },
        { "owned already", 200, R"({"error_message": "Already Owned"})", true, "", false, "Already Owned", 1.0f },
        { "another letter case", 200, R"({"error_message": "already owned"})", false, "already owned", false, "already owned", 1.0f },
        { "balance and refusal", 200, R"({"balance": 3, "error_message": "x"})", true, "Purchase Complete!", true, "Purchase Complete!", 3.0f },
        { "empty body", 200, "", false, "Purchase Failed!", false, "Purchase Failed!", 1.0f },
        { "not JSON", 200, "<html>balance</html>", false, "Purchase Failed!", false, "Purchase Failed!", 1.0f },
        { "error page with a balance", 500, R"({"balance": 5})", false, "Purchase Failed!", false, "Purchase Failed!", 1.0f },
        { "refusal with an error status", 402, R"({"error_message": "Low Balance"})", false, "Low Balance", false, "Low Balance", 1.0f },
    };

    signIn();

    for (const auto& row : rows)
    {
        for (const auto& item : items)
        {
            SCOPED_TRACE (juce::String (row.what) + ", " + item.name);
            const bool pack = item.kind == Kind::pack;
            // Put back for each purchase, as the account lives on between rounds. A row expecting
            // 1 therefore proves that the balance was left alone.
            account.getOrCreateChildWithName ("Crateyard", nullptr).setProperty ("balance", 1.0f, nullptr);
            service.setReply (item.path, row.status, row.body);

            // A fresh client per round keeps the stored reply and the change count from carrying
            // over.
            API_Adaptor client;
            ChangeCounter changes (client);
            EXPECT_EQ (buy (client, item), pack ? row.packOwned : row.owned);

            const juce::String expected (pack ? row.packNotice : row.notice);
            EXPECT_EQ (takeNotices(), expected.isEmpty() ? juce::StringArray() : juce::StringArray (expected));
            EXPECT_EQ (balance(), row.balanceAfter);
            // Listeners are told once when a balance is stored and not at all otherwise: 12.5
            // gives 1, an unchanged 1 gives 0.
            EXPECT_EQ (changes.count, row.balanceAfter != 1.0f ? 1 : 0);

            // the answer stays for the listeners, an error page without its balance
            const auto stored = client.getReplyFor (request (item.path));
            ASSERT_TRUE (stored.getAddress().endsWith (item.path));
            // For the status 500 row the body holds a balance of 5, yet the stored answer must not
            // have it, or listeners could take it for a real one.
            EXPECT_EQ (stored.response.hasProperty ("balance"), row.balanceAfter != 1.0f);
            if (juce::String (row.body).isEmpty())
            {
                EXPECT_EQ (stored.response.getNumProperties() + stored.response.getNumChildren(), 0);
            }
        }
    }

    // no service at all
    service.stop();
    for (const auto& item : items)
    {
        SCOPED_TRACE (juce::String ("stopped, ") + item.name);
        API_Adaptor client;
        ChangeCounter changes (client);
        EXPECT_FALSE (buy (client, item));
        EXPECT_EQ (takeNotices(), juce::StringArray ("Purchase Failed!"));
        EXPECT_EQ (changes.count, 0);
        // A failed connection still leaves a reply that names the request, with nothing in its
        // response.
        const auto stored = client.getReplyFor (request (item.path));
        EXPECT_TRUE (stored.getAddress().endsWith (item.path));
        EXPECT_EQ (stored.response.getNumProperties() + stored.response.getNumChildren(), 0);
    }
}

// The other child goes in first, so the purchase has to create its own at index 1 instead of
// writing into whatever child is there.
TEST_F (StorePurchases, TheBalanceGoesIntoOneCrateyardChildInSinglePrecision)
{
    signIn();
    account.appendChild (juce::ValueTree ("Rivetta"), nullptr);
    API_Adaptor client;

    service.setReply ("presets/purchase/", 200, R"({"balance": 12.3456789})");
    ASSERT_TRUE (client.purchasePreset (9));
    ASSERT_EQ (account.getNumChildren(), 2);
    EXPECT_EQ (account.getChild (1).getType().toString(), "Crateyard");
    // Both sides are compared as doubles, so a balance kept in double precision would fail: the
    // expected value has been rounded to float and widened again.
    EXPECT_EQ ((double) account.getChild (1).getProperty ("balance"), (double) (float) 12.3456789);

    service.setReply ("clips/purchase", 200, R"({"balance": 2})");
    ASSERT_TRUE (client.purchaseClip (7));
    service.setReply ("presets/purchase_pack/", 200, R"({"balance": 1.5})");
    ASSERT_TRUE (client.purchasePack (3));
    // The clip and pack purchases reuse the child made by the first one, so the count stays at 2.
    EXPECT_EQ (account.getNumChildren(), 2);
    EXPECT_EQ (balance(), 1.5f);
}

// Does not call signIn: SetUp leaves the client's account tree empty, so the buyer has to come
// from the shared data.
TEST_F (StorePurchases, TheSharedDataAccountIsTheOneThatBuysBeforeAnyProcessor)
{
    auto shared = getSharedData();
    shared->userData.setProperty ("email", secretEmail, nullptr);
    shared->userData.setProperty ("id", secretId.getIntValue(), nullptr);

    API_Adaptor client;
    EXPECT_TRUE (client.purchasePreset (9));
    const auto sent = service.getRequestsTo ("presets/purchase/");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0].field ("user_id"), secretId);
    EXPECT_EQ (shared->userData.getChildWithName ("Crateyard").getProperty ("balance"), juce::var (5.0));
    EXPECT_EQ (takeNotices(), juce::StringArray ("Purchase Complete!"));

    // Written directly into the shared data above, so the test takes them out again itself.
    shared->userData.removeProperty ("email", nullptr);
    shared->userData.removeProperty ("id", nullptr);
}

TEST_F (StorePurchases, TheAssetNoticeIsQueuedOnceAndItsReplyLaterPurged)
{
    signIn();
    API_Adaptor client;

    // the worker is held by another request, so both notices wait in the queue
    service.setFault ("presets/get_pack/", StandInService::Fault::stall);
    client.postRequest (request ("presets/get_pack/"), false);
    // Waiting for the stall matters: if the worker were free, it could send the first notice
    // before the second was queued, and there would be no duplicate to drop.
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    client.reportAssetPurchased (7);
    client.reportAssetPurchased (7);
    // Taken while the worker is still held, so a call that waited for the network would exceed the
    // limit.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, returnsAtOnceMs);

    service.setFault ("presets/get_pack/", StandInService::Fault::none);
    service.release();
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client); }, 15000));

    const auto sent = service.getRequestsTo ("presets/CY_asset_purchased/");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0].method, "POST");
    EXPECT_EQ (sent[0].fieldNames, juce::StringArray ("user_id", "id"));
    EXPECT_EQ (sent[0].fieldValues, juce::StringArray (secretId, "7"));
    EXPECT_TRUE (takeNotices().isEmpty());

    const auto asset = request ("presets/CY_asset_purchased/");
    EXPECT_EQ (client.getReplyFor (asset).response.getProperty ("status").toString(), "1");

    // Moves the clock 5001 ms on, which makes the stored reply old enough for the purge without a
    // real wait.
    const Clock::ScopedInjectedTime later ((juce::int64) Clock::getMillisecondCounter() + 5001);
    client.purgeOldReplies();
    EXPECT_TRUE (client.getReplyFor (asset).isEmpty());
}
