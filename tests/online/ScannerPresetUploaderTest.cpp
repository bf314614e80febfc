#include "framework/ShowMessage.h"
#include "looper/SamplePlayer.h"
#include "online/ProcessorStore.h"
#include "online/ScannerPresetUploader.h"
#include "online/ServiceSettings.h"
#include "platform/AppFolders.h"
#include "support/StandInService.h"

#include <atomic>
#include <thread>

using namespace rivetta::test;

namespace
{
// The load menu result that makes the track start its uploader.
constexpr int uploaderResult = 223;

// Writes a quiet mono sine tone, by default 4000 samples at 8000 Hz, which is half a second. A
// failed ASSERT leaves only this helper, so the calling test carries on without the file.
void writeAudio (const juce::File& file, int numSamples = 4000)
{
    file.getParentDirectory().createDirectory();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 8000.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // A writer that was created owns the stream and deletes it, so the pointer is let go here to
    // avoid a double delete. If no writer was made, the check above has already returned and the
    // stream is still freed.
    stream.release();
    juce::AudioBuffer<float> buffer (1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, 0.3f * std::sin ((float) i * 0.07f));
    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

// The result points into the request's own parts, so it is valid only while that request lives. It
// is null when no part has the name.
const StandInService::Part* partNamed (const StandInService::Received& r, const juce::String& name)
{
    for (const auto& p : r.parts)
        if (p.name == name)
            return &p;
    return nullptr;
}

// A missing part and an empty one both read as empty text, so a check that a part exists at all
// has to use partNamed.
juce::String partValue (const StandInService::Received& r, const juce::String& name)
{
    const auto* p = partNamed (r, name);
    return p != nullptr ? p->value : juce::String();
}
} // namespace

// Collects every notice of a run and, for each "Uploading" notice, whether the track was looping
// at that moment. A lock covers both because tests read them while notices may still arrive.
class PresetUploader : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        setMessageSink ([this] (const juce::String& text) {
            const juce::ScopedLock sl (noticeLock);
            notices.add (text);
            // the looping is switched on the message thread before the upload is announced
            if (text.startsWith ("Uploading ") && track != nullptr)
                loopingAtUpload.set (text.fromFirstOccurrenceOf (" ", false, false), track->isLooping());
        });
        // The folder is only named here, not created; it comes into being when a test writes audio
        // into it.
        desktop = AppFolders::getDesktopFolder().getChildFile ("Sample Player");
        track = std::make_unique<SamplePlayer>();
        track->prepareToPlay (44100.0, 512);
    }

    void TearDown() override
    {
        // Held requests are let go before the track is destroyed. The pump then delivers notices
        // already posted while the sink can still take them, and the sink is cleared last because
        // it captures this fixture.
        service.release();
        track = nullptr;
        pumpMessages (20);
        setMessageSink ({});
        ServiceSettings::setPrivilegedAccounts ({});
        StandInTest::TearDown();
    }

    // The cast is to a reference, so a store of another type throws here instead of giving a null
    // pointer.
    ProcessorStore& store() { return dynamic_cast<ProcessorStore&> (track->getStore()); }

    // The uploader object stays in the store after its thread has ended, so this can still be true
    // from an earlier run. Tests that start a second run therefore also wait for a notice of that
    // run.
    bool uploaderEnded()
    {
        auto& s = store();
        return s.presetUploader != nullptr && ! s.presetUploader->isThreadRunning();
    }

    // Counts clips and presets together, so zero means that nothing at all was uploaded.
    int uploads() const
    {
        return service.getRequestsTo ("audioclip/upload_audio/").size() + service.getRequestsTo ("presets/upload_preset/").size();
    }

    // Returns a copy made under the lock, so the caller can search it while further notices come
    // in.
    juce::StringArray noticesNow()
    {
        const juce::ScopedLock sl (noticeLock);
        return notices;
    }

    void signInPrivileged()
    {
        ServiceSettings::setPrivilegedAccounts ({ secretEmail });
        signIn();
    }

    juce::File desktop;
    std::unique_ptr<SamplePlayer> track;
    juce::CriticalSection noticeLock;
    juce::StringArray notices;
    // Maps the title after "Uploading " to the track's looping state, for example "Drum loop 1" to
    // true.
    juce::NamedValueSet loopingAtUpload;
};

TEST_F (PresetUploader, RefusesANonPrivilegedAccountAndAMissingFolder)
{
    // With a file ready to upload, the account is the only reason left for the refusal. The second
    // half turns this round, with a privileged account and no folder.
    writeAudio (desktop.getChildFile ("a.wav"));
    signIn();
    track->handleLoadMenuResult (uploaderResult);
    // notices are posted: the last may arrive after the thread has ended
    ASSERT_TRUE (pumpUntil ([&] { return uploaderEnded() && noticesNow().contains ("Not Logged in"); }));
    pumpMessages (20);
    // the uploader says only this; the track's own look-ups may add notices of their own
    EXPECT_TRUE (noticesNow().contains ("Not Logged in")) << noticesNow().joinIntoString ("|");
    EXPECT_FALSE (noticesNow().contains ("NO SCAN DIR"));
    EXPECT_EQ (noticesNow().indexOf ("Uploading a"), -1) << noticesNow().joinIntoString ("|");
    EXPECT_EQ (uploads(), 0);

    desktop.deleteRecursively();
    signInPrivileged();
    track->handleLoadMenuResult (uploaderResult);
    ASSERT_TRUE (pumpUntil ([&] { return uploaderEnded() && noticesNow().contains ("NO SCAN DIR"); }));
    EXPECT_EQ (uploads(), 0);
}

TEST_F (PresetUploader, UploadsEachClipStampsSavesAndUploadsItsPreset)
{
    writeAudio (desktop.getChildFile ("Drum loop 1.wav"));
    writeAudio (desktop.getChildFile ("pad.aiff"));
    // the track's own look-up by file name finds nothing, so only the stamp tells it that its audio is
    // on the store now: saving the preset must not upload the clip a second time
    service.setReply ("audioclip/get_audio_info/", 200, "{}");
    // Answers by title: "Drum loop 1" gets an id, while "pad" gets a successful reply without one.
    // A status of 200 alone is thus shown not to be enough for a clip to count as uploaded.
    service.setChooser ("audioclip/upload_audio/", [] (const StandInService::Received& r, StandInService::Route& route) {
        const auto title = partValue (r, "title");
        const juce::String body = title == "Drum loop 1" ? "{\"id\":501}" : "{}";
        route.status = 200;
        route.body.reset();
        route.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
        return true;
    });
    signInPrivileged();

    track->handleLoadMenuResult (uploaderResult);
    ASSERT_TRUE (pumpUntil ([&] { return uploaderEnded(); }, 20000));
    // The preset goes through the store's web client, which may still be busy when the uploader's
    // own thread is over. The checks below need its queue to be empty.
    pumpUntil ([&] { return ! store().webClient.hasPendingRequests() && ! store().webClient.isThreadRunning(); });
    pumpUntil ([&] { return noticesNow().contains ("FAILED pad"); });

    const auto shown = noticesNow();
    const int loopAt = shown.indexOf ("LOOP FOUND ");
    ASSERT_GE (loopAt, 0) << shown.joinIntoString ("|");
    // The files may be taken in either order, but the loop notice has to come directly before the
    // upload notice of the clip it belongs to.
    EXPECT_EQ (shown[loopAt + 1], "Uploading Drum loop 1");
    EXPECT_TRUE (shown.contains ("FAILED pad")) << shown.joinIntoString ("|");
    EXPECT_TRUE (shown.contains ("Uploading pad"));
    {
        const juce::ScopedLock sl (noticeLock);
        EXPECT_TRUE ((bool) loopingAtUpload["Drum loop 1"]);
        // An entry that is missing would also read as false, so its presence is checked before its
        // value.
        EXPECT_TRUE (loopingAtUpload.contains ("pad"));
        EXPECT_FALSE ((bool) loopingAtUpload["pad"]);
    }

    const auto audio = service.getRequestsTo ("audioclip/upload_audio/");
    juce::StringArray titles;
    for (const auto& r : audio)
        titles.add (partValue (r, "title"));
    // Exactly two uploads, one per file, also shows that saving the preset did not send the drum
    // clip again.
    ASSERT_EQ (audio.size(), 2) << titles.joinIntoString ("|") << " / " << shown.joinIntoString ("|");
    bool sawDrum = false;
    for (const auto& r : audio)
    {
        EXPECT_EQ (r.method, "POST");
        const auto* file = partNamed (r, "audio_file");
        ASSERT_NE (file, nullptr);
        EXPECT_EQ (partValue (r, "pack"), "Sample Player");
        EXPECT_TRUE (partNamed (r, "user_id") != nullptr);
        if (partValue (r, "title") == "Drum loop 1")
        {
            sawDrum = true;
            EXPECT_EQ (file->contentType, "audio/wav");
        }
    }
    EXPECT_TRUE (sawDrum);

    const auto presetFile = track->getProcessorPresetsFolder().findChildFiles (juce::File::findFiles, true, "Drum loop 1.fx");
    ASSERT_EQ (presetFile.size(), 1);
    // The clip whose reply had no id is not saved as a preset.
    EXPECT_TRUE (track->getProcessorPresetsFolder().findChildFiles (juce::File::findFiles, true, "pad.fx").isEmpty());

    const auto presets = service.getRequestsTo ("presets/upload_preset/");
    ASSERT_EQ (presets.size(), 1);
    const auto* sent = partNamed (presets[0], "preset_file");
    ASSERT_NE (sent, nullptr);
    juce::MemoryBlock bytes;
    presetFile[0].loadFileAsData (bytes);
    // The bytes sent equal the file on disk, so the preset was stamped and saved before it was
    // uploaded.
    EXPECT_EQ (sent->data, bytes);

    // the stamp went into the saved preset
    const auto text = presetFile[0].loadFileAsString();
    for (const auto* attribute : { "id=\"501\"", "tags=\"clean\"", "preset_group=\"default\"",
                                   "product_name=\"Sample Player\"", "product_version=\"8.28\"" })
        EXPECT_TRUE (text.contains (attribute)) << attribute;
}

// The lower-case "loop" in the folder name "loops" counts although the file is only called "one",
// while "Loop.wav" with its capital does not count.
TEST_F (PresetUploader, LoopIsFoundInFolderNamesOnlyInLowerCase)
{
    writeAudio (desktop.getChildFile ("loops/one.wav"));
    signInPrivileged();
    track->handleLoadMenuResult (uploaderResult);
    ASSERT_TRUE (pumpUntil ([&] { return uploaderEnded() && noticesNow().contains ("Uploading one"); }, 20000));
    EXPECT_TRUE (noticesNow().contains ("LOOP FOUND "));

    desktop.deleteRecursively();
    writeAudio (desktop.getChildFile ("Loop.wav"));
    {
        const juce::ScopedLock sl (noticeLock);
        // The first run's loop notice is still in the list and would make the last check fail, so
        // the list is emptied between the runs.
        notices.clear();
    }
    track->handleLoadMenuResult (uploaderResult);
    ASSERT_TRUE (pumpUntil ([&] { return uploaderEnded() && noticesNow().contains ("Uploading Loop"); }, 20000));
    EXPECT_FALSE (noticesNow().contains ("LOOP FOUND "));
}

TEST_F (PresetUploader, DestroyingTheTrackDuringAHeldUploadEndsTheUploaderFirst)
{
    writeAudio (desktop.getChildFile ("held.wav"));
    service.setFault ("audioclip/upload_audio/", StandInService::Fault::stall);
    signInPrivileged();

    track->handleLoadMenuResult (uploaderResult);
    // The uploader must be in the middle of a transfer, both for the refused second start and for
    // the destruction below.
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }, 10000));

    // a second start while one runs starts nothing
    auto* running = store().presetUploader.get();
    track->handleLoadMenuResult (uploaderResult);
    EXPECT_EQ (store().presetUploader.get(), running);
    EXPECT_FALSE (store().startPresetUploader());

    const auto start = juce::Time::getMillisecondCounter();
    track = nullptr;
    // The service still holds the request, so finishing within two seconds means the transfer was
    // broken off, not waited for. The unsigned difference stays right even if the millisecond
    // counter wraps.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 2000u);
    pumpMessages (100);
    // An upload broken off by the track's destruction is not announced as a failure.
    EXPECT_FALSE (noticesNow().contains ("FAILED held"));
    service.setFault ("audioclip/upload_audio/", StandInService::Fault::none);
}
