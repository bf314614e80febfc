// The store searches of the web client against the stand-in service: the fields each kind sends, the
// dispatch by kind and the paging of the current query, and a pack search that never waits for the one
// in flight.
#include "online/API_Adaptor.h"
#include "online/SearchQuery.h"
#include "support/StandInService.h"

#include <functional>
#include <vector>

using namespace rivetta::test;

namespace
{
using Fields = std::vector<std::pair<juce::String, juce::String>>;

// Names and values are paired by index, so fieldValues must be as long as fieldNames. The order
// sent and repeated names are kept.
Fields fieldsOf (const StandInService::Received& r)
{
    Fields fields;
    for (int i = 0; i < r.fieldNames.size(); ++i)
        fields.emplace_back (r.fieldNames[i], r.fieldValues[i]);
    return fields;
}

// Flattening the list to one string lets a single EXPECT_EQ check names, values and order
// together, and a failure prints both lists in readable form. A page field of 2 becomes "page=2 ",
// and a field sent empty still shows, as "search= ".
juce::String describe (const Fields& fields)
{
    juce::String text;
    for (const auto& [name, value] : fields)
        text << name << "=" << value << " ";
    return text;
}

bool isIdle (const API_Adaptor& client) { return ! client.hasPendingRequests(); }

class StoreSearch : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        API_Adaptor::setAccountTree (account); // logged out: no "email"
    }

    // The fields of the one request the path received, once it came.
    Fields onlyRequestTo (const juce::String& path)
    {
        // The wait ends at the first arrival and the exact count is checked after it, so a
        // duplicate already received fails the test. These are EXPECT checks because the ASSERT
        // macros need a function that returns void.
        EXPECT_TRUE (pumpUntil ([&] { return service.getRequestsTo (path).size() >= 1; })) << path;
        const auto received = service.getRequestsTo (path);
        EXPECT_EQ (received.size(), 1) << path;
        // After a wait that timed out the list is empty, and the caller's comparison then reports
        // the missing fields.
        return received.isEmpty() ? Fields() : fieldsOf (received.getLast());
    }
};
} // namespace

TEST_F (StoreSearch, EachKindSendsItsFieldsInOrder)
{
    // Run as both a clip and a pack search: the clip search is expected to leave out a bpm_low of
    // 79.9, while the pack search sends it as "79.9".
    SearchQuery below80;
    below80.bpmLow = 79.9f;

    // The low tempo is above the high one on purpose: 120 and 92.5 are expected to go out as they
    // stand, not swapped. An artistId of 0 counts as set and wins over the name, so the artist
    // field is "0" and "Ann" is not sent.
    SearchQuery everything;
    everything.bpmLow = 120.0f;
    everything.bpmHigh = 92.5f;
    everything.artistId = 0;
    everything.artistName = "Ann";
    everything.contentType = "loop";
    everything.genre = "Funk";
    everything.searchText = "drums";

    // With no artistId given, the name fills the artist field. A pageCount of 0 makes the page
    // field disappear.
    SearchQuery byName;
    byName.artistName = "Ann";
    byName.pageCount = 0;

    // Used for two kinds. The preset search sends the pack and the owned flag, the preset pack
    // search is expected to send neither.
    SearchQuery presets;
    presets.productName = "Gain";
    presets.packId = 4;
    presets.ownedOnly = true;
    presets.page = 3;

    // A packId turns the clip search into a search of that pack: "pack" comes first and the search
    // text goes out empty, so "ignored" must not appear.
    SearchQuery packClips;
    packClips.packId = 12;
    packClips.page = 2;
    packClips.searchText = "ignored";

    // The search takes its client as an argument so that each row can run on a new one. The
    // expected fields are in sending order, which counts in the comparison.
    struct Case
    {
        const char* what;
        std::function<void (API_Adaptor&)> search;
        bool signedIn;
        juce::String path;
        Fields expected;
    };

    const juce::String platform = "QM Rivetta";
    // The lambdas hold the queries above by reference, so those must outlive the loop that runs
    // the table.
    const Case cases[] = {
        { "clips below 80", [&] (API_Adaptor& c) { c.searchClips (below80); }, false, "audioclip/search_audio/", { { "search", "" }, { "searchPlatform", platform }, { "page", "1" } } },
        { "packs below 80", [&] (API_Adaptor& c) { c.searchPacks (below80); }, false, "pack/search/", { { "search", "" }, { "searchPlatform", platform }, { "page", "1" }, { "bpm_low", "79.9" } } },
        { "clips, every filter", [&] (API_Adaptor& c) { c.searchClips (everything); }, true, "audioclip/search_audio/", { { "search", "drums" }, { "searchPlatform", platform }, { "page", "1" }, { "bpm_low", "120" }, { "bpm_high", "92.5" }, { "artist", "0" }, { "type", "loop" }, { "genre", "Funk" }, { "email", secretEmail } } },
        { "packs, artist by name, no pages", [&] (API_Adaptor& c) { c.searchPacks (byName); }, false, "pack/search/", { { "search", "" }, { "searchPlatform", platform }, { "artist", "Ann" } } },
        { "presets logged out", [&] (API_Adaptor& c) { c.searchPresets (presets); }, false, "presets/get_presets/", { { "product_name", "Gain" }, { "user_email", "" }, { "page", "3" }, { "pack_id", "4" }, { "owned_only", "1" } } },
        { "presets signed in", [&] (API_Adaptor& c) { c.searchPresets (everything); }, true, "presets/get_presets/", { { "product_name", "" }, { "user_email", secretEmail }, { "page", "1" }, { "search", "drums" } } },
        { "preset packs", [&] (API_Adaptor& c) { c.searchPresetPacks (presets); }, false, "presets/search_packs/", { { "search", "" }, { "product_name", "Gain" }, { "page", "3" } } },
        { "preset packs signed in", [&] (API_Adaptor& c) { c.searchPresetPacks (everything); }, true, "presets/search_packs/", { { "search", "drums" }, { "product_name", "" }, { "page", "1" }, { "email", secretEmail } } },
        { "clips of a pack", [&] (API_Adaptor& c) { c.searchClips (packClips); }, false, "audioclip/search_audio/", { { "pack", "12" }, { "search", "" }, { "searchPlatform", platform }, { "page", "2" } } },
        { "one pack's clips signed in", [&] (API_Adaptor& c) { c.searchPackClips (5, 1); }, true, "audioclip/search_audio/", { { "pack", "5" }, { "search", "" }, { "searchPlatform", platform }, { "page", "1" }, { "email", secretEmail } } },
        { "one pack's presets", [&] (API_Adaptor& c) { c.searchPackPresets (7); }, false, "presets/get_presets/", { { "pack_id", "7" }, { "search", "" }, { "page", "1" } } },
        { "one pack's presets signed in", [&] (API_Adaptor& c) { c.searchPackPresets (7); }, true, "presets/get_presets/", { { "pack_id", "7" }, { "search", "" }, { "page", "1" }, { "user_email", secretEmail } } },
    };

    for (const auto& c : cases)
    {
        // The rows share one account, so a signed-out row has to undo the sign-in of a row before
        // it. "packs, artist by name, no pages" follows a signed-in row and would otherwise run
        // with that account's email.
        if (c.signedIn)
            signIn();
        else
        {
            account.removeProperty ("email", nullptr);
            account.removeProperty ("id", nullptr);
        }

        // Several rows use the same path and the service keeps what earlier rows sent. The third
        // row, for example, starts with one clip search already recorded, so only growth over this
        // count tells that its own request came.
        const auto before = service.getRequestsTo (c.path).size();
        API_Adaptor client;
        c.search (client);
        // Waiting for idle as well lets a second request queued by mistake go out before the count
        // below, and leaves nothing pending when the client is destroyed.
        ASSERT_TRUE (pumpUntil ([&] { return service.getRequestsTo (c.path).size() > before && isIdle (client); })) << c.what;

        const auto received = service.getRequestsTo (c.path).getLast();
        EXPECT_EQ (received.method, "POST") << c.what;
        EXPECT_EQ (describe (fieldsOf (received)), describe (c.expected)) << c.what;
        EXPECT_EQ (service.getRequestsTo (c.path).size(), before + 1) << c.what;
    }
}

TEST_F (StoreSearch, RunSearchDispatchesByKindAndPagesThroughTheCurrentQuery)
{
    API_Adaptor client;

    // an unknown kind is kept as the current query and sends nothing
    SearchQuery unknown;
    unknown.searchType = 4;
    unknown.searchText = "kept";
    client.runSearch (unknown);
    EXPECT_EQ (client.currentQuery.searchText, "kept");
    EXPECT_EQ (client.currentQuery.searchType, 4);
    // Checked without pumping any messages, so a search that had just been queued would still show
    // as pending here.
    EXPECT_TRUE (isIdle (client));

    // page 1 of 3 asks for page 2 of the same kind
    SearchQuery packs;
    packs.searchType = 1;
    packs.page = 1;
    packs.pageCount = 3;
    packs.searchText = "funk";
    // The query is assigned directly, not run, so page 1 is never requested and the pack path
    // receives just the one request that onlyRequestTo allows.
    client.currentQuery = packs;
    client.requestNextPage();
    EXPECT_EQ (client.currentQuery.page, 2);
    const auto sent = onlyRequestTo ("pack/search/");
    EXPECT_EQ (describe (sent), describe ({ { "search", "funk" }, { "searchPlatform", "QM Rivetta" }, { "page", "2" } }));
    // The loop below takes an idle client as proof that nothing was sent, so this request has to
    // be finished first.
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client); }));

    // at the last page, or with no pages, nothing changes and nothing goes out
    for (const auto [page, pageCount] : { std::pair<int, int> { 3, 3 }, { 1, 0 } })
    {
        client.currentQuery.page = page;
        client.currentQuery.pageCount = pageCount;
        client.requestNextPage();
        EXPECT_EQ (client.currentQuery.page, page);
        EXPECT_TRUE (isIdle (client)) << page << " of " << pageCount;
    }

    // a clip query naming a pack is that pack's clip search, which resets the current query to it
    SearchQuery clips;
    clips.packId = 12;
    clips.page = 2;
    clips.pageCount = 5;
    clips.searchText = "drums";
    clips.genre = "Funk";
    // The query's own page still goes out: the request asks for page 2 although the current query
    // is left at page 0 of 1.
    client.runSearch (clips);
    EXPECT_EQ (client.currentQuery.page, 0);
    EXPECT_EQ (client.currentQuery.pageCount, 1);
    EXPECT_EQ (client.currentQuery.searchType, 0);
    EXPECT_EQ (client.currentQuery.packId, 12);
    EXPECT_EQ (client.currentQuery.searchText, "");
    EXPECT_EQ (client.currentQuery.genre, "Funk"); // the other fields keep their values
    const auto packClips = onlyRequestTo ("audioclip/search_audio/");
    EXPECT_EQ (describe (packClips),
               describe ({ { "pack", "12" }, { "search", "" }, { "searchPlatform", "QM Rivetta" }, { "page", "2" } }));

    // the next page after it asks for page 1 of that pack again
    client.requestNextPage();
    // Page 0 is below the page count of 1, so the step goes to page 1 and the kept packId 12 makes
    // it that pack's search again. The path now holds two requests, so onlyRequestTo no longer
    // fits.
    ASSERT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("audioclip/search_audio/").size() == 2 && isIdle (client); }));
    EXPECT_EQ (service.getRequestsTo ("audioclip/search_audio/").getLast().field ("page"), "1");

    // one pack's presets: page "1" is sent although the current query's page becomes 0
    client.currentQuery.productName = "Gain";
    client.searchPackPresets (7);
    EXPECT_EQ (client.currentQuery.page, 0);
    EXPECT_EQ (client.currentQuery.searchType, 2);
    EXPECT_EQ (client.currentQuery.packId, 7);
    // The product name set just before is not among the expected fields: this search sends the
    // pack, an empty text and the page.
    const auto packPresets = onlyRequestTo ("presets/get_presets/");
    EXPECT_EQ (describe (packPresets), describe ({ { "pack_id", "7" }, { "search", "" }, { "page", "1" } }));
}

TEST_F (StoreSearch, TwoIdenticalSearchesWhileTheFirstWaitsQueueOne)
{
    API_Adaptor client;

    // the worker is held by another request, so the searches wait in the queue
    service.setFault ("presets/search_packs/", StandInService::Fault::stall);
    client.searchPresetPacks ({});
    // The worker must really be busy before the searches are made. Otherwise the first could leave
    // the queue before its twin is added, and the twin would have nothing waiting to match.
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));

    SearchQuery q;
    q.searchText = "bass";
    client.searchClips (q);
    client.searchClips (q);
    // Another text makes another request, so this one is queued behind "bass" and not merged with
    // it.
    q.searchText = "keys";
    client.searchClips (q);

    service.setFault ("presets/search_packs/", StandInService::Fault::none);
    service.release();
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client) && service.getRequestsTo ("audioclip/search_audio/").size() >= 2; }));
    // The wait above ends at two requests. This extra time lets a third, wrongly queued one arrive
    // before the count is checked.
    pumpMessages (200);

    const auto received = service.getRequestsTo ("audioclip/search_audio/");
    ASSERT_EQ (received.size(), 2);
    EXPECT_EQ (received[0].field ("search"), "bass");
    EXPECT_EQ (received[1].field ("search"), "keys");
}

TEST_F (StoreSearch, APackSearchNeverWaitsForTheOneInFlightWhoseReplyIsDropped)
{
    API_Adaptor client;

    // every reply the client announces, by the search it answers
    struct Seen : juce::ChangeListener
    {
        explicit Seen (API_Adaptor& c) : client (c) { client.addChangeListener (this); }
        ~Seen() override { client.removeChangeListener (this); }
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            // Change messages can be merged, so one callback may stand for several replies and the
            // whole list is read each time. A reply without a "search" parameter gives index -1,
            // for which StringArray returns an empty string.
            for (const auto& reply : client.getRepliesCopy())
                searches.addIfNotAlreadyThere (reply.request.getParameterValues()[reply.request.getParameterNames().indexOf ("search")]);
        }
        API_Adaptor& client;
        juce::StringArray searches;
    } seen (client);

    // The collected texts last through all rounds, so each round uses its own, such as "first0"
    // and "second0". A reply from an earlier round then can't satisfy the wait.
    for (int round = 0; round < 3; ++round)
    {
        service.setFault ("pack/search/", StandInService::Fault::stall);
        SearchQuery first;
        first.searchText = "first" + juce::String (round);
        client.searchPacks (first);
        ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));
        // Cleared before the second search so that it is answered at once. The first request stays
        // held until release().
        service.setFault ("pack/search/", StandInService::Fault::none);

        SearchQuery second;
        second.searchText = "second" + juce::String (round);
        // Times the call alone: one that waited for the stalled request would exceed the limit.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        client.searchPacks (second);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, returnsAtOnceMs);

        // The first request is still held here, so the second reply can't have depended on it
        // finishing.
        ASSERT_TRUE (pumpUntil ([&] { return seen.searches.contains (second.searchText) && isIdle (client); }));

        // the stalled request goes on now, but nobody listens for it any more
        service.release();
        pumpMessages (300);
        EXPECT_FALSE (seen.searches.contains (first.searchText));
        // The stored reply for this path must still be the second one after the late answer. Index
        // 0 is the search text because a pack search sends that field first.
        EXPECT_EQ (client.getReplyFor (API_Adaptor::makeRequestUrl ("pack/search/")).request.getParameterValues()[0], second.searchText);
    }
}
