// A clip track's saved state where it meets the account, the web service and the media library.
#include "app/MySharedData.h"
#include "framework/DataFolders.h"
#include "library/LibraryManager.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"

#include "support/TrackStateFixture.h"

#include <thread>

using namespace rivetta::test;

class TrackStateTest : public TrackStateFixture
{
protected:
    // Held for the whole test. Tests that write an account into its userData take the properties
    // out again before they end, so that nobody stays signed in.
    std::shared_ptr<MySharedData> app = getSharedData();
};

TEST_F (TrackStateTest, UnsavedRecordingIsWrittenInTheBackgroundUnderTheAccountFolder)
{
    fillClip (22050);
    const auto file = saveRecording();
    // With no id, title or pack set, the path is built from the fallbacks alone: -1 for the
    // account, User for the pack and untitled for the title.
    EXPECT_EQ (file, mediaDownloadsFolder().getChildFile ("-1/User/untitled.wav"));
    ASSERT_TRUE (file.existsAsFile());

    juce::WavAudioFormat wav;
    // The reader takes over the stream, and true has the stream deleted as well when the format
    // can't be opened, so the raw new doesn't leak.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    // Tells float samples from 32 bit integers, which have the same width.
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->lengthInSamples, 22050);

    // a second save writes nothing new
    const auto again = saveTrack();
    EXPECT_EQ (again["path"].toString(), file.getFullPathName());
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (TrackStateTest, RecordingNamesComeFromTitlePackAndAccount)
{
    app->userData.setProperty ("id", 42, nullptr);
    const auto account = mediaDownloadsFolder().getChildFile ("42");
    const auto other = account.getChildFile ("Funk/Bass Line.wav");
    // create() makes the parent folders as well, so the name is already taken when the recording
    // looks for one.
    ASSERT_TRUE (other.create());
    other.replaceWithText ("another recording");

    track->metaTree.setProperty ("title", "Bass Line", nullptr);
    track->metaTree.setProperty ("pack", "Funk", nullptr);
    fillClip (1000);
    EXPECT_EQ (saveRecording(), account.getChildFile ("Funk/Bass Line 2.wav"));
    EXPECT_EQ (other.loadFileAsString(), "another recording");

    track->getClip().clear();
    // The old path has to be gone before the clip is filled again, because a clip that already has
    // its file keeps it when saved, as the first test shows.
    ASSERT_TRUE (pumpUntil ([&] { return track->getClip().getPath().isEmpty(); }));
    // Used as they stand, such names walk through folders: 42/Funk/../../x would end up beside 42.
    // Only the containment is checked, not the spelling that results.
    track->metaTree.setProperty ("title", "../../x", nullptr);
    track->metaTree.setProperty ("pack", "a/b", nullptr);
    fillClip (1000);
    const auto escaped = saveRecording();
    EXPECT_TRUE (escaped.isAChildOf (account)) << escaped.getFullPathName();
    app->userData.removeProperty ("id", nullptr);
}

TEST_F (TrackStateTest, TrackWithoutStoreAssetAsksForItsRecordInTheBackground)
{
    auto transport = std::make_shared<RecordingTransport>();
    ServiceTransport::setCurrent (transport);
    ServiceSettings::setWebServiceEndpoint ("https://service.example.org/");

    juce::ValueTree state ("SamplePlayer");
    // A Windows path, whatever system the test runs on, so the name sent must be cut at the
    // backslashes to give Groove.wav.
    state.getOrCreateChildWithName ("samplePlayer", nullptr).setProperty ("path", "C:\\Loops\\Groove.wav", nullptr);
    track->loadExtraState (state);

    EXPECT_TRUE (pumpUntil ([&] { return transport->getRequestsTo ("audioclip/get_audio_info/").size() == 1; }));
    const auto requests = transport->getRequestsTo ("audioclip/get_audio_info/");
    ASSERT_EQ (requests.size(), 1);
    EXPECT_FALSE (requests[0].fromMessageThread);
    // Names and values are parallel lists. If filename were missing, indexOf gives -1 and the
    // StringArray answers with an empty string, so the check fails without a bad access.
    EXPECT_EQ (requests[0].url.getParameterValues()[requests[0].url.getParameterNames().indexOf ("filename")], "Groove.wav");

    ServiceTransport::setCurrent (nullptr);
    ServiceSettings::reset();
}

TEST_F (TrackStateTest, SignedInSaveQueuesTheClipUploadOnTheClientsWorker)
{
    auto transport = std::make_shared<RecordingTransport>();
    ServiceTransport::setCurrent (transport);
    ServiceSettings::setWebServiceEndpoint ("https://service.example.org/");
    // Holding the upload keeps it unfinished, so that saveTrack() returning at all proves that the
    // save doesn't wait for it.
    transport->holdRequestsTo ("audioclip/upload_audio/");
    app->userData.setProperty ("id", 42, nullptr);
    app->userData.setProperty ("email", "someone@example.org", nullptr);

    // a file the user loaded in the program: only such files (and recordings) go up
    const auto clipFile = writeWav (dataRoot.getAppData().getChildFile ("Groove.wav"), 44100.0, 4410);
    track->loadMediaFile (clipFile.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return track->holdsAudio() && ! track->getClip().isThreadRunning(); }));
    track->metaTree.setProperty ("pack", "Funk", nullptr);

    const auto saved = saveTrack(); // returns while the upload is held
    EXPECT_EQ (saved["path"].toString(), clipFile.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return transport->getNumHeld() == 1; }));

    const auto uploads = transport->getRequestsTo ("audioclip/upload_audio/");
    ASSERT_EQ (uploads.size(), 1);
    EXPECT_FALSE (uploads[0].fromMessageThread);
    const auto& url = uploads[0].url;
    auto param = [&url] (const char* name) { return url.getParameterValues()[url.getParameterNames().indexOf (name)]; };
    EXPECT_EQ (param ("user_id"), "42");
    // No title was set, so the file name without its extension takes its place.
    EXPECT_EQ (param ("title"), "Groove");
    EXPECT_EQ (param ("pack"), "Funk");

    transport->release();
    app->userData.removeProperty ("id", nullptr);
    app->userData.removeProperty ("email", nullptr);
    ServiceTransport::setCurrent (nullptr);
    ServiceSettings::reset();
}

TEST_F (TrackStateTest, SaveNotesPlaySettingsInTheClipsLibraryEntry)
{
    const auto clipFile = writeWav (dataRoot.getAppData().getChildFile ("Noted.wav"), 44100.0, 4410);
    ASSERT_TRUE (track->getClip().loadFile (clipFile));
    ASSERT_TRUE (pumpUntil ([&] { return ! track->getClip().isLoading() && ! track->getClip().isThreadRunning(); }));

    auto* library = app->getLibraryManager();
    // A ValueTree is a shared handle: after appendChild this variable still refers to the node in
    // the library, so the note can be read from it below.
    juce::ValueTree entry ("clip");
    entry.setProperty ("path", clipFile.getFullPathName(), nullptr);
    library->getSamples().appendChild (entry, nullptr);
    juce::ValueTree unrelated ("clip");
    unrelated.setProperty ("path", "/elsewhere.wav", nullptr);
    library->getSamples().appendChild (unrelated, nullptr);

    track->setCuePosition (1, 0.3f);
    // a host saves from a thread of its own: the note reaches the library on the message thread
    std::atomic<bool> saved { false };
    std::thread host ([&] {
        saveTrack();
        saved = true;
    });
    // This thread delivers the messages, so it must pump while the host thread saves. An ASSERT
    // here could return with the thread still joinable, and its destructor would then end the
    // whole program.
    EXPECT_TRUE (pumpUntil ([&] { return saved.load() && entry.hasProperty ("playPoint1"); }));
    host.join();
    // 0.3f is about 0.300000012 as a double, hence the tolerance.
    EXPECT_NEAR ((double) entry["playPoint1"], 0.3, 1.0e-6);
    EXPECT_TRUE (entry.hasProperty ("playMode"));
    EXPECT_FALSE (unrelated.hasProperty ("playMode"));
}
