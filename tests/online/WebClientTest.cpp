// The web client against a real HTTP stand-in service on 127.0.0.1.
#include "online/API_Adaptor.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"
#include "platform/Clock.h"
#include "support/ChangeCounter.h"
#include "support/StandInService.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
// The tests subtract two readings to get an elapsed time. Both are unsigned 32-bit, so the
// difference stays right even if the counter wraps in between.
juce::uint32 now() { return juce::Time::getMillisecondCounter(); }
} // namespace

class WebClient : public StandInTest
{
protected:
    // All three have to be quiet at once: an empty queue with the worker or the timer still
    // running is not idle. The tests wait on this before they count requests or replies, so that
    // nothing can arrive afterwards.
    static bool isIdle (API_Adaptor& client)
    {
        return ! client.hasPendingRequests() && ! client.isThreadRunning() && ! client.isTimerRunning();
    }
};

TEST_F (WebClient, QueuedRequestsAreSentOnceEachInOrder)
{
    signIn();
    service.setFault ("presets/get_pack/", StandInService::Fault::stall);

    const auto folder = dataRoot.getAppData();
    // Both files are called loop.wav, so title, pack and file name agree and only path and content
    // tell the uploads apart. The contents differ in length on purpose, 8 bytes against 16,
    // because the size is checked below.
    const auto first = folder.getChildFile ("a/loop.wav"), second = folder.getChildFile ("b/loop.wav");
    first.getParentDirectory().createDirectory();
    second.getParentDirectory().createDirectory();
    first.replaceWithText ("RIFF one");
    second.replaceWithText ("RIFF second file");

    API_Adaptor client;
    client.postRequest (request ("presets/get_pack/"), false);
    // Has to be an assertion: unless the worker is known to be held, it could take the first
    // search before the second is posted, and the duplicate would rightly be sent.
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));

    // while the worker is held, the queue takes each distinct request once
    const auto search = request ("pack/search/").withParameter ("search", "kick");
    client.postRequest (search, false);
    client.postRequest (search, false);
    // Same address as the next request but another field value, so neither counts as a duplicate
    // of the other.
    client.postRequest (request ("presets/get_preset/").withParameter ("preset_name", "A"), false);
    client.postRequest (request ("presets/get_preset/").withParameter ("preset_name", "B"), false);
    client.uploadAudioInBackground (first, "Beats");
    client.uploadAudioInBackground (second, "Beats");

    // Frees the worker, which now has the held request and five queued ones to get through, hence
    // the longer limit.
    service.release();
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client); }, 15000));

    // Two equal posts went into the queue and one arrived.
    EXPECT_EQ (service.getRequestsTo ("pack/search/").size(), 1);

    const auto presets = service.getRequestsTo ("presets/get_preset/");
    ASSERT_EQ (presets.size(), 2);
    EXPECT_EQ (presets[0].field ("preset_name"), "A");
    EXPECT_EQ (presets[1].field ("preset_name"), "B");
    EXPECT_EQ (presets[0].method, "POST");

    // only the newer reply to one address stays
    const auto stored = client.getReplyFor (request ("presets/get_preset/"));
    // The lookup above names no preset_name, so it goes by address alone. B was sent after A, so
    // its reply is the one that stays, together with the request it belongs to.
    EXPECT_EQ (stored.request.getParameterValues()[0], "B");
    EXPECT_EQ (stored.response.getChildWithName ("preset").getProperty ("name"), juce::var ("Warm"));
    // Counts over the whole store, which shows that A's reply is gone and not merely passed over
    // by the lookup.
    int presetReplies = 0;
    for (const auto& r : client.getRepliesCopy())
        presetReplies += r.getAddress().endsWith ("presets/get_preset/") ? 1 : 0;
    EXPECT_EQ (presetReplies, 1);

    // equal fields with different files are two uploads; the parts keep their order
    const auto uploads = service.getRequestsTo ("audioclip/upload_audio/");
    ASSERT_EQ (uploads.size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        juce::StringArray names;
        for (const auto& part : uploads[i].parts)
            names.add (part.name);
        // The indices used below rest on this order: 1 is the title, 3 is the file.
        EXPECT_EQ (names.joinIntoString (","), "user_id,title,pack,audio_file");
        EXPECT_EQ (uploads[i].parts[3].fileName, "loop.wav");
        EXPECT_EQ (uploads[i].parts[3].contentType, "audio/wav");
        // The title is the file's name without its extension.
        EXPECT_EQ (uploads[i].parts[1].value, "loop");
    }
    // Sizes of 8 and then 16 bytes show that each upload carried its own file and that they went
    // out in the order posted.
    EXPECT_EQ (uploads[0].parts[3].size, first.getSize());
    EXPECT_EQ (uploads[1].parts[3].size, second.getSize());

    // the same request once the first was taken is sent again
    client.postRequest (search, false);
    // Duplicates are dropped only while an equal request is still waiting, so this one brings the
    // total to two.
    EXPECT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("pack/search/").size() == 2; }));
    EXPECT_TRUE (pumpUntil ([&] { return isIdle (client); }));
}

// All posts here are synchronous, so each reply can be checked straight from the return value. The
// first two look at what is filtered out of a readable body, the table at bodies that are
// unreadable or broken off.
TEST_F (WebClient, ErrorStatusesKeepOnlyTheRefusalAndPasswordsNeverStay)
{
    // Three properties go out and two may come back: both spellings of the error message are kept
    // from an error status, while balance is dropped.
    service.setReply ("presets/purchase/", 500, R"({"balance": 5, "error_message": "No", "errorMessage": "Nein"})");
    // One password sits at the top level and one inside user, since removing it from the outermost
    // object alone would leave the nested one.
    service.setReply ("registration/get_user_info/", 200, R"({"user": {"password": "x", "name": "n"}, "password": "y"})");
    service.setFault ("presets/get_pack/", StandInService::Fault::htmlError);
    service.setFault ("refused/", StandInService::Fault::jsonError);
    service.setFault ("presets/list_packs/", StandInService::Fault::malformedJson);
    service.setFault ("audioclip/search_audio/", StandInService::Fault::deepNesting);
    service.setFault ("presets/get_presets/", StandInService::Fault::truncated);

    API_Adaptor client;

    const auto refused = client.postRequest (withAccountFields (request ("presets/purchase/")), true);
    EXPECT_EQ (refused.httpStatus, 500);
    EXPECT_EQ (refused.response.getNumProperties(), 2);
    EXPECT_EQ (refused.response.getProperty ("error_message"), juce::var ("No"));
    EXPECT_EQ (refused.response.getProperty ("errorMessage"), juce::var ("Nein"));
    EXPECT_FALSE (refused.response.hasProperty ("balance"));

    const auto user = client.postRequest (request ("registration/get_user_info/"), true);
    EXPECT_EQ (user.httpStatus, 200);
    EXPECT_FALSE (user.response.hasProperty ("password"));
    EXPECT_FALSE (user.response.getChildWithName ("user").hasProperty ("password"));
    EXPECT_EQ (user.response.getChildWithName ("user").getProperty ("name"), juce::var ("n"));
    // The raw text is kept beside the parsed tree, so it has to lose the passwords as well, down
    // to the key.
    EXPECT_FALSE (user.text.contains ("password"));

    struct Case
    {
        const char* path;
        int status;
        int properties;
    };

    // An HTML error page leaves its status and no properties, a JSON error leaves one. Malformed
    // or too deeply nested JSON keeps status 200 with an empty tree. A truncated body counts as a
    // failed transfer, so even the status is 0.
    for (const auto& c : { Case { "presets/get_pack/", 500, 0 }, Case { "refused/", 500, 1 },
                           Case { "presets/list_packs/", 200, 0 }, Case { "audioclip/search_audio/", 200, 0 },
                           Case { "presets/get_presets/", 0, 0 } })
    {
        const auto reply = client.postRequest (withAccountFields (request (c.path)), true);
        EXPECT_EQ (reply.httpStatus, c.status) << c.path;
        EXPECT_EQ (reply.response.getNumProperties(), c.properties) << c.path;
        EXPECT_EQ (reply.response.getNumChildren(), 0) << c.path;
    }
}

// Covers where a redirect may lead and how many are followed. A redirect that is not followed
// comes back as a 302 with an empty tree.
TEST_F (WebClient, RedirectsStayOnTheServiceAndEndAfterFive)
{
    const auto base = service.getAddress();
    service.setReply ("landing/", 200, R"({"landed": 1})");
    service.setFault ("moved/", StandInService::Fault::redirect, base + "landing/");
    service.setFault ("relative/", StandInService::Fault::redirect, "/landing/");
    // This target differs from the service in its host alone and the next one in its scheme alone,
    // so each shows that one difference is enough to stop.
    service.setFault ("away/", StandInService::Fault::redirect, "http://127.0.0.2:" + juce::String (service.getPort()) + "/landing/");
    service.setFault ("https/", StandInService::Fault::redirect, "https://127.0.0.1:" + juce::String (service.getPort()) + "/landing/");

    // hop0 → hop1 → … : five redirects are followed, a sixth is not
    for (int i = 0; i < 6; ++i)
        service.setFault ("hop" + juce::String (i) + "/", StandInService::Fault::redirect, base + "hop" + juce::String (i + 1) + "/");
    service.setReply ("hop6/", 200, R"({"landed": 6})");
    // Not part of the chain yet: hop4 is pointed here at the end of the test to make a chain of
    // exactly five.
    service.setReply ("hop5b/", 200, R"({"landed": 5})");

    API_Adaptor client;

    for (const char* path : { "moved/", "relative/" })
    {
        const auto reply = client.postRequest (withAccountFields (request (path)), true);
        EXPECT_EQ (reply.httpStatus, 200) << path;
        EXPECT_EQ ((int) reply.response.getProperty ("landed"), 1) << path;
        EXPECT_EQ (reply.getAddress(), request (path).toString (false)) << "the reply answers the request it was asked for";
    }

    // One landing for each of the two paths above. The count is also the baseline for the refused
    // redirects, after which it must still be 2.
    const auto landings = service.getRequestsTo ("landing/");
    ASSERT_EQ (landings.size(), 2);
    EXPECT_EQ (landings[0].field ("email"), secretEmail) << "the fields go along on the service's own host";

    for (const char* path : { "away/", "https/" })
    {
        const auto reply = client.postRequest (withAccountFields (request (path)), true);
        EXPECT_EQ (reply.httpStatus, 302) << path;
        EXPECT_EQ (reply.response.getNumProperties() + reply.response.getNumChildren(), 0) << path;
    }
    // Still the two from before, so neither refused redirect was followed.
    EXPECT_EQ (service.getRequestsTo ("landing/").size(), 2);

    const auto tooMany = client.postRequest (request ("hop0/"), true);
    // Five redirects lead from hop0 to hop5. The 302 that hop5 answers would be the sixth, so it
    // is returned as it is: hop5 is asked once and hop6 not at all.
    EXPECT_EQ (tooMany.httpStatus, 302);
    EXPECT_FALSE (tooMany.response.hasProperty ("landed"));
    EXPECT_EQ (service.getRequestsTo ("hop5/").size(), 1);
    EXPECT_EQ (service.getRequestsTo ("hop6/").size(), 0);

    // Now hop0, hop1, hop2, hop3 and hop4 redirect and hop5b answers, which is exactly the five
    // allowed.
    service.setFault ("hop4/", StandInService::Fault::redirect, base + "hop5b/");
    const auto five = client.postRequest (request ("hop0/"), true);
    EXPECT_EQ ((int) five.response.getProperty ("landed"), 5);
}

// Goes from endpoints that are refused before anything is sent to an https one that is tried and
// fails in the handshake. The two differ in the store: a refused request leaves no reply there, a
// failed one leaves an empty reply.
TEST_F (WebClient, OnlyAnHttpsEndpointOrTheTestLoopbackIsEverSent)
{
    const auto port = juce::String (service.getPort());

    for (const auto& endpoint : { juce::String ("http://example.org/"), juce::String ("ftp://x/"), juce::String(),
                                  "http://localhost:" + port + "/", "http://127.0.0.2:" + port + "/",
                                  "http://127.0.0.1@example.org:" + port + "/" })
    {
        ServiceSettings::setWebServiceEndpoint (endpoint);
        API_Adaptor client;
        EXPECT_TRUE (client.requestPresetByName ("Reverb", "Warm", true).isEmpty()) << endpoint;
        EXPECT_EQ (client.getNumReplies(), 0) << endpoint;
    }

    ServiceSettings::setWebServiceEndpoint (service.getAddress());
    ServiceSettings::setLoopbackHttpAllowedForTests (false);
    {
        API_Adaptor client;
        EXPECT_TRUE (client.requestPresetByName ("Reverb", "Warm", true).isEmpty());
    }
    // Covers the whole test so far, as several of the endpoints above carried this service's port.
    EXPECT_EQ (service.getNumRequests(), 0);

    // https to a certificate nobody vouches for: the checks stay on and nothing reaches the server
    StandInService untrusted (true);
    // An https endpoint passes the address check, so this request is really attempted and ends at
    // the certificate.
    ServiceSettings::setWebServiceEndpoint (untrusted.getAddress());
    API_Adaptor client;
    const auto reply = client.postRequest (withAccountFields (request ("presets/get_preset/")), true);
    EXPECT_EQ (reply.httpStatus, 0);
    EXPECT_EQ (reply.response.getNumProperties() + reply.response.getNumChildren(), 0);
    // The attempt was made, so its empty reply is stored, unlike those of the refused endpoints
    // above.
    EXPECT_EQ (client.getNumReplies(), 1);
    EXPECT_EQ (untrusted.getNumRequests(), 0);
}

TEST_F (WebClient, WithoutTheServiceASynchronousPostAnswersAnEmptyReplyAndOneChange)
{
    service.stop();
    API_Adaptor client;
    ChangeCounter changes (client);

    const auto reply = client.postRequest (withAccountFields (request ("presets/get_preset/")), true);
    EXPECT_EQ (reply.httpStatus, 0);
    EXPECT_EQ (reply.response.getType().toString(), "response");
    EXPECT_EQ (reply.response.getNumProperties() + reply.response.getNumChildren(), 0);
    EXPECT_EQ (client.getNumReplies(), 1);

    // The change reaches the listener through the message loop, so it has to run before the count
    // is read. The 100 ms also leave time for a surplus second change to show up.
    pumpMessages (100);
    EXPECT_EQ (changes.count, 1);
}

TEST_F (WebClient, AStalledServiceEndsARequestAfterItsTimeOut)
{
    ServiceSettings::setTimeoutScaleForTests (0.2); // 5000 ms → 1000 ms
    service.setFault ("presets/get_preset/", StandInService::Fault::stall);

    API_Adaptor client;
    const auto start = now();
    const auto reply = client.requestPresetByName ("Reverb", "Warm", true);
    const auto elapsed = now() - start;

    // The lower bound shows that the time-out ended the request and not an early failure. The
    // upper one leaves 1500 ms for a slow machine.
    EXPECT_GE (elapsed, 1000u);
    EXPECT_LE (elapsed, 2500u);
    EXPECT_EQ (reply.httpStatus, 0);
    EXPECT_EQ (reply.response.getNumProperties() + reply.response.getNumChildren(), 0);
    service.release();
}

// In both halves the service goes on stalling until after the time is taken, so it is the client
// that has to break off the wait.
TEST_F (WebClient, AnAbandonedOrDestroyedClientLetsGoOfAStalledRequestAtOnce)
{
    service.setFault ("presets/get_pack/", StandInService::Fault::stall);

    // abandoned: the worker ends by itself, nothing is stored or announced, the queue goes on
    {
        API_Adaptor client;
        ChangeCounter changes (client);
        client.postRequest (withAccountFields (request ("presets/get_pack/")), false);
        // Waits behind the stalled request. Its arrival at the service is the proof that the
        // worker went on after the abandoned one.
        client.postRequest (request ("pack/search/"), false);
        ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));

        const auto start = now();
        client.abandonRequestInFlight();
        EXPECT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("pack/search/").size() == 1; }));
        EXPECT_LT (now() - start, 2000u);
        EXPECT_TRUE (pumpUntil ([&] { return isIdle (client); }));

        // The late answer goes out only now, and the pumping gives it time to do harm: it must
        // neither be stored nor announced. The one reply and the one change left belong to the
        // search.
        service.release();
        pumpMessages (200);
        ASSERT_EQ (client.getNumReplies(), 1);
        EXPECT_TRUE (client.getLatestReply().getAddress().endsWith ("pack/search/"));
        EXPECT_EQ (changes.count, 1);
    }

    // destroyed while its worker waits
    auto client = std::make_unique<API_Adaptor>();
    client->postRequest (request ("presets/get_pack/"), false);
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));

    const auto start = now();
    // The destructor runs on this thread, so the time it takes includes ending the worker that is
    // still waiting for an answer.
    client.reset();
    EXPECT_LT (now() - start, 2000u);
    service.release();
}

TEST_F (WebClient, TheUploadFlagIsUpOnlyWhileAnUploadIsSent)
{
    signIn();
    // Without the stall the upload could be over before the test gets to look at the flag.
    service.setFault ("audioclip/upload_audio/", StandInService::Fault::stall);
    const auto clip = dataRoot.getAppData().getChildFile ("up/loop.wav");
    clip.getParentDirectory().createDirectory();
    clip.replaceWithText ("RIFF clip");

    API_Adaptor client;
    EXPECT_FALSE (client.isUploading());
    client.uploadAudioInBackground (clip, "Beats");
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));
    EXPECT_TRUE (client.isUploading());

    service.release();
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client); }, 15000));
    EXPECT_FALSE (client.isUploading());

    // an ordinary request is no upload
    client.postRequest (request ("pack/search/"), false);
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client); }, 15000));
    EXPECT_FALSE (client.isUploading());
}
