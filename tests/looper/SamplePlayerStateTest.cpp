#include "looper/SamplePlayerTestSupport.h"

#include "app/AppConstants.h"
#include "framework/StrictValueTreeReader.h"
#include "library/LibraryManager.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"

using namespace rivetta::test;

namespace
{
class TrackStateTest : public TrackTest
{
protected:
    juce::ValueTree saveTrack()
    {
        juce::MemoryBlock chunk;
        track->getStateInformation (chunk);
        return StrictValueTreeReader::read (chunk).tree.getChildWithName ("samplePlayer");
    }

    // Saves while the clip's writer is held, then lets it write and waits for the file.
    juce::File saveRecording()
    {
        juce::WaitableEvent release;
        std::atomic<bool> writerHeld { false };
        track->getClip().beforeAsyncWrite = [&] {
            writerHeld = true;
            release.wait (-1);
        };

        const auto saved = saveTrack(); // returns while the writer waits
        EXPECT_TRUE (pumpUntil ([&] { return writerHeld.load(); }));
        const juce::File target (saved["path"].toString());
        EXPECT_EQ (saved["fileToLoad"].toString(), target.getFullPathName());
        EXPECT_FALSE (target.existsAsFile());

        release.signal();
        EXPECT_TRUE (pumpUntil ([&] { return track->getClip().getPath() == target.getFullPathName() && ! track->getClip().isThreadRunning(); }));
        track->getClip().beforeAsyncWrite = nullptr;
        return target;
    }

    static juce::File writeWav (const juce::File& file, double rate, int frames, const juce::StringPairArray& tags = {})
    {
        file.getParentDirectory().createDirectory();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, tags, 0));
        juce::AudioBuffer<float> b (2, frames);
        b.clear();
        writer->writeFromAudioSampleBuffer (b, 0, frames);
        return file;
    }
};
} // namespace

TEST_F (TrackStateTest, UnsavedRecordingIsWrittenInTheBackgroundUnderTheAccountFolder)
{
    fillClip (22050);
    const auto file = saveRecording();
    EXPECT_EQ (file, mediaDownloadsFolder().getChildFile ("-1/User/untitled.wav"));
    ASSERT_TRUE (file.existsAsFile());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->lengthInSamples, 22050);

    // a second save writes nothing new
    const auto again = saveTrack();
    EXPECT_EQ (again["path"].toString(), file.getFullPathName());
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (TrackStateTest, RecordingNamesComeFromTitlePackAndAccount)
{
    shared->userData.setProperty ("id", 42, nullptr);
    const auto account = mediaDownloadsFolder().getChildFile ("42");
    const auto other = account.getChildFile ("Funk/Bass Line.wav");
    ASSERT_TRUE (other.create());
    other.replaceWithText ("another recording");

    track->metaTree.setProperty ("title", "Bass Line", nullptr);
    track->metaTree.setProperty ("pack", "Funk", nullptr);
    fillClip (1000);
    EXPECT_EQ (saveRecording(), account.getChildFile ("Funk/Bass Line 2.wav"));
    EXPECT_EQ (other.loadFileAsString(), "another recording");

    track->getClip().clear();
    ASSERT_TRUE (pumpUntil ([&] { return track->getClip().getPath().isEmpty(); }));
    track->metaTree.setProperty ("title", "../../x", nullptr);
    track->metaTree.setProperty ("pack", "a/b", nullptr);
    fillClip (1000);
    const auto escaped = saveRecording();
    EXPECT_TRUE (escaped.isAChildOf (account)) << escaped.getFullPathName();
    shared->userData.removeProperty ("id", nullptr);
}

TEST_F (TrackStateTest, LoadRestoresPlaySettingsAndSwitchesRecordOff)
{
    struct Case
    {
        juce::var mode;
        bool loopingBefore, loopingAfter;
    };
    const Case cases[] = { { 0, false, true }, { 3, true, false }, { 7, true, true }, { 7, false, false } };

    for (const auto& c : cases)
    {
        track->setLooping (c.loopingBefore);
        juce::ValueTree state ("SamplePlayer");
        state.getOrCreateChildWithName ("samplePlayer", nullptr).setProperty ("playMode", c.mode, nullptr);
        track->loadExtraState (state);
        EXPECT_EQ (track->isLooping(), c.loopingAfter) << c.mode.toString();
    }

    track->setValueOf (SamplePlayer::recordIndex, 1.0f);
    track->setEntranceType (3);
    juce::ValueTree state ("SamplePlayer");
    auto child = state.getOrCreateChildWithName ("samplePlayer", nullptr);
    child.setProperty ("playPoint2", 0.6, nullptr);
    track->loadExtraState (state);
    EXPECT_EQ (track->valueOf (SamplePlayer::recordIndex), 0.0f);
    EXPECT_EQ (track->getEntranceType(), 3);     // no "entranceType": kept
    EXPECT_FALSE (track->getSoloEntranceType()); // no "soloEntranceType": false
    EXPECT_FLOAT_EQ (track->getCuePosition (2), 0.6f);
}

TEST_F (TrackStateTest, MidiTreeIsFoundOnlyByTheSamePlayerNumber)
{
    track->setPlayerNumber (0);
    track->getParam (SamplePlayer::volumeIndex)->addMapEntry (MidiMapEntry (juce::MidiMessage::controllerEvent (1, 7, 0), {}));
    juce::ValueTree midi ("playerMidi0");
    track->saveMidiState (midi);
    EXPECT_TRUE (midi.getChildWithName ("samplePlayer0").isValid());

    SamplePlayer same, other;
    same.setPlayerNumber (0);
    other.setPlayerNumber (1);
    same.loadMidiState (midi.createCopy());
    other.loadMidiState (midi.createCopy());
    EXPECT_EQ (same.getParam (SamplePlayer::volumeIndex)->getNumMappings(), 1);
    EXPECT_EQ (other.getParam (SamplePlayer::volumeIndex)->getNumMappings(), 0);
}

TEST_F (TrackStateTest, TrackWithoutStoreAssetAsksForItsRecordInTheBackground)
{
    auto transport = std::make_shared<RecordingTransport>();
    ServiceTransport::setCurrent (transport);
    ServiceSettings::setWebServiceEndpoint ("https://service.example.org/");

    juce::ValueTree state ("SamplePlayer");
    state.getOrCreateChildWithName ("samplePlayer", nullptr).setProperty ("path", "C:\\Loops\\Groove.wav", nullptr);
    track->loadExtraState (state);

    EXPECT_TRUE (pumpUntil ([&] { return transport->getRequestsTo ("audioclip/get_audio_info/").size() == 1; }));
    const auto requests = transport->getRequestsTo ("audioclip/get_audio_info/");
    ASSERT_EQ (requests.size(), 1);
    EXPECT_FALSE (requests[0].fromMessageThread);
    EXPECT_EQ (requests[0].url.getParameterValues()[requests[0].url.getParameterNames().indexOf ("filename")], "Groove.wav");

    ServiceTransport::setCurrent (nullptr);
    ServiceSettings::reset();
}

TEST_F (TrackStateTest, TrackDataUsesTheFilesOwnRateAndItsTags)
{
    const auto plain = writeWav (dataRoot.getAppData().getChildFile ("plain loop.wav"), 48000.0, 96000);
    ASSERT_TRUE (track->getClip().loadFile (plain));
    ASSERT_TRUE (pumpUntil ([&] { return ! track->getClip().isLoading() && ! track->getClip().isThreadRunning(); }));
    track->readTrackData();
    EXPECT_DOUBLE_EQ ((double) track->metaTree["duration"], 2.0);
    EXPECT_DOUBLE_EQ ((double) track->metaTree["length"], 2.0);
    EXPECT_EQ (track->metaTree["artist"].toString(), "Unknown");
    EXPECT_EQ (track->metaTree["album"].toString(), "");
    EXPECT_EQ (track->metaTree["filename"].toString(), "plainloop");

    juce::StringPairArray tags;
    tags.set ("NumSampleLoops", "1");
    tags.set ("Loop0Start", "100");
    tags.set ("Loop0End", "900");
    tags.set ("Loop0Type", "0");
    const auto looped = writeWav (dataRoot.getAppData().getChildFile ("looped.wav"), 44100.0, 4410, tags);
    ASSERT_TRUE (track->getClip().loadFile (looped));
    ASSERT_TRUE (pumpUntil ([&] { return ! track->getClip().isLoading() && ! track->getClip().isThreadRunning(); }));

    track->metaTree.removeProperty ("loop_start", nullptr);
    track->readTrackData();
    EXPECT_EQ (track->metaTree["artist"].toString(), "unknown"); // tags, but no "TPE1"
    EXPECT_EQ (track->metaTree["loop_start"].toString(), "100");
    EXPECT_EQ (track->metaTree["loop_end"].toString(), "900");

    track->metaTree.setProperty ("loop_start", "5", nullptr);
    track->readTrackData();
    EXPECT_EQ (track->metaTree["loop_start"].toString(), "5"); // an existing value stays
}

TEST_F (TrackStateTest, SignedInSaveQueuesTheClipUploadOnTheClientsWorker)
{
    auto transport = std::make_shared<RecordingTransport>();
    ServiceTransport::setCurrent (transport);
    ServiceSettings::setWebServiceEndpoint ("https://service.example.org/");
    transport->holdRequestsTo ("audioclip/upload_audio/");
    shared->userData.setProperty ("id", 42, nullptr);
    shared->userData.setProperty ("email", "someone@example.org", nullptr);

    const auto clipFile = writeWav (dataRoot.getAppData().getChildFile ("Groove.wav"), 44100.0, 4410);
    ASSERT_TRUE (track->getClip().loadFile (clipFile));
    ASSERT_TRUE (pumpUntil ([&] { return ! track->getClip().isLoading() && ! track->getClip().isThreadRunning(); }));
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
    EXPECT_EQ (param ("title"), "Groove");
    EXPECT_EQ (param ("pack"), "Funk");

    transport->release();
    shared->userData.removeProperty ("id", nullptr);
    shared->userData.removeProperty ("email", nullptr);
    ServiceTransport::setCurrent (nullptr);
    ServiceSettings::reset();
}

TEST_F (TrackStateTest, SaveNotesPlaySettingsInTheClipsLibraryEntry)
{
    const auto clipFile = writeWav (dataRoot.getAppData().getChildFile ("Noted.wav"), 44100.0, 4410);
    ASSERT_TRUE (track->getClip().loadFile (clipFile));
    ASSERT_TRUE (pumpUntil ([&] { return ! track->getClip().isLoading() && ! track->getClip().isThreadRunning(); }));

    auto* library = shared->getLibraryManager();
    juce::ValueTree entry ("clip");
    entry.setProperty ("path", clipFile.getFullPathName(), nullptr);
    library->getSamples().appendChild (entry, nullptr);
    juce::ValueTree unrelated ("clip");
    unrelated.setProperty ("path", "/elsewhere.wav", nullptr);
    library->getSamples().appendChild (unrelated, nullptr);

    track->setCuePosition (1, 0.3f);
    saveTrack();
    EXPECT_NEAR ((double) entry["playPoint1"], 0.3, 1.0e-6);
    EXPECT_TRUE (entry.hasProperty ("playMode"));
    EXPECT_FALSE (unrelated.hasProperty ("playMode"));
}
