// Downloads and local paths of the web client, against the stand-in service.
#include "app/MySharedData.h"
#include "framework/DataFolders.h"
#include "framework/EngineContext.h"
#include "looper/SamplePlayer.h"
#include "online/API_Adaptor.h"
#include "online/ServiceSettings.h"
#include "support/ProcessorTestSupport.h"
#include "support/StandInService.h"

#include <map>

using namespace rivetta::test;

namespace
{
// The generator is seeded, so the same size and seed give the same bytes again. Tests rely on this
// and rebuild the expected content, as in bytes (32, i), instead of keeping the block they served.
juce::MemoryBlock bytes (int size, int seed = 1)
{
    juce::MemoryBlock block ((size_t) size);
    juce::Random random (seed);
    for (int i = 0; i < size; ++i)
        static_cast<char*> (block.getData())[i] = (char) random.nextInt (256);
    return block;
}

// A file that can't be read leaves the block empty, so comparing the result with a non-empty
// payload also fails when the file is missing.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Lists the files of the whole tree, hidden ones too, by path relative to the folder. A temporary
// file left behind by a download therefore shows up in a comparison. A folder that doesn't exist
// gives an empty list.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        names.add (f.getRelativePathFrom (folder));
    // The directory scan promises no order, so the names are sorted (case-sensitively) to make two
    // listings comparable.
    names.sort (false);
    return names;
}

// A consumer of the client's download announcements: takes each "file:" reply off the list as it comes.
struct Announcements : juce::ChangeListener
{
    explicit Announcements (API_Adaptor& c) : client (c) { client.addChangeListener (this); }
    // Calls into the client, so an Announcements has to be declared after its client and thereby
    // destroyed before it.
    ~Announcements() override { client.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // A ChangeBroadcaster can fold several changes into one callback, so every reply in the
        // list is looked at and not just one. Replies that are no downloads stay in the list.
        for (const auto& reply : client.getRepliesCopy())
            if (reply.isDownload())
            {
                // Nothing is merged here: a path announced twice is stored twice, which is what
                // lets countFor catch a repeated announcement.
                received.add (reply);
                client.removeReply (reply);
            }
    }

    int countFor (const juce::String& path) const
    {
        int n = 0;
        for (const auto& r : received)
            n += r.text == path ? 1 : 0;
        return n;
    }

    // Searches from the back, since a path that was downloaded again has several replies. A path
    // never announced gives a default ApiReply.
    ApiReply lastFor (const juce::String& path) const
    {
        for (int i = received.size(); --i >= 0;)
            if (received[i].text == path)
                return received[i];
        return {};
    }

    API_Adaptor& client;
    juce::Array<ApiReply> received;
};
} // namespace

class Downloads : public StandInTest
{
protected:
    // The service's address already ends in a slash, so the path is given without a leading one.
    juce::URL link (const juce::String& path) const { return juce::URL (service.getAddress() + path); }
    static juce::File root() { return userDataRoot(); }
    static juce::String under (const juce::String& relative) { return root().getChildFile (relative).getFullPathName(); }

    // Held as a member so that the shared data exists before the test body runs and stays alive
    // until the fixture is destroyed.
    std::shared_ptr<MySharedData> shared = getSharedData();
};

TEST_F (Downloads, LocalPathsFollowTheAddressAndStayInsideTheirFolders)
{
    auto preset = [] (const juce::String& product, const juce::String& name) {
        return request ("presets/download_preset/").withParameter ("product_name", product).withParameter ("preset_name", name);
    };

    // An absolute local path and no web address. The mapping has to hand it back unchanged.
    const auto outsideBank = dataRoot.getAppData().getChildFile ("elsewhere/SFZ/a.wav").getFullPathName();

    // An empty expectation means that the address maps to no file. Dot segments are dropped and
    // not resolved: "a/../../x.wav" becomes "a/x.wav", where resolving it would give "x.wav". A
    // drive such as "C:" is dropped as well, while "~" stays as an ordinary folder name. For
    // presets, the product "SFZ" leads to SampleBanks without an extension, and the other products
    // to a .fx file below Presets.
    const std::pair<juce::URL, juce::String> cases[] = {
        { preset ("Flanger", "Wide"), under ("Presets/Flanger/Wide.fx") },
        { preset ("SFZ", "Kit"), under ("SampleBanks/Kit") },
        { preset ("Reverb", "..\\x"), under ("Presets/Reverb/x.fx") },
        { preset ("Reverb", "*"), {} },
        { preset ("Reverb", ""), {} },
        { preset ("..", "x"), {} },
        { juce::URL ("https://cdn.test/packs/devev-ivodez/x/y.wav"), under ("Downloads/API/packs/devev-ivodez/x/y.wav") },
        { juce::URL ("https://devev-ivodez.test/x/y.wav"), under ("Downloads/API/x/y.wav") },
        { juce::URL ("https://cdn.test/media/a.wav"), under ("Downloads/media/a.wav") },
        { juce::URL ("https://cdn.test/a/../../x.wav"), under ("Downloads/a/x.wav") },
        { juce::URL ("https://cdn.test/a/%2E%2E/%2E%2E/x.wav"), under ("Downloads/a/x.wav") },
        { juce::URL ("https://cdn.test/My%20Room+2.wav"), under ("Downloads/My Room 2.wav") },
        { juce::URL ("https://cdn.test/C:/Windows/x.dll"), under ("Downloads/Windows/x.dll") },
        { juce::URL ("https://cdn.test/~/x.wav"), under ("Downloads/~/x.wav") },
        // a separator escaped inside a name names no file
        { juce::URL ("https://cdn.test/a%2F..%2F..%2F..%2Fx.wav"), {} },
        // a store address naming an "SFZ" folder is mapped like any other, never taken as a path
        { juce::URL ("https://store.test/SFZ/../../../../etc/x"), under ("Downloads/SFZ/etc/x") },
        { juce::URL ("https://cdn.test/"), {} },
        { juce::URL ("https://cdn.test/../.."), {} },
        { juce::URL(), {} },
        { juce::URL (outsideBank), outsideBank },
    };

    for (const auto& [url, expected] : cases)
    {
        const auto path = API_Adaptor::localPathForUrl (url);
        // The address is printed with its parameters, because the preset cases differ in nothing
        // else.
        EXPECT_EQ (path, expected) << url.toString (true);
        // An empty path has no folder to check, and the local path passed through came from the
        // caller and not from the mapping of a web address.
        if (path.isNotEmpty() && path != outsideBank)
        {
            EXPECT_TRUE (API_Adaptor::isInsideDownloadFolders (juce::File (path))) << path;
        }
    }

    // a preview gives way to a full-quality file beside it, in the order of the audio types
    const auto preview = juce::URL ("https://cdn.test/clips/loop_p.mp3");
    const auto folder = root().getChildFile ("Downloads/clips");
    folder.createDirectory();
    // With no better file in the folder yet, the mapping stays with the preview's own name.
    EXPECT_EQ (API_Adaptor::localPathForUrl (preview), folder.getChildFile ("loop_p.mp3").getFullPathName());
    folder.getChildFile ("loop.mp3").replaceWithText ("x");
    // Both candidates now exist and the .flac has to win although the .mp3 was written first.
    // Neither holds real audio, so the choice rests on the names alone: "loop_p" without its "_p",
    // then the extension.
    folder.getChildFile ("loop.flac").replaceWithText ("x");
    EXPECT_EQ (API_Adaptor::localPathForUrl (preview), folder.getChildFile ("loop.flac").getFullPathName());
}

TEST_F (Downloads, EveryEscapedByteNamesOneFileOrNone)
{
    // a printable character stands for itself; a control character, a separator and a byte that is
    // no character on its own name nothing, in a link's path and in a store link's too
    for (int byte = 0; byte < 256; ++byte)
    {
        // The doubled percent sign prints one, so byte 10 gives "%0a".
        const auto escape = juce::String::formatted ("%%%02x", byte);
        // Both kinds of slash are printable but excluded, since decoding one would add a folder
        // level to the path.
        const auto printable = byte >= 0x20 && byte < 0x7f && byte != '/' && byte != '\\';
        const auto name = "a" + juce::String::charToString ((juce::juce_wchar) byte) + "b.wav";
        // An escape is decoded once and literally: "%25" leaves a percent sign in the name, and
        // "%2b" gives "a+b.wav" although a bare "+" in a link turns into a space.
        const auto expected = printable ? under ("Downloads/media/" + name) : juce::String();

        // The hex digits are tried in lower and upper case, so "%2f" and "%2F" have to be refused
        // alike.
        for (const auto& address : { "https://cdn.test/media/a" + escape + "b.wav", "https://cdn.test/media/a" + escape.toUpperCase() + "b.wav" })
        {
            const juce::URL url (address);
            EXPECT_EQ (API_Adaptor::localPathForUrl (url), expected) << address;
            // Without dot segments in the link, the mapping and the download path have to agree,
            // on a refusal as well as on a name.
            EXPECT_EQ (API_Adaptor::downloadPathForUrl (url), expected) << address;
        }
    }

    const std::pair<const char*, const char*> cases[] = {
        // strict UTF-8 only: overlong forms (of "/" and "."), truncated and stray sequences, surrogates
        { "media/%c0%afx.wav", {} },
        { "media/%e0%80%afx.wav", {} },
        { "media/%f0%80%80%afx.wav", {} },
        { "media/%c0%ae%c0%ae/x.wav", {} },
        { "media/%c1%bfx.wav", {} },
        { "media/%e2%82x.wav", {} },
        { "media/x%e2%82", {} },
        { "media/%f0%9f%8e", {} },
        { "media/%afx/y.wav", {} },
        { "media/x.wav%af", {} },
        { "media/%ed%a0%80.wav", {} },
        { "media/%f4%90%80%80.wav", {} },
        { "media/%ff%fe.wav", {} },
        { "media/%c2%85x.wav", {} },                         // a control character of its own (NEXT LINE)
        { "media/%e2%82%ac.wav", "media/\xe2\x82\xac.wav" }, // EURO SIGN
        { "media/%f0%9f%8e%b9.wav", "media/\xf0\x9f\x8e\xb9.wav" },
        // a separator or a zero escaped inside a name
        { "media/a%2fb.wav", {} },
        { "media/a%5Cb.wav", {} },
        { "media/a%00b.wav", {} },
        { "media%2f..%2f..%2fx.wav", {} },
        { "media/a%0ab.wav", {} },
        // what is not an escape stays as it is
        { "media/a%zzb.wav", "media/a%zzb.wav" },
        { "media/a%4", "media/a%4" },
        { "media/100%.wav", "media/100%.wav" },
    };

    for (const auto& [path, relative] : cases)
    {
        const juce::URL url (juce::String ("https://cdn.test/") + path);
        // The braces in the table make a null pointer, which stands for "names no file". The other
        // names go through fromUTF8 because some hold bytes beyond ASCII, which the plain
        // juce::String constructor does not take as UTF-8.
        const auto expected = relative == nullptr ? juce::String() : under ("Downloads/" + juce::String::fromUTF8 (relative));
        EXPECT_EQ (API_Adaptor::localPathForUrl (url), expected) << path;
        EXPECT_EQ (API_Adaptor::downloadPathForUrl (url), expected) << path;
    }

    // dot segments are dropped from the mapping and refuse the download
    for (const auto* path : { "media/../x.wav", "media/%2e%2e/x.wav", "media/./x.wav", "media/%2E/x.wav" })
    {
        const juce::URL url (juce::String ("https://cdn.test/") + path);
        // For "media/../x.wav" a server would resolve the dots and send "x.wav" from its root,
        // while the mapping names "media/x.wav". The two differ, so downloadPathForUrl gives
        // nothing.
        EXPECT_EQ (API_Adaptor::localPathForUrl (url), under ("Downloads/media/x.wav")) << path;
        EXPECT_EQ (API_Adaptor::downloadPathForUrl (url), juce::String()) << path;
    }
}

TEST_F (Downloads, NormalisedSubPathsAndProgress)
{
    // A path that starts with a slash gets a drive put in front.
    EXPECT_EQ (API_Adaptor::normalisePath ("/Users/a"), "C:/Users/a");
    // Without the C++ escapes the input is a\\b\\\c and the result a\b\\c. Each pair of
    // backslashes shrinks to one from left to right, and the odd one of the three is kept.
    EXPECT_EQ (API_Adaptor::normalisePath ("a\\\\b\\\\\\c"), "a\\b\\\\c");
    EXPECT_EQ (API_Adaptor::normalisePath ("x/y"), "x/y");

    API_Adaptor client;
    // Each case is the bytes done, the bytes in total and the percentage. The division rounds
    // down, so 2047 of 2048 (99.95) is still 99 and 100 is kept for a finished transfer. An empty
    // file counts as complete, and an unknown total of -1 as 0.
    const std::pair<std::pair<juce::int64, juce::int64>, int> cases[] = {
        { { 0, 0 }, 100 }, { { 512, 2048 }, 25 }, { { 2047, 2048 }, 99 }, { { 2048, 2048 }, 100 }, { { 10, -1 }, 0 }
    };
    for (const auto& [sizes, percent] : cases)
    {
        // Called directly with a null task, so the percentage has to come from the two sizes
        // alone.
        client.progress (nullptr, sizes.first, sizes.second);
        EXPECT_EQ (client.getDownloadProgress(), percent) << sizes.first << "/" << sizes.second;
    }
}

TEST_F (Downloads, ACompleteFileLandsByteExactAndIsAnnounced)
{
    const auto payload = bytes (2048);
    service.setFile ("media/packs/beat.wav", payload);
    service.setRoute ("presets/download_preset/", [] {
        StandInService::Route r;
        // The length of 9 leaves out the terminating zero, which would otherwise be sent as part
        // of the preset.
        r.body.append ("<Preset/>", 9);
        return r;
    }());

    API_Adaptor client;
    Announcements announced (client);

    const auto url = link ("media/packs/beat.wav");
    const auto target = API_Adaptor::localPathForUrl (url);
    ASSERT_EQ (target, under ("Downloads/media/packs/beat.wav"));
    client.downloadToLibrary (url);
    // True straight after the call, before any message has been pumped: the target is registered
    // when the download is queued.
    EXPECT_TRUE (client.isDownloading (target));
    // Targets are compared with their case.
    EXPECT_FALSE (client.isDownloading (target.toUpperCase()));
    // The announcement arrives as a change message, so the message loop has to run while waiting.
    ASSERT_TRUE (pumpUntil ([&] { return announced.countFor (target) == 1; }));

    EXPECT_EQ (contentOf (juce::File (target)), payload);
    // Nothing but the target remains in the folder, so a partial or temporary file would fail
    // here.
    EXPECT_EQ (filesBelow (root().getChildFile ("Downloads")), juce::StringArray ({ "media/packs/beat.wav" }));
    const auto reply = announced.lastFor (target);
    EXPECT_TRUE (reply.getAddress().startsWith ("file"));
    EXPECT_EQ (juce::URL (juce::File (target)).toString (false), reply.getAddress());
    // A successful download carries an empty response; a failed one is recognised by the
    // properties in it.
    EXPECT_EQ (reply.response.getNumProperties() + reply.response.getNumChildren(), 0);
    EXPECT_EQ (reply.status, 1);
    EXPECT_FALSE (reply.isFailedDownload());
    EXPECT_EQ (client.getDownloadProgress(), 0);
    // An empty path asks whether any download at all is running.
    EXPECT_FALSE (client.isDownloading ({}));

    // a preset download is a GET with its fields in the query
    const auto presetUrl = request ("presets/download_preset/").withParameter ("preset_name", "Wide").withParameter ("product_name", "Flanger");
    // The fields stand in the opposite order to the mapping test's, so the path has to be found by
    // field name and not by position.
    const auto presetPath = API_Adaptor::localPathForUrl (presetUrl);
    client.queueDownload (presetUrl, presetPath);
    ASSERT_TRUE (pumpUntil ([&] { return announced.countFor (presetPath) == 1; }));
    const auto received = service.getRequestsTo ("presets/download_preset/");
    ASSERT_EQ (received.size(), 1);
    EXPECT_EQ (received[0].method, "GET");
    // The query keeps the order in which the parameters were added.
    EXPECT_EQ (received[0].query, "preset_name=Wide&product_name=Flanger");
    EXPECT_EQ (juce::File (presetPath).loadFileAsString(), "<Preset/>");
}

TEST_F (Downloads, AFailedTransferLeavesTheTargetAsItWasAndIsAnnouncedAsFailed)
{
    // A second service is started and stopped just to obtain a port on which nothing listens any
    // more. The port is read before the stop.
    StandInService gone;
    const auto refusedPort = gone.getPort();
    gone.stop();

    StandInService::Route cutShort;
    cutShort.body = bytes (2048);
    cutShort.fault = StandInService::Fault::truncated;
    // The delay gives the test time to put an older copy in place before the transfer breaks off.
    cutShort.delayMs = 300;
    service.setRoute ("media/short.wav", cutShort);

    StandInService::Route errorPage;
    errorPage.fault = StandInService::Fault::htmlError;
    errorPage.delayMs = 300;
    service.setRoute ("media/error.wav", errorPage);

    // not even a redirect on the service's own host is followed: the file behind it is never fetched
    service.setFile ("media/behind.wav", bytes (64));
    service.setFault ("media/moved.wav", StandInService::Fault::redirect, service.getAddress() + "media/behind.wav");

    struct Case
    {
        juce::URL url;
        // The HTTP status expected in the failed reply, or 0 where no complete answer came: a
        // transfer cut short or a refused connection.
        int status;
    };

    const Case cases[] = { { link ("media/short.wav"), 0 },
                           { link ("media/error.wav"), 500 },
                           { link ("media/missing.wav"), 404 },
                           { link ("media/moved.wav"), 302 },
                           { juce::URL ("http://127.0.0.1:" + juce::String (refusedPort) + "/media/refused.wav"), 0 } };

    API_Adaptor client;
    Announcements announced (client);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url.toString (false));
        const auto target = juce::File (API_Adaptor::localPathForUrl (c.url));
        // Another size and seed than the served payloads, so a target overwritten even in part
        // would not compare equal.
        const auto older = bytes (100, 7);

        // The download has to be requested before the older copy is written, because an existing
        // target would queue nothing.
        client.downloadToLibrary (c.url);
        // The call itself creates the target's folder, and the older copy can't be written without
        // it.
        ASSERT_TRUE (target.getParentDirectory().isDirectory());
        target.replaceWithData (older.getData(), older.getSize()); // an older copy turns up meanwhile

        ASSERT_TRUE (pumpUntil ([&] { return announced.countFor (target.getFullPathName()) == 1; }));
        // Goes on pumping after the first announcement, so that a second one for the same failure
        // would still be counted.
        pumpMessages (100);
        EXPECT_EQ (announced.countFor (target.getFullPathName()), 1);

        const auto reply = announced.lastFor (target.getFullPathName());
        EXPECT_TRUE (reply.isFailedDownload());
        // The reply's own status is -1 for every failure. The HTTP status is kept apart, in the
        // response's "status" property.
        EXPECT_EQ (reply.status, -1);
        EXPECT_TRUE ((bool) reply.response.getProperty ("failed"));
        // The fallback of -1 keeps a missing property from passing as the expected 0.
        EXPECT_EQ ((int) reply.response.getProperty ("status", -1), c.status);
        EXPECT_EQ (contentOf (target), older);
        EXPECT_EQ (filesBelow (target.getParentDirectory()), juce::StringArray ({ target.getFileName() }));

        // without the older copy the next request downloads again
        target.deleteFile();
        client.downloadToLibrary (c.url);
        // The received replies add up over both attempts, hence 2.
        ASSERT_TRUE (pumpUntil ([&] { return announced.countFor (target.getFullPathName()) == 2; }));
        EXPECT_FALSE (target.exists());
        EXPECT_EQ (filesBelow (target.getParentDirectory()).size(), 0);
    }

    // One request for each of the two attempts, so a failure is not retried unasked. The refused
    // address is left out, as it never reaches this service.
    for (const char* path : { "media/short.wav", "media/error.wav", "media/missing.wav", "media/moved.wav" })
        EXPECT_EQ (service.getRequestsTo (path).size(), 2) << path;
    EXPECT_EQ (service.getRequestsTo ("media/behind.wav").size(), 0);
}

TEST_F (Downloads, TheQueueKeepsTenDownloadsAndSkipsWhatIsThere)
{
    service.setFile ("media/a.wav", bytes (64));

    API_Adaptor client;
    Announcements announced (client);

    // an existing target queues nothing
    const auto existing = root().getChildFile ("Downloads/here.wav");
    existing.getParentDirectory().createDirectory();
    existing.replaceWithText ("mine");
    client.queueDownload (link ("media/a.wav"), existing.getFullPathName());
    // Checked before pumping: the decision is made within queueDownload.
    EXPECT_FALSE (client.isDownloading ({}));

    // one address into two targets fills both
    const auto first = root().getChildFile ("Downloads/one/a.wav"), second = root().getChildFile ("Downloads/two/a.wav");
    client.queueDownload (link ("media/a.wav"), first.getFullPathName());
    // The two downloads differ in their target alone, so the queue must tell them apart by target
    // and not by address.
    client.queueDownload (link ("media/a.wav"), second.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return announced.received.size() == 2; }));
    EXPECT_EQ (contentOf (first), bytes (64));
    EXPECT_EQ (contentOf (second), bytes (64));
    EXPECT_EQ (existing.loadFileAsString(), "mine");
    // Three calls named this address but two requests arrived, which confirms that the existing
    // target caused none.
    EXPECT_EQ (service.getRequestsTo ("media/a.wav").size(), 2);

    // ten run at once; an eleventh is dropped and never announced
    juce::StringArray targets;
    // One more than the limit. The checks below spell the limit out as 10, so they have to change
    // along with the constant.
    for (int i = 0; i < API_Adaptor::maxKeptDownloads + 1; ++i)
    {
        const auto path = "media/slow/" + juce::String (i) + ".wav";
        // The index serves as the seed and gives each file its own content, so two downloads that
        // swapped targets would be noticed.
        service.setFile (path, bytes (32, i));
        service.setFault (path, StandInService::Fault::stall);
        targets.add (root().getChildFile ("Downloads/slow/" + juce::String (i) + ".wav").getFullPathName());
        client.queueDownload (link (path), targets[i]);
    }

    // Waits until all ten hang in the service and nothing is left to send. Otherwise the eleventh
    // might merely be waiting its turn and the checks on it would prove nothing.
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 10 && ! client.hasPendingRequests(); }, 10000));
    EXPECT_TRUE (client.isDownloading (targets[0]));
    EXPECT_TRUE (client.isDownloading ({}));
    EXPECT_FALSE (client.isDownloading (targets[10]));

    service.release();
    ASSERT_TRUE (pumpUntil ([&] { return ! client.isDownloading ({}); }, 10000));
    // The result is not checked here, since the exact count follows below: 2 from the first part
    // and 10 from this one.
    pumpUntil ([&] { return announced.received.size() == 12; });
    pumpMessages (100);

    EXPECT_EQ (announced.received.size(), 12);
    EXPECT_EQ (announced.countFor (targets[10]), 0);
    EXPECT_FALSE (juce::File (targets[10]).exists());
    EXPECT_EQ (service.getRequestsTo ("media/slow/10.wav").size(), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (contentOf (juce::File (targets[i])), bytes (32, i)) << i;
}

TEST_F (Downloads, AddressesOutsideTheServiceQueueNothing)
{
    API_Adaptor client;
    const auto port = juce::String (service.getPort());

    // The first address is refused just because loopback is switched off; the others are refused
    // with loopback allowed. In the fourth, what stands before the "@" is user information, so the
    // host is elsewhere.test and not 127.0.0.1.
    for (const auto& [address, loopbackAllowed] : { std::pair<juce::String, bool> { "http://127.0.0.1:" + port + "/media/new1/a.wav", false },
                                                    { "file:///etc/hostname", true },
                                                    { "https://elsewhere.test/media/new2/a.wav", true },
                                                    { "https://127.0.0.1@elsewhere.test/media/new3/a.wav", true },
                                                    { "ftp://127.0.0.1:" + port + "/media/new4/a.wav", true } })
    {
        ServiceSettings::setLoopbackHttpAllowedForTests (loopbackAllowed);
        const juce::URL url (address);
        client.downloadToLibrary (url);
        // Naming the target explicitly must not get round the check of the address.
        client.queueDownload (url, root().getChildFile ("Downloads/new5/a.wav").getFullPathName());
        EXPECT_FALSE (client.isDownloading ({})) << address;
    }

    // The setting outlives the loop, so it is switched back on here. The next two calls then have
    // an acceptable address and are refused for their targets, one empty and one relative.
    ServiceSettings::setLoopbackHttpAllowedForTests (true);
    client.queueDownload (link ("media/a.wav"), {});
    client.queueDownload (link ("media/a.wav"), "relative/a.wav");
    EXPECT_FALSE (client.isDownloading ({}));

    pumpMessages (100);
    // Not even the folder exists, so the refusal comes before any directory is created.
    EXPECT_FALSE (root().getChildFile ("Downloads").exists());
    EXPECT_EQ (service.getNumRequests(), 0);
}

TEST_F (Downloads, AStoreLinkNeverWritesOutsideTheDataFolders)
{
    // a link with dot segments would fetch another file than the one its mapping names
    const std::pair<juce::String, juce::String> cases[] = {
        { "https://cdn.test/media/a.wav", under ("Downloads/media/a.wav") },
        { "https://cdn.test/SFZ/../../x.wav", {} },
        { "https://cdn.test/a/%2E%2E/x.wav", {} },
        { "https://cdn.test/a/.\\x.wav", {} },
        { "https://cdn.test/a%2F..%2Fx.wav", {} },
        { "https://cdn.test/", {} },
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ (API_Adaptor::downloadPathForUrl (juce::URL (address)), expected) << address;

    // the lookup reply names a link that climbs out of a sample bank folder: nothing is fetched
    const auto climbing = service.getAddress() + "SFZ/../../../../outside.wav";
    service.setReply ("audioclip/get_audio_info/", 200, R"({"download_link": ")" + climbing + R"("})");
    // The file is served both where a resolved link would lead ("outside.wav") and where dropped
    // dot segments would ("SFZ/outside.wav"). A fetch by either reading would thus succeed and be
    // noticed.
    service.setFile ("outside.wav", bytes (16));
    service.setFile ("SFZ/outside.wav", bytes (16));

    const auto sandbox = dataRoot.getAppData();
    // Listed before the client is created, over the whole data root and not just the downloads
    // folder, so that a file written anywhere below it shows up.
    const auto before = filesBelow (sandbox);

    API_Adaptor client;
    Announcements announced (client);
    client.downloadAudioClip (7, {}, false);
    EXPECT_FALSE (client.isDownloading ({}));
    // the look-up goes out on the worker
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumRequests() > 0 && ! client.hasPendingRequests(); }));
    // A download would start after the look-up's reply has been handled, so it is given time to
    // appear.
    pumpMessages (200);

    EXPECT_EQ (service.getRequestsTo ("audioclip/get_audio_info/").size(), 1);
    // The look-up is the single request; a fetch of the link would make it two.
    EXPECT_EQ (service.getNumRequests(), 1);
    EXPECT_TRUE (announced.received.isEmpty());
    EXPECT_EQ (filesBelow (sandbox), before);
}

TEST_F (Downloads, DestroyingTheClientBreaksOffAStalledDownloadAndLeavesNoFile)
{
    service.setFile ("media/big.wav", bytes (4096));
    service.setFault ("media/big.wav", StandInService::Fault::stall);

    auto client = std::make_unique<API_Adaptor>();
    const auto url = link ("media/big.wav");
    const auto target = juce::File (API_Adaptor::localPathForUrl (url));
    client->downloadToLibrary (url);
    // The transfer has to be under way when the client goes, or its destructor would have nothing
    // to break off.
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));

    const auto start = juce::Time::getMillisecondCounter();
    client.reset();
    // The service still holds the answer back at this point, so a destructor that waited for the
    // transfer to end would exceed the two seconds.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);

    // The answer is let go after the client is gone, and the pumping gives a late write the chance
    // to show itself.
    service.release();
    pumpMessages (100);
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (filesBelow (target.getParentDirectory()).size(), 0);
}

TEST_F (Downloads, TracksAndPresetsHearOfTheirDownloads)
{
    // a clip track's store link is fetched into the downloads folder and loaded
    const auto wav = dataRoot.getAppData().getChildFile ("beat.wav");
    {
        juce::WavAudioFormat format;
        // The writer takes over the released stream and completes the WAV header when it is
        // destroyed at the closing brace. The file may be read only after that.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (wav.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The buffer's memory starts out undefined, so both channels are filled below: a sine at
        // half amplitude on the first and zeros on the second. 4410 samples at 44100 Hz last a
        // tenth of a second.
        juce::AudioBuffer<float> buffer (2, 4410);
        for (int i = 0; i < 4410; ++i)
            buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f)), buffer.setSample (1, i, 0.0f);
        writer->writeFromAudioSampleBuffer (buffer, 0, 4410);
    }
    service.setFile ("media/packs/beat.wav", contentOf (wav));

    auto& context = *EngineContext::getShared();
    context.deviceSetup.set (44100.0, 512);
    SamplePlayer track;
    track.setPlayHead (&context.playHead);
    track.prepareToPlay (44100.0, 512);

    track.loadEntry (juce::ValueTree ("clip").setProperty ("download_link", service.getAddress() + "media/packs/beat.wav", nullptr));
    const auto landed = root().getChildFile ("Downloads/media/packs/beat.wav");
    // The clip's path and its audio are both waited for, since a known path does not yet mean that
    // the samples are loaded.
    ASSERT_TRUE (pumpUntil ([&] { return track.getClipFile() == landed && track.holdsAudio(); }, 10000));
    EXPECT_EQ (contentOf (landed), contentOf (wav));

    // a preset download that fails ends the processor's wait for it
    service.setFault ("presets/download_preset/", StandInService::Fault::htmlError);
    TestProcessor reverb (2, "Reverb");
    reverb.finishConstruction();
    // No such preset exists locally, so loading it turns into a download request.
    reverb.loadPresetFile ("Missing");
    ASSERT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("presets/download_preset/").size() == 1; }));
    // The pending name has to be cleared on failure too; otherwise the processor would go on
    // waiting for a preset that never comes.
    EXPECT_TRUE (pumpUntil ([&] { return reverb.pendingPresetName.isEmpty() && ! reverb.getStore().isDownloading ({}); }));
    // Asking for the same preset again must send a second request, so the failure leaves nothing
    // behind that blocks the name.
    reverb.requestPresetDownload ("Missing");
    EXPECT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("presets/download_preset/").size() == 2; }));
}
