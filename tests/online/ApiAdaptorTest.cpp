/*
 * Drives the web service client through a recording transport that keeps the requests it is given
 * and answers with set replies, and checks how JSON text becomes a ValueTree. The transport, the
 * endpoint and the account tree are process-wide, so a test sets them before it sends and the
 * fixture's TearDown clears them again. A synchronous request returns its reply and also stores it
 * in the client, while a queued one is sent by a worker thread and has to be awaited with
 * pumpUntil. Tests about stored replies skip the transport and hand a body straight to
 * injectReply, some of them with an injected clock.
 */
#include "online/API_Adaptor.h"
#include "online/JsonToTree.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"
#include "app/AppConstants.h"
#include "platform/Clock.h"
#include "support/TempDataRoot.h"

using rivetta::test::DataRootTest;

namespace
{
// Searches depth first. Both the property name and the node type are checked, because a JSON
// member holding an object or array becomes a child node named after the member instead of a
// property.
bool holdsPassword (const juce::ValueTree& t)
{
    if (t.hasProperty ("password") || t.hasType ("password"))
        return true;
    for (const auto& c : t)
        if (holdsPassword (c))
            return true;
    return false;
}
} // namespace

class ApiAdaptor : public DataRootTest
{
protected:
    // Tests that need a transport of their own simply set another one over this, since TearDown
    // clears whichever is current.
    void SetUp() override { ServiceTransport::setCurrent (transport); }
    void TearDown() override
    {
        // These three are static state that outlives the fixture, so a leftover endpoint or
        // account would change what the next test sends.
        ServiceTransport::setCurrent (nullptr);
        ServiceSettings::reset();
        API_Adaptor::setAccountTree ({});
    }

    // GoogleTest builds a new fixture object for each test, so the request count starts at zero
    // every time.
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
};

TEST_F (ApiAdaptor, WithoutAnHttpsEndpointNothingIsSent)
{
    // Four ways to lack a usable endpoint: nothing at all, plain http, another scheme, and https
    // without a host.
    for (const char* endpoint : { "", "http://service.example.org/", "ftp://x/", "https://" })
    {
        ServiceSettings::setWebServiceEndpoint (endpoint);
        API_Adaptor client;
        EXPECT_TRUE (API_Adaptor::makeRequestUrl ("presets/get_preset/").isEmpty()) << endpoint;

        const auto reply = client.requestPresetByName ("Rivetta", "Warm", true);
        EXPECT_TRUE (reply.isEmpty());
        // This hands over a ready-made address and so bypasses makeRequestUrl; the refusal has to
        // come from postRequest itself.
        EXPECT_TRUE (client.postRequest (juce::URL ("http://service.example.org/x/"), true).isEmpty());
        EXPECT_FALSE (client.getUserInfoByEmail ("a@example.org").isValid());
        client.requestAudioInfo (3, false, false);
        EXPECT_FALSE (client.isDownloading ({}));
        EXPECT_EQ (client.getNumReplies(), 0);
        // The transport is shared by the four rounds, so a request that slipped out in an earlier
        // one would still be counted here.
        EXPECT_EQ (transport->getNumRequests(), 0) << endpoint;
    }
}

TEST_F (ApiAdaptor, HttpsEndpointCarriesRequestsAndStoresReplies)
{
    ServiceSettings::setWebServiceEndpoint ("https://service.example.org/api");
    // The nested "preset" object is there to show up as a child node of the reply's tree, next to
    // the plain "status" property.
    transport->setReply ("presets/get_preset/", R"({"status": 1, "preset": {"name": "Warm"}})");

    juce::ValueTree account ("userData");
    account.setProperty ("email", "a@example.org", nullptr);
    account.setProperty ("id", 5, nullptr);
    // The client adds the account's email to the request on its own; the call below passes just
    // the product and preset names.
    API_Adaptor::setAccountTree (account);

    API_Adaptor client;
    int changes = 0;
    // Holds a reference to the local counter. JUCE delivers change messages asynchronously on the
    // message thread, so the count moves only while the message loop is pumped.
    struct Counter : juce::ChangeListener
    {
        explicit Counter (int& c) : count (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter (changes);
    client.addChangeListener (&counter);

    const auto reply = client.requestPresetByName ("Rivetta", "Warm", true);
    ASSERT_EQ (transport->getNumRequests(), 1);
    const auto sent = transport->getRequests()[0];
    // The endpoint was set without a trailing slash, yet exactly one slash must separate it from
    // the request path. Passing false leaves the parameters out of the text.
    EXPECT_EQ (sent.url.toString (false), "https://service.example.org/api/presets/get_preset/");
    EXPECT_EQ (sent.kind, "post");
    // The list is compared in order, which is what makes index 2 below the user_email value.
    EXPECT_EQ (sent.url.getParameterNames(), juce::StringArray ({ "preset_name", "product_name", "user_email" }));
    EXPECT_EQ (sent.url.getParameterValues()[2], "a@example.org");

    EXPECT_EQ ((int) reply.response.getProperty ("status"), 1);
    EXPECT_EQ (reply.response.getChildWithName ("preset").getProperty ("name"), juce::var ("Warm"));
    // The synchronous reply was returned to the caller and is kept in the client as well.
    EXPECT_EQ (client.getNumReplies(), 1);
    EXPECT_TRUE (rivetta::test::pumpUntil ([&] { return changes > 0; }));

    // Posts never go anywhere but the endpoint, even to another https address.
    EXPECT_TRUE (client.postRequest (juce::URL ("https://elsewhere.example.org/api/x/"), true).isEmpty());
    EXPECT_EQ (transport->getNumRequests(), 1);

    // A newer reply to the same address replaces the older one.
    client.requestPresetByName ("Rivetta", "Cold", true);
    // "Warm" and "Cold" differ in a parameter and not in the address, so the second reply takes
    // the first one's place and the count stays at 1.
    EXPECT_EQ (client.getNumReplies(), 1);
    client.removeReply (client.getLatestReply());
    EXPECT_EQ (client.getNumReplies(), 0);
    // The counter is declared after the client and so destroyed before it; without this call the
    // client would be left with a dangling listener.
    client.removeChangeListener (&counter);
}

TEST_F (ApiAdaptor, QueuedRequestsAreWorkedOffTheCallingThread)
{
    ServiceSettings::setWebServiceEndpoint ("https://service.example.org/");
    transport->setReply ("audioclip/get_audio_info/", R"({"id": 3})");
    API_Adaptor client;
    // The same question is asked twice on purpose. Both replies share one address, so the store
    // settles at a single reply however many requests went out.
    client.requestAudioInfo (3, false, true);
    client.requestAudioInfo (3, false, true);
    client.requestAudioInfo (-1, false, true); // a negative id sends nothing
    EXPECT_TRUE (rivetta::test::pumpUntil ([&] { return client.getNumReplies() == 1; }));
    // The wait ends as soon as one reply is stored, when the second request may or may not have
    // been sent. One and two are therefore both right, and three would mean that the negative id
    // went out.
    EXPECT_GE (transport->getNumRequests(), 1);
    EXPECT_LE (transport->getNumRequests(), 2);
    EXPECT_EQ (transport->getRequests()[0].url.getParameterNames(), juce::StringArray ({ "id", "owned" }));
}

TEST_F (ApiAdaptor, RecordingTransportNotesTheSenderAndHoldsRequestsUntilReleased)
{
    ServiceSettings::setWebServiceEndpoint ("https://service.example.org/");
    // A request to this path now blocks inside the transport, which pins the worker there and
    // makes the queue behind it observable.
    transport->holdRequestsTo ("presets/get_preset/");

    API_Adaptor client;
    client.requestPresetByName ("Rivetta", "Warm", false);
    client.requestAudioInfo (3, false, true);
    ASSERT_TRUE (rivetta::test::pumpUntil ([&] { return transport->getNumHeld() == 1; }));
    EXPECT_EQ (transport->getRequestsTo ("audioclip/get_audio_info/").size(), 0); // queued behind the held one

    const auto held = transport->getRequestsTo ("presets/get_preset/");
    ASSERT_EQ (held.size(), 1);
    // Two separate checks: the sender is not the message thread, and it is not the thread running
    // this test either.
    EXPECT_FALSE (held[0].fromMessageThread);
    EXPECT_NE (held[0].callingThread, juce::Thread::getCurrentThreadId());

    // Lets the held request finish, after which the worker takes the queued audio info request.
    // The hold has to be over before the synchronous call below, which would otherwise block the
    // test's own thread on the same path.
    transport->release();
    EXPECT_TRUE (rivetta::test::pumpUntil ([&] { return transport->getRequestsTo ("audioclip/get_audio_info/").size() == 1; }));
    EXPECT_EQ (transport->getNumHeld(), 0);

    // a synchronous request is sent from the calling thread
    client.requestPresetByName ("Rivetta", "Cold", true);
    const auto sync = transport->getRequestsTo ("presets/get_preset/");
    ASSERT_EQ (sync.size(), 2);
    // Index 0 is the request that had been held, index 1 the synchronous one.
    EXPECT_TRUE (sync[1].fromMessageThread);
}

TEST_F (ApiAdaptor, PasswordsNeverStayInStoredReplies)
{
    API_Adaptor client;
    // Passwords sit at three depths: at the top, inside an object, and inside an object within an
    // array. A clean-up that handled just the top level would fail here.
    client.injectReply (juce::URL ("https://service.example.org/customer/login/"),
                        R"({"email": "a@example.org", "password": "typed",
                            "userData": {"password": "typed", "inner": [{"password": "x", "id": 1}]}})");
    ASSERT_EQ (client.getNumReplies(), 1);
    const auto reply = client.getLatestReply();
    EXPECT_FALSE (holdsPassword (reply.response));
    // The raw text is stored beside the tree, so the password has to go from both.
    EXPECT_FALSE (reply.text.contains ("typed"));
    // The surrounding fields must survive: dropping the whole reply or the whole userData node
    // would not pass.
    EXPECT_EQ (reply.response.getProperty ("email"), juce::var ("a@example.org"));
    EXPECT_TRUE (reply.response.getChildWithName ("userData").isValid());
}

TEST_F (ApiAdaptor, LogTextHidesAccountFields)
{
    // The hidden values occur nowhere else in this address, so finding one in the text can only
    // mean that its parameter was written out.
    const auto url = juce::URL ("https://service.example.org/x/")
                         .withParameter ("user_email", "a@example.org")
                         .withParameter ("email", "a@example.org")
                         .withParameter ("user_id", "77")
                         .withParameter ("password", "typed")
                         .withParameter ("preset_name", "Warm");
    const auto text = API_Adaptor::describeForLog (url);
    EXPECT_FALSE (text.contains ("a@example.org"));
    EXPECT_FALSE (text.contains ("77"));
    EXPECT_FALSE (text.contains ("typed"));
    EXPECT_TRUE (text.contains ("preset_name=Warm"));
}

TEST_F (ApiAdaptor, OldRepliesArePurged)
{
    // With the clock at 100000 for the first reply and 105001 for the second, the purge sees ages
    // of 5001 and 0 and drops just the first.
    Clock::setInjectedTime (100000);
    API_Adaptor client;
    client.injectReply (juce::URL ("https://service.example.org/a/"), "{}");
    Clock::advance (5001);
    client.injectReply (juce::URL ("https://service.example.org/b/"), "{}");
    client.purgeOldReplies();
    ASSERT_EQ (client.getNumReplies(), 1);
    EXPECT_EQ (client.getLatestReply().getAddress(), "https://service.example.org/b/");
}

TEST_F (ApiAdaptor, LocalPathsStayInsideTheirFolders)
{
    ServiceSettings::setWebServiceEndpoint ("https://service.example.org/");
    const auto preset = juce::URL ("https://service.example.org/presets/download_preset/")
                            .withParameter ("preset_name", "Warm")
                            .withParameter ("product_name", "Reverb");
    // The product name becomes the folder and the preset name the file, with ".fx" added.
    EXPECT_EQ (juce::File (API_Adaptor::localPathForUrl (preset)),
               userPresetsFolder().getChildFile ("Reverb/Warm.fx"));

    // Joined as they stand, ".." and "../../../../x" would climb five levels above the presets
    // folder. Either outcome is accepted, no path at all or one still inside the folder.
    const auto sneaky = juce::URL ("https://service.example.org/presets/download_preset/")
                            .withParameter ("preset_name", "../../../../x")
                            .withParameter ("product_name", "..");
    const auto path = API_Adaptor::localPathForUrl (sneaky);
    EXPECT_TRUE (path.isEmpty() || juce::File (path).isAChildOf (userPresetsFolder())) << path;

    // One folder down and two up would end above the downloads folder.
    const auto climbing = API_Adaptor::localPathForUrl (juce::URL ("https://cdn.example.org/devev-ivodez/../../x"));
    EXPECT_TRUE (climbing.isEmpty() || juce::File (climbing).isAChildOf (downloadsFolder())) << climbing;
    EXPECT_EQ (API_Adaptor::localPathForUrl (juce::URL()), "");
    // The host differs from the endpoint's, and the link still maps into the downloads folder.
    EXPECT_TRUE (juce::File (API_Adaptor::localPathForUrl (juce::URL ("https://cdn.example.org/devev-ivodez/clips/a_p.mp3")))
                     .isAChildOf (downloadsFolder()));
}

TEST (JsonToTree, ConversionRules)
{
    juce::ValueTree t ("response");
    ASSERT_TRUE (JsonToTree::parse (R"({"a": 1, "b": 2, "list": [1, true, null, "a"], "o": {}})", t));
    EXPECT_EQ (t.getPropertyName (0).toString(), "b"); // members are walked last to first
    EXPECT_EQ (t.getPropertyName (1).toString(), "a");
    // An array becomes a child node whose elements are properties named by their index, "0" to "3"
    // here. The value true compares equal to "1", and null turns into an empty string.
    const auto list = t.getChildWithName ("list");
    EXPECT_EQ (list.getProperty ("0"), juce::var ("1"));
    EXPECT_EQ (list.getProperty ("1"), juce::var ("1"));
    EXPECT_EQ (list.getProperty ("2"), juce::var (""));
    EXPECT_EQ (list.getProperty ("3"), juce::var ("a"));
    // An empty object still leaves a child node, so a reader can tell it from a member that is
    // absent.
    EXPECT_TRUE (t.getChildWithName ("o").isValid());

    juce::ValueTree untouched ("response");
    EXPECT_FALSE (JsonToTree::parse ("<html>error</html>", untouched));
    // Neither count can be negative, so a sum of 0 means that the failed parse added neither
    // properties nor children.
    EXPECT_EQ (untouched.getNumProperties() + untouched.getNumChildren(), 0);
    // Empty text counts as success, unlike text that is not JSON.
    EXPECT_TRUE (JsonToTree::parse ("", untouched));
}

TEST_F (ApiAdaptor, ClipDownloadsComeOnlyFromTheStoresHttpsHosts)
{
    ServiceSettings::setWebServiceEndpoint ("https://service.example.org/api/");

    // The second link has the right host with the wrong scheme, the third the right scheme with
    // another host. Both must match before a download starts.
    for (const auto& [link, expected] : { std::pair<const char*, bool> { "https://service.example.org/media/loop.wav", true },
                                          { "http://service.example.org/media/loop.wav", false },
                                          { "https://elsewhere.example.net/loop.wav", false } })
    {
        transport->setReply ("audioclip/get_audio_info/",
                             juce::String (R"({"download_link": ")") + link + R"("})");
        API_Adaptor client;
        // The transport keeps counting across the three rounds, so each is judged by the
        // difference from this number.
        const int before = transport->getNumRequests();
        client.downloadAudioClip (7, {}, false);
        // the look-up goes out on the worker, which then queues the download it names
        rivetta::test::pumpUntil ([&] { return transport->getNumRequests() > before && ! client.hasPendingRequests(); }, 3000);
        // A second wait is needed because the download is queued by the look-up's reply; counting
        // after the look-up alone could miss it.
        rivetta::test::pumpUntil ([&] { return ! client.isDownloading ({}); }, 3000);
        // the record request, plus the download when the address is the store's
        EXPECT_EQ (transport->getNumRequests() - before, expected ? 2 : 1) << link;
    }
}

TEST_F (ApiAdaptor, RepliesLiveFiveSecondsAlsoAcrossTheCounterWrap)
{
    const juce::URL address ("https://service.example.org/a/");

    // The second start is 4294966296, so adding 5000 passes 2^32 and a 32-bit millisecond counter
    // would read 4000. The age must still come out as 5000, which is kept, and then as 5001, which
    // is purged.
    for (const juce::int64 t : { (juce::int64) 100000, (juce::int64) 4294967296LL - 1000 })
    {
        API_Adaptor client;
        Clock::setInjectedTime (t);
        client.injectReply (address, "{}");
        Clock::setInjectedTime (t + 5000);
        client.purgeOldReplies();
        EXPECT_EQ (client.getNumReplies(), 1) << t;
        Clock::setInjectedTime (t + 5001);
        client.purgeOldReplies();
        EXPECT_EQ (client.getNumReplies(), 0) << t;
    }
}

TEST_F (ApiAdaptor, RepliesAreFoundByAddressAndRemovedByAddressWithQuery)
{
    API_Adaptor client;
    client.injectReply (juce::URL ("https://service.example.org/a/"), "file:///etc/hostname");
    EXPECT_EQ (client.getNumReplies(), 0) << "a body beginning \"file\" is never stored";

    const auto asked = juce::URL ("https://service.example.org/a/").withParameter ("id", "1");
    client.injectReply (asked, R"({"id": 1})");
    // An injected reply counts as a successful HTTP answer.
    EXPECT_EQ (client.getLatestReply().httpStatus, 200);

    const auto other = juce::URL ("https://service.example.org/a/").withParameter ("id", "2");
    // Looking up ignores the query: asking with id=2 finds the reply to id=1.
    EXPECT_EQ ((int) client.getReplyFor (other).response.getProperty ("id"), 1);
    EXPECT_TRUE (client.getReplyFor (juce::URL ("https://service.example.org/b/")).isEmpty());

    // Removing compares the query too. This reply carries id=2 and so removes nothing, whereas the
    // one found by getReplyFor carries its own request with id=1 and matches.
    ApiReply differing;
    differing.request = other;
    client.removeReply (differing);
    EXPECT_EQ (client.getNumReplies(), 1);
    client.removeReply (client.getReplyFor (other));
    EXPECT_EQ (client.getNumReplies(), 0);
}

TEST_F (ApiAdaptor, QueuedRequestsGoOutOnTheApiConnectionThreadWhichThenEnds)
{
    struct NamingTransport : RecordingTransport
    {
        Reply post (const Request& request) override
        {
            // The name is noted before the base class records the request. The test reads it after
            // seeing two requests, so the order ensures it is already set. getCurrentThread gives
            // null on a thread that juce::Thread did not start.
            if (auto* t = juce::Thread::getCurrentThread())
                threadName = t->getThreadName();
            return RecordingTransport::post (request);
        }
        juce::String threadName;
    };

    auto naming = std::make_shared<NamingTransport>();
    ServiceTransport::setCurrent (naming);
    ServiceSettings::setWebServiceEndpoint ("https://service.example.org/");

    API_Adaptor client;
    client.requestAudioInfo (3, false, false);
    client.requestAudioInfo (4, false, false);
    ASSERT_TRUE (rivetta::test::pumpUntil ([&] { return naming->getNumRequests() == 2 && ! client.hasPendingRequests(); }));
    EXPECT_EQ (naming->threadName, "API connection");
    // With the queue empty, both the worker thread and the client's timer have to stop by
    // themselves.
    EXPECT_TRUE (rivetta::test::pumpUntil ([&] { return ! client.isThreadRunning() && ! client.isTimerRunning(); }));
}

TEST_F (ApiAdaptor, ARedirectNeverTakesTheAccountFieldsOffTheServicesOrigin)
{
    // answers every request with a redirect to the given place
    struct Redirecting : RecordingTransport
    {
        Reply post (const Request& request) override
        {
            // Called for its record of the request; its reply is dropped in favour of the
            // redirect.
            RecordingTransport::post (request);
            return { 302, [this] {
                        juce::StringPairArray h;
                        h.set ("location", location);
                        return h;
                    }(),
                     {} };
        }
        juce::String location;
    };

    auto redirecting = std::make_shared<Redirecting>();
    ServiceTransport::setCurrent (redirecting);
    ServiceSettings::setWebServiceEndpoint ("https://service.example.org/api/");
    juce::ValueTree account ("userData");
    account.setProperty ("email", "a@example.org", nullptr).setProperty ("id", 5, nullptr);
    API_Adaptor::setAccountTree (account);

    // Each place leaves the origin in its own way: another scheme, another port, another host, a
    // host disguised by user info before the "@", and an address without a scheme that names
    // another host.
    for (const char* location : { "http://service.example.org/api/presets/get_preset/", "https://service.example.org:8443/x/",
                                  "https://elsewhere.example.org/x/", "https://service.example.org@elsewhere.example.org/x/",
                                  "//elsewhere.example.org/x/" })
    {
        redirecting->location = location;
        API_Adaptor client;
        const int before = redirecting->getNumRequests();
        const auto reply = client.requestPresetByName ("Reverb", "Warm", true);
        // One request means that the redirect was not followed, and the caller gets the 302 itself
        // as its reply.
        EXPECT_EQ (redirecting->getNumRequests() - before, 1) << location;
        EXPECT_EQ (reply.httpStatus, 302) << location;
    }

    // on the same origin the fields go along, five times at most
    redirecting->location = "/api/again/";
    API_Adaptor client;
    const int before = redirecting->getNumRequests();
    client.requestPresetByName ("Reverb", "Warm", true);
    const auto sent = redirecting->getRequests();
    // The transport redirects without end, so the limit is what stops the client: the first post
    // and five followed redirects make 6.
    ASSERT_EQ (sent.size() - before, 6);
    EXPECT_EQ (sent.getLast().url.toString (false), "https://service.example.org/api/again/");
    EXPECT_EQ (sent.getLast().url.getParameterValues()[2], "a@example.org");
}
