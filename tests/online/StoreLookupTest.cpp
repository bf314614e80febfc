// Content look-ups and downloads of the web client against the stand-in service: the fields each
// look-up sends, what sends nothing, preset downloads, and clip look-ups whose reply names the file to
// fetch.
#include "framework/DataFolders.h"
#include "online/API_Adaptor.h"
#include "online/Account.h"
#include "support/ProcessorTestSupport.h"
#include "support/StandInService.h"

#include <functional>

using namespace rivetta::test;

namespace
{
// Writes each field as "name=value" followed by a space, the last one included, which is why the
// expected texts end in a space. An empty value stays visible, as in "id=7 email= ".
juce::String describeFields (const StandInService::Received& r)
{
    juce::String text;
    for (int i = 0; i < r.fieldNames.size(); ++i)
        text << r.fieldNames[i] << "=" << r.fieldValues[i] << " ";
    return text;
}

// The fixed seed gives the same bytes on every run.
juce::MemoryBlock someBytes (int size)
{
    juce::MemoryBlock block ((size_t) size);
    juce::Random random (7);
    for (int i = 0; i < size; ++i)
        static_cast<char*> (block.getData())[i] = (char) random.nextInt (256);
    return block;
}

// Gives paths relative to the folder, sorted with regard to case, so that two listings can be
// compared directly. Links to other folders are not followed.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        names.add (f.getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// Requests and file downloads are asked about separately, and both must be over before a test
// reads the final state.
bool isIdle (const API_Adaptor& client) { return ! client.hasPendingRequests() && ! client.isDownloading ({}); }

// Shares one account tree with the client, so changing its "email" property changes what the next
// look-up sends. Tests start with no such property, which means logged out.
class StoreLookup : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        API_Adaptor::setAccountTree (account); // logged out: no "email"
    }

    // The look-ups tell these four states apart. Preset look-ups send no address for the empty and
    // the placeholder one, while a clip look-up by file name sends an empty "email" field for an
    // empty address and no such field when the property is absent.
    enum class Email
    {
        absent,
        empty,
        placeholder,
        secret
    };

    void setEmail (Email e)
    {
        // The old value is always removed first, so the absent state needs no branch of its own.
        account.removeProperty ("email", nullptr);
        if (e == Email::empty)
            account.setProperty ("email", "", nullptr);
        else if (e == Email::placeholder)
            account.setProperty ("email", Account::signedOutEmail, nullptr);
        else if (e == Email::secret)
            account.setProperty ("email", secretEmail, nullptr);
    }
};
} // namespace

TEST_F (StoreLookup, EachLookupSendsItsFieldsInOrder)
{
    // One look-up: the call to make, the state of the account's address, the path it must reach
    // and the fields it must send, in order.
    struct Case
    {
        const char* what;
        std::function<void (API_Adaptor&)> ask;
        Email email;
        juce::String path, expected;
    };

    // The pairs show where similar calls differ. The pack list drops a leading "QM " from the
    // product but keeps "qm ", and the pack and preset look-ups send the name with its prefix. A
    // pack id of -1 and a clip id of 0 are both sent as they stand. The calls whose return value
    // is checked give back nothing, since they only queue the request.
    const Case cases[] = {
        { "pack list, prefix", [] (API_Adaptor& c) { EXPECT_TRUE (c.requestPackList ("QM Rivetta").isEmpty()); }, Email::absent,
          "presets/list_packs/", "product=Rivetta " },
        { "pack list, no prefix", [] (API_Adaptor& c) { c.requestPackList ("Gain"); }, Email::absent, "presets/list_packs/", "product=Gain " },
        { "pack list, lower-case prefix", [] (API_Adaptor& c) { c.requestPackList ("qm Rivetta"); }, Email::absent,
          "presets/list_packs/", "product=qm Rivetta " },
        { "pack by name", [] (API_Adaptor& c) { c.requestPackByName ("QM Rivetta", "A"); }, Email::secret, "presets/get_pack/",
          "product_name=QM Rivetta pack_name=A " },
        { "pack", [] (API_Adaptor& c) { c.requestPack (-1); }, Email::secret, "presets/get_pack/", "pack_id=-1 " },
        { "pack info", [] (API_Adaptor& c) { c.requestPackInfo (5); }, Email::secret, "pack/get_pack_info/", "id=5 " },
        { "pack info by name", [] (API_Adaptor& c) { c.requestPackInfoByName ("Funk Kit"); }, Email::secret, "pack/get_pack_info/",
          "name=Funk Kit " },
        { "preset by id, placeholder", [] (API_Adaptor& c) { EXPECT_TRUE (c.requestPresetById (3).isEmpty()); }, Email::placeholder,
          "presets/get_preset/", "preset_id=3 " },
        { "preset by id, empty", [] (API_Adaptor& c) { c.requestPresetById (3); }, Email::empty, "presets/get_preset/", "preset_id=3 " },
        { "preset by id, signed in", [] (API_Adaptor& c) { c.requestPresetById (3); }, Email::secret, "presets/get_preset/",
          "preset_id=3 user_email=" + secretEmail + " " },
        { "preset by name, placeholder", [] (API_Adaptor& c) { c.requestPresetByName ("QM Gain", "Warm", false); }, Email::placeholder,
          "presets/get_preset/", "preset_name=Warm product_name=QM Gain " },
        { "preset by name, signed in", [] (API_Adaptor& c) { c.requestPresetByName ("Gain", "Warm", false); }, Email::secret,
          "presets/get_preset/", "preset_name=Warm product_name=Gain user_email=" + secretEmail + " " },
        { "clip 0", [] (API_Adaptor& c) { c.requestAudioInfo (0, false, false); }, Email::empty, "audioclip/get_audio_info/", "id=0 " },
        { "clip owned, signed in", [] (API_Adaptor& c) { c.requestAudioInfo (4, false, true); }, Email::secret,
          "audioclip/get_audio_info/", "id=4 owned=1 email=" + secretEmail + " " },
        { "clip by file, logged out", [] (API_Adaptor& c) { EXPECT_FALSE (c.requestAudioInfoByFile ("a.wav", false, "Funk").isValid()); },
          Email::absent, "audioclip/get_audio_info/", "pack=Funk filename=a.wav " },
        { "clip by file, empty e-mail", [] (API_Adaptor& c) { c.requestAudioInfoByFile ("a.wav", false, {}); }, Email::empty,
          "audioclip/get_audio_info/", "email= filename=a.wav " },
        { "clip download, logged out", [] (API_Adaptor& c) { c.downloadAudioClip (7, "Funk", true); }, Email::absent,
          "audioclip/get_audio_info/", "id=7 pack=Funk owned=1 " },
        { "clip download, empty e-mail", [] (API_Adaptor& c) { c.downloadAudioClip (7, {}, false); }, Email::empty,
          "audioclip/get_audio_info/", "id=7 email= " },
        { "audio file, empty e-mail", [] (API_Adaptor& c) { c.fetchAudioFile ("Room", {}); }, Email::empty, "audioclip/get_audio_info/",
          "file=Room " },
        { "audio file, signed in", [] (API_Adaptor& c) { c.fetchAudioFile ("Room", "EchoThief"); }, Email::secret,
          "audioclip/get_audio_info/", "pack=EchoThief file=Room email=" + secretEmail + " " },
    };

    for (const auto& c : cases)
    {
        setEmail (c.email);
        // Several cases share a path and the service keeps all earlier requests, so each case
        // looks only at what came after this count.
        const auto before = service.getRequestsTo (c.path).size();
        // A new client for each case keeps queued work and stored replies from one case out of the
        // next.
        API_Adaptor client;
        c.ask (client);
        // Being idle is not enough on its own, because it could be true before the request has
        // arrived; the count has to have grown as well.
        ASSERT_TRUE (pumpUntil ([&] { return service.getRequestsTo (c.path).size() > before && isIdle (client); })) << c.what;

        const auto received = service.getRequestsTo (c.path);
        EXPECT_EQ (received.size(), before + 1) << c.what;
        EXPECT_EQ (received.getLast().method, "POST") << c.what;
        EXPECT_EQ (describeFields (received.getLast()), c.expected) << c.what;
    }
}

// A clip id of -1 and an empty file name both mean that there is nothing to look for. This holds
// for the waiting form of the look-ups as well, which then returns an invalid tree.
TEST_F (StoreLookup, LookupsWithoutAClipOrFileNameSendNothing)
{
    API_Adaptor client;
    client.requestAudioInfo (-1, false, false);
    client.requestAudioInfo (-1, true, true);
    EXPECT_FALSE (client.requestAudioInfoByFile ({}, false, "Funk").isValid());
    EXPECT_FALSE (client.requestAudioInfoByFile ({}, true, "Funk").isValid());
    client.fetchAudioFile ({}, "EchoThief");
    client.downloadAudioClip (-1, {}, false);

    // Checked before any pumping, so nothing was even queued. The pump after it would show a
    // request started late.
    EXPECT_TRUE (isIdle (client));
    pumpMessages (200);
    EXPECT_EQ (service.getNumRequests(), 0);
    EXPECT_EQ (client.getNumReplies(), 0);
}

TEST_F (StoreLookup, ASynchronousPresetLookupWithoutAServiceStoresAnEmptyReply)
{
    API_Adaptor client;
    service.stop();
    const auto reply = client.requestPresetByName ("Gain", "Warm", true);
    // A failed look-up still gives a valid tree, only one without properties or children, and it
    // is stored as a reply. A caller therefore cannot tell failure from success by validity alone.
    EXPECT_TRUE (reply.response.isValid());
    EXPECT_EQ (reply.response.getNumProperties() + reply.response.getNumChildren(), 0);
    ASSERT_EQ (client.getNumReplies(), 1);
    // The reply is stored under the request's address without its parameters.
    EXPECT_EQ (client.getLatestReply().getAddress(), API_Adaptor::makeRequestUrl ("presets/get_preset/").toString (false));
}

// A waiting look-up has to return the answer to its own request, not simply the newest reply in
// the client's list.
TEST_F (StoreLookup, ASynchronousLookupByFileReturnsItsOwnReply)
{
    API_Adaptor client;
    int changes = 0;
    struct Counter : juce::ChangeListener
    {
        explicit Counter (int& c) : count (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int& count;
    } counter (changes);
    client.addChangeListener (&counter);

    // the worker stores another reply while the look-up waits for its own
    const juce::String ownBody (R"({"id": 9, "title": "Own"})");
    StandInService::Route slow;
    slow.body = juce::MemoryBlock (ownBody.toRawUTF8(), ownBody.getNumBytesAsUTF8());
    // The delay leaves the worker time to store the pack reply while the look-up below is still
    // waiting.
    slow.delayMs = 600;
    service.setRoute ("audioclip/get_audio_info/", slow);
    service.setReply ("pack/get_pack_info/", 200, R"({"id": 3, "name": "Other"})");
    client.requestPackInfo (3);
    const auto own = client.requestAudioInfoByFile ("a.wav", true, {});
    EXPECT_EQ (own["title"].toString(), "Own");
    // Both replies are stored, the pack's and the clip's, although the call returned only the
    // clip's.
    EXPECT_EQ (client.getNumReplies(), 2);
    // Change messages can be merged into one callback, so the test asks for at least one and not
    // for two.
    EXPECT_TRUE (pumpUntil ([&] { return changes > 0; }));

    // a body that is not stored still answers for itself, not with the newest stored reply
    service.setReply ("audioclip/get_audio_info/", 200, "file:///etc/hostname");
    const auto unstored = client.requestAudioInfoByFile ("b.wav", true, {});
    EXPECT_TRUE (unstored.isValid());
    // The body is no record, so the result is valid but empty; it holds nothing of the earlier
    // "Own" reply.
    EXPECT_EQ (unstored.getNumProperties() + unstored.getNumChildren(), 0);

    // nor does an error page read as a record
    service.setReply ("audioclip/get_audio_info/", 500, R"({"id": 9, "error_message": "Down"})");
    const auto failed = client.requestAudioInfoByFile ("c.wav", true, {});
    // From a reply with status 500 the error message is kept but the id is not, so a caller
    // looking for an id finds none.
    EXPECT_FALSE (failed.hasProperty ("id"));
    EXPECT_EQ (failed["error_message"].toString(), "Down");
    // The counter was declared after the client and is destroyed before it, so it must be taken
    // off the client's list first.
    client.removeChangeListener (&counter);
}

// The "QM " prefix is dropped both from the folder and from the product sent: "QM Flanger" is
// asked for as "Flanger" and saved as "Flanger/Wide.fx".
TEST_F (StoreLookup, PresetsDownloadIntoTheirProductsFolderOnce)
{
    API_Adaptor client;
    const auto target = userPresetsFolder().getChildFile ("Flanger/Wide.fx");
    client.downloadPreset ("Wide", "QM Flanger");
    ASSERT_TRUE (pumpUntil ([&] { return target.existsAsFile() && isIdle (client); }));

    const auto received = service.getRequestsTo ("presets/download_preset/");
    ASSERT_EQ (received.size(), 1);
    // Preset downloads are GET requests with their fields in the query, unlike the look-ups, which
    // post theirs.
    EXPECT_EQ (received[0].method, "GET");
    EXPECT_EQ (received[0].query, "preset_name=Wide&product_name=Flanger");

    // there already: nothing is queued
    client.downloadPreset ("Wide", "QM Flanger");
    // Checked at once, without pumping: the existing file is noticed in the call itself, before
    // anything is queued.
    EXPECT_TRUE (isIdle (client));

    // a processor's own name, which has no prefix, goes unchanged
    TestProcessor gain (2, "Gain");
    client.downloadPresetFor ("Warm", &gain);
    ASSERT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("presets/download_preset/").size() == 2 && isIdle (client); }));
    EXPECT_EQ (service.getRequestsTo ("presets/download_preset/")[1].query, "preset_name=Warm&product_name=Gain");
    EXPECT_TRUE (userPresetsFolder().getChildFile ("Gain/Warm.fx").existsAsFile());
}

TEST_F (StoreLookup, AClipLookupReturnsAtOnceAndFetchesTheFileItsReplyLinksTo)
{
    // The link writes one space as "%20" and the other as "+"; both have to end up as plain spaces
    // in the request and in the saved file's name.
    const auto link = service.getAddress() + "devev-ivodez/Media/1/EchoThief/My%20Room+2.wav";
    service.setFile ("devev-ivodez/Media/1/EchoThief/My Room 2.wav", someBytes (256));
    service.setReply ("audioclip/get_audio_info/", 200, R"({"id": 7, "download_link": ")" + link + R"("})");

    API_Adaptor client;
    // With the look-up held by the service, a call that waited for its reply could not return
    // within the limit checked below.
    service.setFault ("audioclip/get_audio_info/", StandInService::Fault::stall);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    client.downloadAudioClip (7, {}, false);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, returnsAtOnceMs);
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));
    // The fault is taken off before the release, so that the look-up can go on to the reply set
    // above.
    service.setFault ("audioclip/get_audio_info/", StandInService::Fault::none);
    service.release();

    // The first segment dropped from the link belongs to the service's own address, so
    // "devev-ivodez" stays in the path here. A link that goes through it is put below "API".
    const auto target = downloadsFolder().getChildFile ("API/devev-ivodez/Media/1/EchoThief/My Room 2.wav");
    ASSERT_TRUE (pumpUntil ([&] { return target.existsAsFile() && isIdle (client); }, 10000));
    EXPECT_EQ (target.getSize(), 256);
    // the look-up itself is not stored: only the finished download is announced
    for (const auto& reply : client.getRepliesCopy())
        EXPECT_TRUE (reply.isDownload()) << reply.getAddress();
}

// Each case gives the look-up one reply and checks both the files that appear and the number of
// requests, so a link that is asked for but not saved would be noticed too.
TEST_F (StoreLookup, OnlyASuccessfulReplysAllowedLinkIsFetched)
{
    // All these files exist on the service, so one that is not fetched was refused because of its
    // reply and not because it was missing.
    for (const auto* name : { "p.wav", "prev.wav", "err.wav", "x.wav" })
        service.setFile (juce::String ("media/") + name, someBytes (64));

    const auto at = [this] (const char* name) { return service.getAddress() + "media/" + name; };

    struct Case
    {
        const char* what;
        int status;
        juce::String body, fetched; // the file fetched, below the downloads folder
    };
    // A preview link is used only when the download link is absent: an empty download link beside
    // it stops the fetch. Links in an error reply, on another host, in text that is no JSON or
    // below a child object are not followed.
    const Case cases[] = {
        { "empty download link beside a preview", 200, R"({"download_link": "", "preview_link": ")" + at ("p.wav") + "\"}", {} },
        { "only a preview", 200, R"({"preview_link": ")" + at ("prev.wav") + "\"}", "media/prev.wav" },
        { "an error page's link", 500, R"({"download_link": ")" + at ("err.wav") + "\"}", {} },
        { "another host", 200, R"({"download_link": "https://elsewhere.example.net/media/x.wav"})", {} },
        { "not JSON", 200, "<html>" + at ("x.wav") + "</html>", {} },
        { "a link in a child", 200, R"({"resp": {"download_link": ")" + at ("x.wav") + "\"}}", {} },
    };

    for (const auto& c : cases)
    {
        // A file fetched by an earlier case stays in the folder, so each case compares with the
        // listing taken just before it.
        const auto before = filesBelow (downloadsFolder());
        service.setReply ("audioclip/get_audio_info/", c.status, c.body);
        const auto lookups = service.getRequestsTo ("audioclip/get_audio_info/").size();
        const auto requests = service.getNumRequests();

        API_Adaptor client;
        client.downloadAudioClip (7, {}, false);
        ASSERT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("audioclip/get_audio_info/").size() > lookups && isIdle (client); })) << c.what;

        auto expected = before;
        if (c.fetched.isNotEmpty())
            expected.add (c.fetched);
        // The fetched file was added at the end, while filesBelow returns a sorted list.
        expected.sort (false);
        EXPECT_EQ (filesBelow (downloadsFolder()), expected) << c.what;
        // Two requests are the look-up and the file, one is the look-up alone. A refused link is
        // therefore not requested at all.
        EXPECT_EQ (service.getNumRequests() - requests, c.fetched.isNotEmpty() ? 2 : 1) << c.what;
    }
}

// Links are decoded twice before the path is judged. An empty result means there is no path to
// fetch to, for instance when dropping the first segment of "/a.wav" leaves no file name.
TEST_F (StoreLookup, AFetchedFileIsPutByTheLinksDecodedPathLessItsFirstSegment)
{
    // Builds the full path expected below the downloads folder; the text is read as UTF-8 because
    // one of the names is not plain ASCII.
    const auto under = [] (const char* relative) { return downloadsFolder().getChildFile (juce::String::fromUTF8 (relative)).getFullPathName(); };
    // "%252E%252E" becomes "%2E%2E" and then "..", so it is refused just like a plain "..",
    // although one decoding would not show it. In the same way "%25e2%2582%25ac" ends as a single
    // valid character and is accepted. The query "?x=1" is not part of the path, but an escaped
    // "%3F" is and stays in the name as "?".
    const std::pair<juce::String, juce::String> cases[] = {
        { "https://cdn.test/devev-ivodez/Media/1/EchoThief/My%20Room+2.wav", under ("API/Media/1/EchoThief/My Room 2.wav") },
        { "https://cdn.test/media/EchoThief/a.wav?x=1", under ("EchoThief/a.wav") },
        { "https://cdn.test/a/b%3Fc.wav", under ("b?c.wav") },
        { "https://cdn.test/a.wav", {} },
        { "https://cdn.test/devev-ivodez/../x.wav", {} },
        { "https://cdn.test/a/%2E%2E/%2E%2E/x.wav", {} },
        { "https://cdn.test/a/b/%252E%252E/x.wav", {} },
        { "https://cdn.test/", {} },
        // after either decoding: a byte that is no character, an escaped separator or control character
        { "https://cdn.test/a/%afx.wav", {} },
        { "https://cdn.test/a/%25afx.wav", {} },
        { "https://cdn.test/a/%25c0%25afx.wav", {} },
        { "https://cdn.test/a/x%2fy.wav", {} },
        { "https://cdn.test/a/x%252fy.wav", {} },
        { "https://cdn.test/a/x%255cy.wav", {} },
        { "https://cdn.test/a/x%2500y.wav", {} },
        { "https://cdn.test/a/%25e2%2582%25ac.wav", under ("\xe2\x82\xac.wav") },
    };
    for (const auto& [link, expected] : cases)
        EXPECT_EQ (API_Adaptor::fetchPathForLink (juce::URL (link)), expected) << link;
}
