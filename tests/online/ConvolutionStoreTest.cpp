// The convolution reverb's response files against the stand-in service on 127.0.0.1: where a stored
// name may lead, the background fetch of a missing collection file, which downloads are loaded, and the
// upload of the response the user chose.
#include "effects/motion/convolution/ConvolutionProcessor.h"
#include "effects/motion/echothief/EchoThiefProcessor.h"
#include "framework/StoredAudioPaths.h"
#include "online/ProcessorStore.h"
#include "support/ResponseFileSupport.h"
#include "support/StandInService.h"

using namespace rivetta::test;

namespace
{
// The cast is to a reference, so a store of another type throws std::bad_cast instead of giving a
// null pointer.
API_Adaptor& clientOf (InternalPlugin& p) { return dynamic_cast<ProcessorStore&> (p.getStore()).webClient; }

// The three are checked together because work moves between them: a finished look-up can queue a
// download, and the thread may still be running when the queue is already empty.
bool isIdle (API_Adaptor& client) { return ! client.hasPendingRequests() && ! client.isDownloading ({}) && ! client.isThreadRunning(); }

// A file that cannot be read gives an empty block, not an error.
juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

class ConvolutionStore : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        collection.createDirectory();
    }

    // An empty name leaves its property out, so the state looks like one that never had it.
    // preset_name and presetName are two different properties, and the tests tell them apart.
    static juce::ValueTree stateWith (const juce::String& file, const juce::String& presetName, const juce::String& altName = {})
    {
        juce::ValueTree state ("state");
        state.setProperty ("file", file, nullptr);
        if (presetName.isNotEmpty())
            state.setProperty ("preset_name", presetName, nullptr);
        if (altName.isNotEmpty())
            state.setProperty ("presetName", altName, nullptr);
        return state;
    }

    // Counts from the start of the test, so a loop over cases has to compare it with an earlier
    // value.
    int numFetches() const { return service.getRequestsTo ("audioclip/get_audio_info/").size(); }

    // The download link the service names for a collection file, and where the client puts it.
    static juce::String servedPathFor (const juce::String& name) { return "devev-ivodez/Media/1/EchoThief/" + name; }
    juce::String linkFor (const juce::String& name) const { return service.getAddress() + servedPathFor (name); }
    // Asks the client where it would store a link, so the expected paths follow its own rule
    // instead of repeating it.
    static juce::File downloadFor (const juce::String& link) { return juce::File (API_Adaptor::fetchPathForLink (juce::URL (link))); }

    void answerFetchWith (const juce::String& link)
    {
        service.setReply ("audioclip/get_audio_info/", 200, R"({"download_link": ")" + link + R"("})");
    }

    // Set when the fixture is constructed, after the base class part, which holds the dataRoot
    // that the next member uses.
    const juce::File collection = StoredAudioPaths::echoThiefFolder();
    const juce::File outside = dataRoot.getAppData().getChildFile ("elsewhere");
};
} // namespace

TEST_F (ConvolutionStore, AStoredNameOpensOnlyWhatThePathRulesAllow)
{
    const auto absolute = writeUnitImpulse (outside.getChildFile ("abs.wav"));
    const auto notes = outside.getChildFile ("notes.txt");
    notes.replaceWithText ("not audio");
    const auto inCollection = writeUnitImpulse (collection.getChildFile ("x.wav"));
    const auto bigHall = writeUnitImpulse (collection.getChildFile ("Big_Hall.wav"));
    // This file and the next two are bait: "sub/x.wav", "../up" and "..\..\x.wav" would find them
    // if those names were followed as written.
    writeUnitImpulse (collection.getChildFile ("sub").getChildFile ("x.wav"));
    writeUnitImpulse (collection.getParentDirectory().getChildFile ("up.wav"));
    writeUnitImpulse (collection.getParentDirectory().getParentDirectory().getChildFile ("x.wav"));

    struct Case
    {
        juce::String file, presetName;
        // Left empty, it means that nothing may be loaded.
        juce::File loaded;
        bool asks = false;
    };
    // A full path is taken as it is, without falling back when the file is missing. A backslash
    // path is cut down to its last part, so "C:\IR\x.wav" opens x.wav in the collection. "y.wav"
    // is not there, so "Big Hall" leads to Big_Hall.wav. Names with a forward slash that are not
    // full paths load nothing, even though Big_Hall.wav exists.
    const Case cases[] = {
        { absolute.getFullPathName(), "Big Hall", absolute },
        { outside.getChildFile ("missing.wav").getFullPathName(), "Big Hall", {} },
        { "x.wav", "Big Hall", inCollection },
        { "C:\\IR\\x.wav", "", inCollection },
        { "..\\..\\x.wav", "", inCollection },
        { "y.wav", "Big Hall", bigHall },
        { "sub/x.wav", "Big Hall", {} },
        { "\\\\host\\share\\x.wav", "Big Hall", {} },
        { "//host/x.wav", "Big Hall", {} },
        { "file://" + absolute.getFullPathName(), "Big Hall", {} },
        { notes.getFullPathName(), "Big Hall", {} },
        // no "../up.wav" is looked for: the name is asked of the service instead
        { "y.wav", "../up", {}, true },
    };

    for (const auto& c : cases)
    {
        const auto before = numFetches();
        ConvolutionProcessor p;
        p.loadExtraState (stateWith (c.file, c.presetName));
        EXPECT_EQ (p.getImpulseResponsePath(), c.loaded == juce::File() ? juce::String() : c.loaded.getFullPathName()) << c.file;
        // A question to the service would go out in the background, so the count below means
        // something only once the client is idle.
        EXPECT_TRUE (pumpUntil ([&] { return isIdle (clientOf (p)); }));
        EXPECT_EQ (numFetches() - before, c.asks ? 1 : 0) << c.file;
    }
}

TEST_F (ConvolutionStore, AMissingCollectionFileIsFetchedInTheBackgroundAndLoadedWhenItArrives)
{
    ConvolutionProcessor p;
    signIn(); // after the processor, whose shared data brings the program's own account tree
    const auto link = linkFor ("Big_Hall.wav");
    answerFetchWith (link);
    const auto response = writeUnitImpulse (outside.getChildFile ("served.wav"));
    // The file is served from the very path that the link names, so the look-up and the download
    // fit together.
    service.setFile (servedPathFor ("Big_Hall.wav"), bytesOf (response));

    // with the service holding the question, the state still loads at once
    service.setFault ("audioclip/get_audio_info/", StandInService::Fault::stall);
    p.loadExtraState (stateWith ("x.wav", "Big Hall"));
    // Checked while the service is still silent: a load that waited for the answer would not have
    // returned yet.
    EXPECT_EQ (p.getImpulseResponsePath(), juce::String());
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));
    // The fault is cleared before the release, so that the held question is answered and later
    // ones are not held again.
    service.setFault ("audioclip/get_audio_info/", StandInService::Fault::none);
    service.release();

    ASSERT_TRUE (pumpUntil ([&] { return p.getImpulseResponsePath().isNotEmpty(); }, 10000));
    // The loaded file is the downloaded copy, not the one in the outside folder that its bytes
    // came from.
    EXPECT_EQ (p.getImpulseResponsePath(), downloadFor (link).getFullPathName());
    EXPECT_TRUE (API_Adaptor::isInsideDownloadFolders (juce::File (p.getImpulseResponsePath())));

    const auto asked = service.getRequestsTo ("audioclip/get_audio_info/");
    ASSERT_EQ (asked.size(), 1);
    // The question carries the preset name with its space, not the file name with the underscore.
    EXPECT_EQ (asked[0].field ("file"), "Big Hall");
    EXPECT_EQ (asked[0].field ("pack"), "EchoThief");
    EXPECT_EQ (asked[0].field ("email"), secretEmail);

    // Waits for the stored replies to be gone too, not just for the transfers to end.
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (clientOf (p)) && clientOf (p).getNumReplies() == 0; }));
}

TEST_F (ConvolutionStore, AFetchedResponseLandsInTheCollectionFolderUnderItsDecodedName)
{
    ConvolutionProcessor p;
    // Both %20 and + stand for a space in this link, so "My%20Room+2.wav" has to land as "My Room
    // 2.wav".
    answerFetchWith (service.getAddress() + "devev-ivodez/Media/1/EchoThief/My%20Room+2.wav");
    service.setFile ("devev-ivodez/Media/1/EchoThief/My Room 2.wav", bytesOf (writeUnitImpulse (outside.getChildFile ("served.wav"))));

    p.loadExtraState (stateWith ("x.wav", "My Room 2"));
    const auto landed = collection.getChildFile ("My Room 2.wav");
    ASSERT_TRUE (pumpUntil ([&] { return p.getImpulseResponsePath() == landed.getFullPathName(); }, 10000));
    EXPECT_TRUE (landed.existsAsFile());
    // The arrival of the file must lead to one load, not to a second one for the same download.
    EXPECT_EQ (p.getNumLoads(), 1);

    const auto asked = service.getRequestsTo ("audioclip/get_audio_info/");
    ASSERT_EQ (asked.size(), 1);
    // Checks the order of the fields as well: pack comes first.
    EXPECT_EQ (asked[0].fieldNames[0], "pack");
    EXPECT_EQ (asked[0].field ("pack"), "EchoThief");
    EXPECT_EQ (asked[0].field ("file"), "My Room 2");
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (clientOf (p)); }));
}

TEST_F (ConvolutionStore, AnEmptyPresetNameAsksByTheOtherNameButIsNoFileName)
{
    // Two traps: Big_Hall.wav would be loaded if the other name served as a file name, and ".wav"
    // if the empty preset name did.
    writeUnitImpulse (collection.getChildFile ("Big_Hall.wav"));
    writeUnitImpulse (collection.getChildFile (".wav"));
    answerFetchWith (linkFor ("Hall_2.wav"));

    ConvolutionProcessor p;
    p.loadExtraState (stateWith ("x.wav", {}, "Big Hall"));
    // The service has no Hall_2.wav to serve, so the download fails and the path below stays
    // empty.
    ASSERT_TRUE (pumpUntil ([&] { return numFetches() == 1 && isIdle (clientOf (p)); }));
    EXPECT_EQ (service.getRequestsTo ("audioclip/get_audio_info/")[0].field ("file"), "Big Hall");
    EXPECT_EQ (p.getImpulseResponsePath(), juce::String());
}

TEST_F (ConvolutionStore, OnlyTheNewestDownloadThisProcessorAskedForIsLoaded)
{
    ConvolutionProcessor p;
    auto& client = clientOf (p);
    auto& store = p.getStore();

    // two answers to two questions name two files; the service has neither, so both downloads fail
    const juce::String links[] = { linkFor ("Older.wav"), linkFor ("Newer.wav") };
    // Each round waits until the client is idle, so that the second question gets the second link
    // and not the first.
    for (const auto& link : links)
    {
        answerFetchWith (link);
        store.fetchAudioFile ("Big Hall", ConvolutionProcessor::packName);
        ASSERT_TRUE (pumpUntil ([&] { return isIdle (client) && client.getNumReplies() == 0; }));
    }
    EXPECT_EQ (p.getImpulseResponsePath(), juce::String());

    // later both files are there, and their downloads are announced together, with one nobody asked for
    // and one outside the download folders
    const auto addDownload = [&client] (const juce::File& f, juce::uint32 time) {
        ApiReply r;
        // Built to look like a finished download: the request is the local file's address, the
        // text its full path and the status 1.
        r.request = juce::URL (f);
        r.text = f.getFullPathName();
        r.status = 1;
        r.time = time;
        // The list is shared with the client's worker thread, so it is changed under the client's
        // lock.
        const juce::ScopedLock sl (client.replyLock);
        client.replies.add (r);
    };

    const auto now = juce::Time::getMillisecondCounter();
    const auto older = writeUnitImpulse (downloadFor (links[0])), newer = writeUnitImpulse (downloadFor (links[1]));
    // The times set a trap. The two latest entries, at now and now - 5, are the file outside the
    // folders and the one not asked for, so going by time alone would choose wrongly. Newer.wav at
    // now - 10 is the latest that qualifies.
    addDownload (older, now - 20);
    addDownload (newer, now - 10);
    addDownload (writeUnitImpulse (downloadFor (linkFor ("Other.wav"))), now - 5);
    addDownload (writeUnitImpulse (outside.getChildFile ("Newer.wav")), now);

    p.handleWebReply();
    EXPECT_EQ (p.getImpulseResponsePath(), newer.getFullPathName());
    EXPECT_EQ (p.getNumLoads(), 1);
    // The entries that were not loaded are cleared away as well, so they cannot come up again.
    EXPECT_EQ (client.getNumReplies(), 0);

    // the two asked for were taken: announced again, they load nothing
    addDownload (older, now);
    p.handleWebReply();
    EXPECT_EQ (p.getNumLoads(), 1);
}

TEST_F (ConvolutionStore, OnlyTheResponseTheUserChoseIsSharedAndOnlyWithConsent)
{
    EchoThiefProcessor p;
    signIn();
    service.setReply ("audioclip/upload_audio/", 200, R"({"id": 5})");
    const auto chosen = writeResponse (outside.getChildFile ("Cave Room.aif"), { { 0, 1.0f } }, 1);
    const auto notes = outside.getChildFile ("notes.txt");
    notes.replaceWithText ("text");

    auto& client = clientOf (p);
    const auto uploads = [this] { return service.getRequestsTo ("audioclip/upload_audio/"); };

    // a response a state loaded is not the user's to share
    p.convolution.loadImpulseResponse (writeUnitImpulse (outside.getChildFile ("state.wav")).getFullPathName());
    // This call and the two uploads after it each lack one condition: here the response came from
    // a state, next the chosen file is not audio, and last the consent is missing.
    p.uploadLinkedAudio (true);
    p.convolution.loadUserImpulseResponse (notes.getFullPathName());
    p.uploadLinkedAudio (true);
    p.convolution.loadUserImpulseResponse (chosen.getFullPathName());
    p.uploadLinkedAudio (false);
    // Waiting for idle first gives a wrongly queued upload the time to show up in the count.
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client); }));
    EXPECT_EQ (uploads().size(), 0);

    // with consent it goes in the background: the call returns while the service holds it
    service.setFault ("audioclip/upload_audio/", StandInService::Fault::stall);
    p.uploadLinkedAudio (true);
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));
    service.setFault ("audioclip/upload_audio/", StandInService::Fault::none);
    service.release();
    // isIdle does not cover uploads, so they are checked separately.
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client) && ! client.isUploading(); }));

    const auto sent = uploads();
    ASSERT_EQ (sent.size(), 1);
    juce::String contentType, fileName;
    // The file part is found by its name. Its content type has to follow from the .aif ending, and
    // its file name goes out without the folder.
    for (const auto& part : sent[0].parts)
        if (part.name == "audio_file")
            contentType = part.contentType, fileName = part.fileName;
    EXPECT_EQ (contentType, "audio/aiff");
    EXPECT_EQ (fileName, "Cave Room.aif");

    juce::StringPairArray fields;
    // The parts without a file name are the plain form fields.
    for (const auto& part : sent[0].parts)
        if (part.fileName.isEmpty())
            fields.set (part.name, part.value);
    // The title is the chosen file's name without its extension.
    EXPECT_EQ (fields["title"], "Cave Room");
    EXPECT_EQ (fields["pack"], "EchoThief");
    EXPECT_EQ (fields["user_id"], secretId);
}
