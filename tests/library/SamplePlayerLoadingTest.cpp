/*
 * Brings audio into a sample player by each of several ways, among them file paths, library
 * entries, menu results, finished downloads and a host's saved state, and checks which clip it
 * then holds and what it sends to the store. A recording transport takes the place of the network
 * and can hold requests, which lets a test look at the player while one is in flight. Loading and
 * uploading go on in the background, so tests pump messages until the player reports the state
 * they need. Account, ownership records, endpoint and open windows are shared by the whole
 * process, so the fixture resets them after each test.
 */
#include "app/MySharedData.h"
#include "library/LibraryManager.h"
#include "ui/library/LibraryWindows.h"
#include "framework/OwnershipRecords.h"
#include "support/SamplePlayerTestSupport.h"
#include "online/API_Adaptor.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"
#include "support/ScreenTestSupport.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/StyleSheet.h"

using namespace rivetta::test;

namespace
{
// Also decides which download links are followed: in these tests a link is fetched only when it
// has this scheme and host. The path need not lie below this one.
const juce::String endpoint { "https://store.example.org/api/" };
const juce::String email { "curator@example.org" };
constexpr int accountId = 42;

void writeAudio (const juce::File& file, int numSamples = 4410)
{
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    // A file stream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    ASSERT_NE (out, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (out.get(), 44100.0, 2, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream from the moment it is created. Letting go earlier would leak the
    // stream if no writer could be made, and not letting go would delete it twice.
    out.release();

    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f)), buffer.setSample (1, i, 0.0f);
    // The file is complete only when the writer is destroyed on return, because that is when the
    // header gets its final lengths.
    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}
} // namespace

class TrackLoading : public TrackTest
{
protected:
    void SetUp() override
    {
        // Transport and endpoint are set before the base class runs, so whatever it sets up
        // already finds them.
        ServiceTransport::setCurrent (service);
        ServiceSettings::setWebServiceEndpoint (endpoint);
        OwnershipRecords::getShared().clear();
        TrackTest::SetUp();
        folder = dataRoot.getAppData().getChildFile ("audio");
        folder.createDirectory();
    }

    void TearDown() override
    {
        // Windows go before the base class cleans up, because a browser window refers to the
        // player as its owner. The transport and the settings are reset last, when the player no
        // longer needs them.
        rivetta::test::deleteOpenScreens();
        TrackTest::TearDown();
        app->userData.removeProperty ("id", nullptr);
        app->userData.removeProperty ("email", nullptr);
        OwnershipRecords::getShared().clear();
        ScanForAudioWindow::getOpenWindows().clear();
        ServiceTransport::setCurrent (nullptr);
        ServiceSettings::reset();
    }

    // Only fills in the shared user data, which is where the account is read from; no request is
    // sent.
    void signIn()
    {
        app->userData.setProperty ("id", accountId, nullptr);
        app->userData.setProperty ("email", email, nullptr);
    }

    std::shared_ptr<MySharedData> app = getSharedData();

    // True at once if the player already holds a clip, so it proves a load only on an empty
    // player. For a second load, compare the clip's file instead.
    bool waitLoaded()
    {
        return pumpUntil ([&] { return track->holdsAudio(); });
    }

    std::shared_ptr<RecordingTransport> service = std::make_shared<RecordingTransport>();
    juce::File folder;
};

TEST_F (TrackLoading, APreviewGivesWayToItsFullFileOnlyWhenTheRecordsOwnTheAsset)
{
    // The "_p" name is the preview. Both full versions are present, so the test also shows that
    // FLAC is preferred to WAV.
    for (const char* name : { "loop_p.wav", "loop.wav", "loop.flac" })
        writeAudio (folder.getChildFile (name));
    signIn();

    for (const bool owned : { false, true })
    {
        // A new player for each round, since the last one already holds audio and waitLoaded would
        // return at once.
        track = std::make_unique<SamplePlayer>();
        track->prepareToPlay (44100.0, 512);
        track->getAssetTree().setProperty ("id", 5, nullptr);
        // The record must match both the signed-in account and the asset's id, here 42 and 5, to
        // count as ownership.
        if (owned)
            OwnershipRecords::getShared().recordClip (accountId, 5);

        track->loadMediaFile (folder.getChildFile ("loop_p.wav").getFullPathName());
        ASSERT_TRUE (waitLoaded()) << owned;
        EXPECT_EQ (track->getClipFile().getFileName(), owned ? "loop.flac" : "loop_p.wav");
        // The flag comes from the ownership records and is put on the asset alone; metaTree stays
        // without it.
        EXPECT_EQ (track->getAssetTree().hasProperty ("owned"), owned);
        EXPECT_FALSE (track->metaTree.hasProperty ("owned"));
    }
}

TEST_F (TrackLoading, PreviewNamesDecideWhetherTheClipIsUsable)
{
    for (const char* name : { "drums_p.mp3", "drums.mp3" })
    {
        const auto f = folder.getChildFile (name);
        // The content cannot be decoded, and the answer is read right after the call. So the
        // file's name alone decides, before any audio is loaded.
        f.replaceWithText ("not really audio");
        track->loadMediaFile (f.getFullPathName());
        EXPECT_EQ (track->canUseCurrentContent(), juce::String (name) == "drums.mp3") << name;
        // Lets this load end, so that it does not overlap with the next round's.
        pumpUntil ([&] { return ! track->isLoading(); });
    }

    track->loadMediaFile ({});
    EXPECT_TRUE (track->canUseCurrentContent());
}

TEST_F (TrackLoading, LibraryEntriesUseTheFirstSourceThatExists)
{
    const auto wav = folder.getChildFile ("hit.wav");
    writeAudio (wav);

    juce::ValueTree entry ("Sample");
    // This source is looked at first, but its file is missing, so the one under "path" is used.
    entry.setProperty ("audioFile", folder.getChildFile ("gone.wav").getFullPathName(), nullptr);
    entry.setProperty ("path", wav.getFullPathName(), nullptr);
    track->loadEntry (entry);
    ASSERT_TRUE (waitLoaded());
    EXPECT_EQ (track->getClipFile(), wav);

    // only a store link whose file is missing: one download, nothing loaded
    auto fresh = std::make_unique<SamplePlayer>();
    juce::ValueTree store ("clip");
    store.setProperty ("download_link", "https://store.example.org/media/packs/beat.wav", nullptr);
    // Holding the reply keeps the first download in flight while the same entry is loaded again.
    // Both calls together may send only one request.
    service->holdRequestsTo ("beat.wav");
    fresh->loadEntry (store);
    fresh->loadEntry (store);
    EXPECT_TRUE (fresh->isDownloading());
    EXPECT_EQ (fresh->getClipFile(), juce::File());
    EXPECT_TRUE (pumpUntil ([&] { return service->getNumHeld() == 1; }));
    service->release();
    EXPECT_TRUE (pumpUntil ([&] { return ! fresh->isDownloading(); }));
    EXPECT_EQ (service->getRequestsTo ("beat.wav").size(), 1);

    // a link anywhere else is never fetched
    for (const char* link : { "https://evil.example.com/media/x.wav", "http://store.example.org/media/x.wav" })
    {
        fresh->loadEntry (juce::ValueTree ("clip").setProperty ("download_link", link, nullptr));
        EXPECT_FALSE (fresh->isDownloading()) << link;
    }
    EXPECT_EQ (service->getRequestsTo ("x.wav").size(), 0);
}

TEST_F (TrackLoading, MenuIdsAboveTheLibraryBaseLoadTheLibrarysEntry)
{
    const auto wav = folder.getChildFile ("twelve.wav");
    writeAudio (wav);
    auto* library = app->getLibraryManager();
    library->getSamples().appendChild (juce::ValueTree ("Sample").setProperty ("UID", 12, nullptr).setProperty ("path", wav.getFullPathName(), nullptr),
                                       nullptr);
    // a store number equal to the menu's number is not what the menu names
    library->getSamples().appendChild (juce::ValueTree ("clip").setProperty ("id", 12, nullptr).setProperty ("path", "/elsewhere.wav", nullptr), nullptr);

    // None of these names an entry: 100000 stands for UID 0, which no entry has, 0 is what a menu
    // gives when dismissed, and -3 is below every item.
    track->handleLoadMenuResult (100000);
    track->handleLoadMenuResult (0);
    track->handleLoadMenuResult (-3);
    EXPECT_EQ (track->getClipFile(), juce::File());

    // The menu id is 100000 plus the UID, so 100012 leads to the sample with UID 12. Tracks use
    // the same base: 110007 below leads to UID 10007.
    track->handleLoadMenuResult (100012);
    ASSERT_TRUE (waitLoaded());
    EXPECT_EQ (track->getClipFile(), wav);

    const auto song = folder.getChildFile ("song.wav");
    writeAudio (song);
    library->getTracks().appendChild (juce::ValueTree ("Track").setProperty ("UID", 10007, nullptr).setProperty ("path", song.getFullPathName(), nullptr),
                                      nullptr);
    track->handleLoadMenuResult (110007);
    // The player still holds the previous clip, so the test waits for the new file and not just
    // for audio.
    EXPECT_TRUE (pumpUntil ([&] { return track->getClipFile() == song; }));
    // The library is shared data that outlives this test, so the entries are taken out again.
    library->getSamples().removeAllChildren (nullptr);
    library->getTracks().removeAllChildren (nullptr);
}

TEST_F (TrackLoading, LoadMenuDialogAndBrowser)
{
    const auto menu = track->createLoadMenu();
    juce::StringArray texts;
    juce::Array<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        texts.add (item.isSeparator ? "-" : item.text);
        ids.add (item.itemID);
        if (item.text == "Samples" || item.text == "Tracks")
            EXPECT_NE (item.subMenu, nullptr);
    }
    // The separator counts as an item, so the three ids checked below start at index 3.
    EXPECT_EQ (texts.joinIntoString ("|"), "Samples|Tracks|-|Open File|Scan for Audio|Browse Online");
    EXPECT_EQ (ids[3], 217);
    EXPECT_EQ (ids[4], 219);
    EXPECT_EQ (ids[5], 220);

    juce::String title, patterns;
    std::function<void (const juce::File&)> finish;
    // Stands in for the system's file dialog. It keeps the callback, so the test can answer as the
    // user would, whenever it likes.
    track->fileChooserLauncher = [&] (const juce::String& t, const juce::String& p, std::function<void (const juce::File&)> done) {
        title = t;
        patterns = p;
        finish = std::move (done);
    };
    track->handleLoadMenuResult (217);
    EXPECT_EQ (title, "Load Audio");
    EXPECT_EQ (patterns, "*.wav;*.aif;*.aiff;*.mp3");
    // Calling an empty std::function throws, so the test stops here if the launcher was never
    // used.
    ASSERT_TRUE (finish != nullptr);
    finish (juce::File()); // cancelled
    EXPECT_EQ (track->getClipFile(), juce::File());

    track->handleLoadMenuResult (220);
    const auto windows = rivetta::test::settingsWindowsOnScreens();
    ASSERT_EQ (windows.size(), 1);
    EXPECT_EQ (windows[0]->getWindowTitle(), "Sample Player Presets");
    EXPECT_NE (dynamic_cast<PresetBrowserLayout*> (windows[0]->getContent()), nullptr);
    // The window has to know which player it serves, since several players can exist at once.
    EXPECT_EQ (windows[0]->getOwner(), track.get());

    track->handleLoadMenuResult (219);
    EXPECT_EQ (ScanForAudioWindow::getOpenWindows().size(), 1);
}

TEST_F (TrackLoading, DownloadedFilesLoadAsPresetOrAudio)
{
    const auto wav = folder.getChildFile ("X.FX");
    // Builds the reply that a finished download would bring: the text is the path of the local
    // file, and the status is 1 for success or -1 for failure.
    auto reply = [] (const juce::File& f, int status) {
        ApiReply r;
        r.request = juce::URL (f);
        r.text = f.getFullPathName();
        r.status = status;
        return r;
    };

    // No such file was written. The test looks only at the preset name asked for, which is the
    // file name without its extension.
    track->handleDownloadedFile (reply (folder.getChildFile ("Lead.fx"), 1));
    EXPECT_EQ (track->hookCalls->lastPresetFileRequested, "Lead");

    const auto calls = track->hookCalls->loadPresetFile.load();
    writeAudio (folder.getChildFile ("y.wav"));
    wav.replaceWithText ("x");
    // The extension is compared with regard to case, so this file takes the audio path. It becomes
    // the clip's file at once, even though its content is not audio.
    track->handleDownloadedFile (reply (wav, 1));
    EXPECT_EQ (track->hookCalls->loadPresetFile.load(), calls) << "FX in upper case is no preset";
    EXPECT_EQ (track->getClipFile(), wav);

    pumpUntil ([&] { return ! track->isLoading(); });
    // A real, loadable file, so only the failed status can keep it out.
    track->handleDownloadedFile (reply (folder.getChildFile ("y.wav"), -1));
    EXPECT_NE (track->getClipFile().getFileName(), "y.wav") << "a failed download loads nothing";
}

TEST_F (TrackLoading, UploadLinkedAudioRunsInTheBackgroundForSignedInAccountsOnly)
{
    const auto wav = folder.getChildFile ("mine.wav");
    writeAudio (wav);
    track->loadMediaFile (wav.getFullPathName());
    ASSERT_TRUE (waitLoaded());

    track->uploadLinkedAudio (false);
    // Nothing should happen here, so there is no state to wait for. Pumping for a while gives an
    // unwanted upload time to show up.
    pumpMessages (50);
    EXPECT_EQ (service->getRequestsTo ("audioclip/upload_audio/").size(), 0) << "signed out";

    signIn();
    service->holdRequestsTo ("audioclip/upload_audio/");

    struct Case
    {
        const char* assetPack;
        const char* metaPack;
        const char* expected;
    };

    int sent = 0;
    // The asset's pack comes first, then the one in metaTree, then "User". An empty name counts as
    // none.
    for (const auto& c : { Case { "Beats", "Meta", "Beats" }, Case { "", "Meta", "Meta" }, Case { "", "", "User" } })
    {
        track->getAssetTree().setProperty ("pack", c.assetPack, nullptr);
        track->metaTree.setProperty ("pack", c.metaPack, nullptr);
        track->uploadLinkedAudio (false);

        // the message thread is back while the service still holds the upload
        ASSERT_TRUE (pumpUntil ([&] { return service->getNumHeld() == 1; }));
        const auto requests = service->getRequestsTo ("audioclip/upload_audio/");
        // The list holds the requests of all rounds, so it must grow by exactly one each time.
        ASSERT_EQ (requests.size(), ++sent);
        EXPECT_FALSE (requests.getLast().fromMessageThread);
        const auto& url = requests.getLast().url;
        // If the parameter were absent, the index would be -1 and a StringArray would give an
        // empty string, so the check fails without reading out of bounds.
        EXPECT_EQ (url.getParameterValues()[url.getParameterNames().indexOf ("pack")], c.expected);
        service->release();
        ASSERT_TRUE (pumpUntil ([&] { return service->getNumHeld() == 0; }));
        // Holds the address again before the next round sends, so that upload can be caught in
        // flight too.
        service->holdRequestsTo ("audioclip/upload_audio/");
    }
    service->release();

    // An asset with an id already has a record in the store, so its file is not sent again.
    track->getAssetTree().setProperty ("id", 3, nullptr);
    track->uploadLinkedAudio (false);
    pumpMessages (50);
    EXPECT_EQ (service->getRequestsTo ("audioclip/upload_audio/").size(), sent) << "a clip with a store record";
}

TEST_F (TrackLoading, AClipThatAHostChunkNamesIsLoadedButNotUploaded)
{
    const auto wav = folder.getChildFile ("private.wav");
    writeAudio (wav);
    track->loadMediaFile (wav.getFullPathName());
    ASSERT_TRUE (waitLoaded());
    juce::MemoryBlock chunk;
    track->getStateInformation (chunk);

    // Signed in before the state is restored, so that a missing account cannot be the reason why
    // nothing is sent.
    signIn();
    auto restored = std::make_unique<SamplePlayer>();
    restored->prepareToPlay (44100.0, 512);
    restored->setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (pumpUntil ([&] { return restored->holdsAudio() && ! restored->isBusy(); }));
    EXPECT_EQ (restored->getClipFile(), wav);

    juce::MemoryBlock saved;
    // A host may ask for the state at any time. Saving must not turn the restored clip into one
    // that the user chose.
    restored->getStateInformation (saved);
    restored->uploadLinkedAudio (false);
    pumpMessages (50);
    EXPECT_EQ (service->getRequestsTo ("audioclip/upload_audio/").size(), 0) << "named by a chunk, not chosen by the user";

    // the user loads the same file in the program: now it goes up
    restored->loadMediaFile (wav.getFullPathName());
    // Same player and same file as before; only the direct load in between makes the difference.
    restored->uploadLinkedAudio (false);
    EXPECT_TRUE (pumpUntil ([&] { return service->getRequestsTo ("audioclip/upload_audio/").size() == 1; }));
}

TEST_F (TrackLoading, PadColourFollowsTheStateSteps)
{
    auto& style = StyleSheet::getOrCreate();
    const auto base = style.findColour (StyleSheet::baseColourId);
    const auto blend = style.findColour (StyleSheet::blendColourId).withBrightness (0.5f);
    // The last step for every state: one third of the way towards the blend colour. The expected
    // values below apply it last, because a change of brightness or hue after it would give
    // another colour.
    auto finish = [&] (juce::Colour c) { return c.interpolatedWith (blend, 0.33f); };

    // empty with a download in flight
    service->holdRequestsTo ("pad.wav");
    track->loadEntry (juce::ValueTree ("clip").setProperty ("download_link", "https://store.example.org/m/pad.wav", nullptr));
    ASSERT_TRUE (track->isDownloading());
    // With no clip, a running download tints the base colour by 0.66 towards light blue.
    EXPECT_EQ (track->getStateColour(), finish (base.interpolatedWith (juce::Colour (0xff87ceeb), 0.66f)));
    service->release();
    pumpUntil ([&] { return ! track->isDownloading(); });

    // recording
    track->startRecording();
    ASSERT_TRUE (track->isRecording());
    const auto red = base.interpolatedWith (juce::Colour (0xffff0000), 0.66f);
    EXPECT_EQ (track->getStateColour(), finish (red));

    // selected
    auto referencer = EffectsReferencer::Ptr (new EffectsReferencer());
    track->setSelectedLoopReferencer (referencer);
    track->focus();
    ASSERT_TRUE (track->isSelected());
    // Selection builds on the recording colour and does not replace it. Brightness is doubled but
    // stops at 1, so 0.4 becomes 0.8 and 0.7 becomes 1; the hue is turned afterwards.
    const auto selected = red.withBrightness (juce::jmin (1.0f, red.getBrightness() * 2.0f)).withRotatedHue (0.08f);
    EXPECT_EQ (track->getStateColour(), finish (selected));
    track->stopRecording();
}

TEST_F (TrackLoading, ALoadedClipFillsTheTrackDataOfItsFile)
{
    const auto file = folder.getChildFile ("two seconds.wav");
    // 88200 samples at 44100 Hz make exactly 2 seconds, the duration expected below.
    writeAudio (file, 88200);
    track->loadMediaFile (file.getFullPathName());
    ASSERT_TRUE (waitLoaded());
    // The duration may be filled in later than the audio itself, so it needs a wait of its own.
    EXPECT_TRUE (pumpUntil ([&] { return track->metaTree.hasProperty ("duration"); }));
    EXPECT_NEAR ((double) track->metaTree.getProperty ("duration"), 2.0, 1.0e-6);
}
