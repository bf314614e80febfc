// Audio, picture and preset uploads and the curators' pack edit against the stand-in service.
#include "framework/ShowMessage.h"
#include "online/API_Adaptor.h"
#include "online/ServiceSettings.h"
#include "support/StandInService.h"

#include <thread>

using namespace rivetta::test;

namespace
{
// Joins the names in the order of the parts, so comparing with one string also checks order and
// count.
juce::String partNames (const StandInService::Received& r)
{
    juce::StringArray names;
    for (const auto& part : r.parts)
        names.add (part.name);
    return names.joinIntoString (",");
}

// Returns the first match, or nullptr if no part has the name. The pointer refers into r, so r
// must outlive it.
const StandInService::Part* partNamed (const StandInService::Received& r, const juce::String& name)
{
    for (const auto& part : r.parts)
        if (part.name == name)
            return &part;
    return nullptr;
}

juce::String homePath() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName(); }
} // namespace

class StoreUploads : public StandInTest
{
protected:
    // Each test begins with an empty account tree and has to sign in itself. The sink collects
    // user messages so that tests can check that none were shown.
    void SetUp() override
    {
        StandInTest::SetUp();
        API_Adaptor::setAccountTree ({});
        setMessageSink ([this] (const juce::String& text) { notices.add (text); });
        folder = dataRoot.getAppData().getChildFile ("uploads");
        folder.createDirectory();
    }

    // The sink captures this fixture, so it is removed before the fixture goes away.
    void TearDown() override
    {
        setMessageSink ({});
        StandInTest::TearDown();
    }

    // The relative path may name subfolders, as in "a.b/Kick.wav"; they are created first. An
    // existing file is overwritten.
    juce::File write (const juce::String& relative, const juce::String& content = "RIFF audio")
    {
        const auto file = folder.getChildFile (relative);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }

    // A file of the size that holds one byte: the rest is a hole.
    juce::File sparse (const juce::String& name, juce::int64 size)
    {
        // Seeking to size - 1 and writing one byte gives exactly the size: for 200000001 the byte
        // lands at offset 200000000. The size must be at least 1. The stream closes on return,
        // before the caller asks for the size.
        const auto file = folder.getChildFile (name);
        juce::FileOutputStream out (file);
        out.setPosition (size - 1);
        out.writeByte (1);
        return file;
    }

    // The curator list is filled before signing in and holds the address of the test account.
    // signIn() alone leaves the account unprivileged.
    void signInPrivileged()
    {
        ServiceSettings::setPrivilegedAccounts ({ secretEmail });
        signIn();
    }

    // Stricter than having no pending requests: the worker thread and the timer must have stopped
    // too.
    static bool isIdle (API_Adaptor& client)
    {
        return ! client.hasPendingRequests() && ! client.isThreadRunning() && ! client.isTimerRunning();
    }

    juce::File folder;
    juce::StringArray notices;
};

TEST_F (StoreUploads, AudioThatCannotGoSendsNothing)
{
    signIn();
    const auto over = sparse ("big.wav", 200000001);
    // Had the file not been created, the upload would be refused as missing and the size case
    // would pass without testing the limit.
    ASSERT_EQ (over.getSize(), 200000001);

    API_Adaptor client;
    // The account is signed in for these rows, so each refusal has to come from the file itself.
    const std::pair<const char*, juce::File> cases[] = {
        { "a folder", folder },
        { "an empty path", juce::File() },
        { "over the size limit", over },
        { "no audio", write ("notes.txt") },
        { "no extension", write ("Beat") },
        { "a missing file", folder.getChildFile ("gone.wav") },
    };

    for (const auto& [what, file] : cases)
    {
        SCOPED_TRACE (what);
        EXPECT_FALSE (client.uploadAudio (file, "Beats").isValid());
    }

    // An email without an "id" doesn't count as signed in. The file is a good one, so the account
    // is the only reason left to refuse it.
    API_Adaptor::setAccountTree (juce::ValueTree ("userData").setProperty ("email", secretEmail, nullptr));
    EXPECT_FALSE (client.uploadAudio (write ("Kick.wav"), "Beats").isValid()) << "signed out";

    EXPECT_EQ (service.getNumRequests(), 0);
    // A message posted asynchronously would arrive in this time, so the empty list shows that
    // refusals are silent.
    pumpMessages (100);
    EXPECT_TRUE (notices.isEmpty());
}

TEST_F (StoreUploads, AudioGoesWithItsTitleAndTypeAndAnswersItsOwnReply)
{
    signIn();
    API_Adaptor client;

    struct Case
    {
        const char* relative;
        const char* pack;
        const char* title;
        const char* parts;
        const char* type;
    };
    // Only the last extension is cut from the title: "Beat.01.wav" gives "Beat.01", and the dot in
    // the folder "a.b" plays no part. An empty pack name leaves the pack part out.
    const Case cases[] = {
        { "Beat.01.wav", "Beats", "Beat.01", "user_id,title,pack,audio_file", "audio/wav" },
        { "a.b/Kick.wav", "", "Kick", "user_id,title,audio_file", "audio/wav" },
        { "Pad.aiff", "Pads", "Pad", "user_id,title,pack,audio_file", "audio/aiff" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.relative);
        const auto file = write (c.relative);
        // The call returns the service's answer, so the request has already been received and can
        // be read below without waiting.
        const auto reply = client.uploadAudio (file, c.pack);
        EXPECT_EQ (reply.getProperty ("id").toString(), "99");

        const auto sent = service.getRequests().getLast();
        EXPECT_EQ (sent.path, "/audioclip/upload_audio/");
        EXPECT_EQ (partNames (sent), c.parts);
        EXPECT_EQ (sent.parts[0].value, secretId);
        EXPECT_EQ (sent.parts[1].value, c.title);
        if (juce::String (c.pack).isNotEmpty())
        {
            EXPECT_EQ (sent.parts[2].value, c.pack);
        }
        // The audio is taken as the last part because its index depends on the pack: 3 with one, 2
        // without.
        const auto& audio = sent.parts.getReference (sent.parts.size() - 1);
        EXPECT_EQ (audio.fileName, file.getFileName());
        EXPECT_EQ (audio.contentType, c.type);
        EXPECT_EQ (audio.size, file.getSize());
    }
    EXPECT_EQ (client.getReplyFor (request ("audioclip/upload_audio/")).response.getProperty ("id").toString(), "99");

    // while the upload waits another reply is stored; an answer the list does not keep is still this one's
    StandInService::Route held;
    // The length is 10 because the text goes without its terminator. The answer carries no id, so
    // an id or name in the result could only come from another reply.
    held.body.append ("file:reply", 10);
    held.fault = StandInService::Fault::stall;
    service.setRoute ("audioclip/upload_audio/", held);

    juce::ValueTree reply;
    // uploadAudio blocks until the answer comes, so it runs on its own thread while this one
    // pumps, injects and releases. The result is written there and may be read only after join().
    std::thread uploader ([&] { reply = client.uploadAudio (write ("Late.wav"), {}); });
    // An ASSERT would return from the test here and destroy a thread that is still joinable, which
    // terminates the program.
    EXPECT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));
    EXPECT_TRUE (client.isUploading());
    client.injectReply (request ("presets/get_pack/"), R"({"id": 1, "name": "Other"})");
    // Must come before join(): the uploader is waiting for this very answer.
    service.release();
    uploader.join();

    EXPECT_TRUE (reply.isValid());
    EXPECT_FALSE (reply.hasProperty ("id"));
    EXPECT_FALSE (reply.hasProperty ("name"));

    // no service: a valid tree without an id, and the reply stored
    service.stop();
    const auto none = client.uploadAudio (write ("Solo.wav"), {});
    EXPECT_TRUE (none.isValid());
    EXPECT_FALSE (none.hasProperty ("id"));
    // The id 99 found under this path earlier is gone, so the failed upload did store a reply of
    // its own.
    EXPECT_FALSE (client.getReplyFor (request ("audioclip/upload_audio/")).response.hasProperty ("id"));
}

TEST_F (StoreUploads, TheBackgroundAudioUploadSendsTheSamePartsFromTheWorker)
{
    signIn();
    API_Adaptor client;
    const auto file = write ("x.y/Loop.flac");
    client.uploadAudioInBackground (file, {});
    // This upload returns nothing to wait on, so the test waits until the worker and the timer
    // have stopped.
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client); }, 15000));

    const auto sent = service.getRequestsTo ("audioclip/upload_audio/");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (partNames (sent[0]), "user_id,title,audio_file");
    // The title follows the same rule as in the direct upload: the folder "x.y" doesn't shorten
    // it.
    EXPECT_EQ (sent[0].parts[1].value, "Loop");
    EXPECT_EQ (sent[0].parts[2].fileName, "Loop.flac");
    EXPECT_EQ (client.getReplyFor (request ("audioclip/upload_audio/")).response.getProperty ("id").toString(), "99");
}

TEST_F (StoreUploads, ThumbnailsGoAsPngForCuratorsOnly)
{
    API_Adaptor client;
    const auto jpeg = folder.getChildFile ("pic.jpg");
    const unsigned char jpegStart[] = { 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F' };
    ASSERT_TRUE (jpeg.replaceWithData (jpegStart, sizeof (jpegStart)));
    // Asks the service anew at each call, so the counts below are always current.
    const auto thumbnails = [this] { return service.getRequestsTo ("audioclip/set_audio_thumbnail/"); };

    signIn();
    client.setAudioThumbnail (5, jpeg.getFullPathName());
    EXPECT_EQ (thumbnails().size(), 0) << "not privileged";

    signInPrivileged();
    client.setAudioThumbnail (5, jpeg.getFullPathName());
    // Checked with no pumping in between: the picture has been sent by the time the call returns.
    ASSERT_EQ (thumbnails().size(), 1);
    const auto sent = thumbnails()[0];
    EXPECT_EQ (sent.method, "POST");
    EXPECT_EQ (partNames (sent), "id,thumb_file");
    EXPECT_EQ (sent.parts[0].value, "5");
    EXPECT_EQ (sent.parts[1].fileName, "pic.jpg");
    // The type is image/png even for "pic.jpg", while the file name and the size stay those of the
    // file.
    EXPECT_EQ (sent.parts[1].contentType, "image/png");
    EXPECT_EQ (sent.parts[1].size, jpeg.getSize());

    // One byte over the limit, a missing file and an empty path are all refused for a curator too,
    // so the count stays at 1.
    client.setAudioThumbnail (5, sparse ("big.png", 20000001).getFullPathName());
    client.setAudioThumbnail (5, folder.getChildFile ("gone.png").getFullPathName());
    client.setAudioThumbnail (5, {});
    EXPECT_EQ (thumbnails().size(), 1);

    // the limit itself still goes
    client.setAudioThumbnail (6, sparse ("limit.png", 20000000).getFullPathName());
    ASSERT_EQ (thumbnails().size(), 2);
    EXPECT_EQ (thumbnails()[1].parts[1].size, 20000000);

    // Unlike an audio upload, a thumbnail leaves no stored reply, neither when sent nor when
    // refused.
    EXPECT_EQ (client.getNumReplies(), 0);
    pumpMessages (100);
    EXPECT_TRUE (notices.isEmpty());
}

TEST_F (StoreUploads, OnlyCuratorsAddPresetsToPacksAndAFailureLeavesNoTrace)
{
    API_Adaptor client;
    // Reads the service's list at each call, so an edit is counted as soon as it has been
    // received.
    const auto edits = [this] { return service.getRequestsTo ("presets/add_preset_to_pack/"); };

    signIn();
    client.addPresetToPack (5, 6);
    EXPECT_EQ (edits().size(), 0) << "not privileged";

    signInPrivileged();
    client.addPresetToPack (5, 6);
    ASSERT_EQ (edits().size(), 1);
    EXPECT_EQ (edits()[0].method, "POST");
    // The ids go as plain form fields, not as parts, with the preset before the pack.
    EXPECT_EQ (edits()[0].fieldNames, juce::StringArray ("preset_id", "pack_id"));
    EXPECT_EQ (edits()[0].fieldValues, juce::StringArray ("5", "6"));

    // With the service gone the privileged call fails, and neither a stored reply nor a message to
    // the user may tell of it.
    service.stop();
    client.addPresetToPack (5, 6);
    EXPECT_EQ (client.getNumReplies(), 0);
    pumpMessages (100);
    EXPECT_TRUE (notices.isEmpty());
}

TEST_F (StoreUploads, PresetUploadsAreQueuedWithTheirDescription)
{
    signIn();
    API_Adaptor client;
    const auto presetA = write ("A.fx", "<preset a/>"), presetB = write ("B.fx", "<preset b/>");

    // Mixes properties that are sent with some that must not be: "State", "OWNED" and the empty
    // "tags" are missing from the expected parts. The home folder in the comments is expected to
    // be shortened to "~".
    juce::ValueTree info ("meta");
    info.setProperty ("name", "Warm", nullptr);
    info.setProperty ("State", "chunk", nullptr);
    info.setProperty ("OWNED", 1, nullptr);
    info.setProperty ("tags", "", nullptr);
    info.setProperty ("product_version", "1.0", nullptr);
    info.setProperty ("comments", homePath() + "/x.fx", nullptr);
    // The id of this child becomes the audio_clip part, here "12".
    juce::ValueTree asset ("asset");
    asset.setProperty ("id", 12, nullptr);
    info.appendChild (asset, nullptr);

    // the worker is held by another request while the uploads queue
    service.setFault ("presets/get_pack/", StandInService::Fault::stall);
    client.postRequest (request ("presets/get_pack/"), false);
    // The uploads below must find the worker busy, so that all three calls meet in the queue.
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    client.uploadPreset (info, presetA.getFullPathName());
    // The same file with the same description again: three calls are expected to give two uploads,
    // A.fx once and B.fx once.
    client.uploadPreset (info, presetA.getFullPathName());
    client.uploadPreset (info, presetB.getFullPathName());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, returnsAtOnceMs);
    // The caller's own tree is changed during the call, while the worker is still held, so the new
    // version doesn't depend on the upload being sent.
    EXPECT_EQ (info.getProperty ("product_version").toString(), "8.28");
    // Index 4 follows name, State, OWNED and tags. Removing and adding the property again would
    // have moved it behind the comments, to index 5.
    EXPECT_EQ (info.getPropertyName (4).toString(), "product_version") << "replaced in place";

    service.setFault ("presets/get_pack/", StandInService::Fault::none);
    service.release();
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client); }, 15000));

    const auto sent = service.getRequestsTo ("presets/upload_preset/");
    ASSERT_EQ (sent.size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (sent[i].method, "POST");
        // The properties keep their order in the tree, then come the clip, the address and the
        // file.
        EXPECT_EQ (partNames (sent[i]), "name,product_version,comments,audio_clip,user_email,preset_file");
        EXPECT_EQ (sent[i].parts[0].value, "Warm");
        EXPECT_EQ (sent[i].parts[1].value, "8.28");
        EXPECT_EQ (sent[i].parts[2].value, "~/x.fx");
        EXPECT_EQ (sent[i].parts[3].value, "12");
        EXPECT_EQ (sent[i].parts[4].value, secretEmail);
        EXPECT_EQ (sent[i].parts[5].contentType, "txt");
    }
    EXPECT_EQ (sent[0].parts[5].fileName, "A.fx");
    // The contents show that each queued upload kept its own file, and that they left in the order
    // they were queued.
    EXPECT_EQ (sent[0].parts[5].data.toString(), "<preset a/>");
    EXPECT_EQ (sent[1].parts[5].fileName, "B.fx");

    // the reply reaches the client's listeners
    EXPECT_TRUE (client.getReplyFor (request ("presets/upload_preset/")).response.getChildWithName ("preset").isValid());
}

TEST_F (StoreUploads, APresetUploadSignedOutSendsAnEmptyAddressAndNoClipWithoutAnId)
{
    API_Adaptor client;
    const auto preset = write ("P.fx", "<preset/>");

    // No product_version is set here, yet the part is expected, because the upload adds it. The
    // asset child has no id, so there must be no audio_clip part.
    juce::ValueTree info ("meta");
    info.setProperty ("name", "Plain", nullptr);
    info.appendChild (juce::ValueTree ("asset"), nullptr);
    client.uploadPreset (info, preset.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client); }, 15000));

    const auto sent = service.getRequestsTo ("presets/upload_preset/");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (partNames (sent[0]), "name,product_version,user_email,preset_file");
    // Signed out, the address part is still sent, with an empty value.
    EXPECT_EQ (partNamed (sent[0], "user_email")->value, "");

    // nothing goes for a file that is not there, and an invalid description gets nothing written
    client.uploadPreset ({}, folder.getChildFile ("gone.fx").getFullPathName());
    // The description is a usable one, so the empty path alone has to stop this upload.
    client.uploadPreset (info, {});
    pumpMessages (200);
    EXPECT_TRUE (isIdle (client));
    // The one request is the upload made at the start of the test.
    EXPECT_EQ (service.getRequestsTo ("presets/upload_preset/").size(), 1);
}
