/*
 * Walks a folder on the desktop on its own thread and turns its audio files into store presets:
 * each is loaded into the clip track, its audio uploaded, the returned id put into the metadata,
 * and the preset saved and uploaded. Work on the track goes through withPlayer, which runs it on
 * the message thread while this thread waits, with results passed back in shared objects. A file
 * that fails to load or upload is skipped and the walk goes on, while a stop ends it.
 */
#include "online/ScannerPresetUploader.h"

#include "framework/ShowMessage.h"
#include "looper/SamplePlayer.h"
#include "online/ProcessorCall.h"
#include "online/ProcessorStore.h"
#include "platform/AppFolders.h"
#include "platform/FolderWalk.h"
#include "platform/PathHelper.h"

#include <memory>

namespace
{
const juce::String filePatterns ("*.wav;*.mp3;*.aif;*.aiff");
} // namespace

ScannerPresetUploader::ScannerPresetUploader (SamplePlayer& track) : rivetta::CooperativeThread ("SP Scanner"), player (&track)
{
    startThread();
}

ScannerPresetUploader::~ScannerPresetUploader() { stop(); }

void ScannerPresetUploader::stop()
{
    // The exit flag is set before the transfer is broken off, so processFile sees a stop when
    // uploadAudio returns and does not report a failed file.
    signalThreadShouldExit();
    client.cancelTransfers();
    stopCooperatively();
}

juce::String ScannerPresetUploader::baseNameOf (const juce::String& path) { return PathHelper::baseName (path); }

bool ScannerPresetUploader::withPlayer (std::function<void (SamplePlayer&)> fn)
{
    return rivetta::callWithProcessor (
        *this, player,
        [fn] (InternalPlugin& p) {
            if (auto* track = dynamic_cast<SamplePlayer*> (&p))
                fn (*track);
        },
        pollIntervalMs.load());
}

// The wait gives true when the thread is woken early and false when the time runs out, so this is
// true only after a full interval with no request to exit.
bool ScannerPresetUploader::pause() { return ! wait (juce::jmax (1, pollIntervalMs.load())) && ! threadShouldExit(); }

void ScannerPresetUploader::run()
{
    // Held by shared pointer, as are the other results below: after a stop the posted call may
    // still run and write to it when this function has already returned.
    auto privileged = std::make_shared<std::atomic<bool>> (false);
    if (! withPlayer ([privileged] (SamplePlayer& p) { *privileged = p.getStore().isPrivilegedAccount(); }))
        return;

    if (! *privileged)
    {
        showMessage ("Not Logged in");
        return;
    }

    const auto desktop = AppFolders::getDesktopFolder();
    const auto folder = desktop == juce::File() ? juce::File() : desktop.getChildFile (folderName);
    if (folder == juce::File() || ! folder.isDirectory())
    {
        showMessage ("NO SCAN DIR");
        return;
    }

    const auto finished = FolderWalk (filePatterns).forEachFile (folder, [this] (const juce::File& file) {
        if (threadShouldExit())
            return false;
        processFile (file);
        return true;
    });

    if (! finished)
        return;

    // Listeners hear only of a walk that reached its end, not of one that was broken off.
    if (! threadShouldExit())
        sendChangeMessage();
}

bool ScannerPresetUploader::loadAndWait (const juce::String& path)
{
    if (! withPlayer ([path] (SamplePlayer& p) { p.loadMediaFile (path); }))
        return false;

    // the clip's loader runs on its own thread: wait until the track has settled on something
    for (;;)
    {
        auto state = std::make_shared<std::atomic<int>> (0); // 0 loading, 1 loaded, 2 failed
        if (! withPlayer ([path, state] (SamplePlayer& p) {
                if (p.isLoading())
                    return;
                auto& clip = p.getClip();
                // A track that has settled on another file, or on a clip without samples, counts
                // as failed. While the track is loading the state stays 0 and the loop looks again
                // after a pause.
                const bool named = clip.getPath() == path || p.getClipFile() == juce::File (path);
                *state = named && ! clip.isLoading() && clip.getNumSamples() > 0 ? 1 : 2;
            }))
            return false;

        if (*state == 1)
            return true;
        if (*state == 2)
        {
            showMessage ("FAILED to load");
            return false;
        }
        if (! pause())
            return false;
    }
}

void ScannerPresetUploader::processFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (! loadAndWait (path) || threadShouldExit())
        return;

    // The whole path is searched, folders included, and case matters: "loops/kick.wav" counts as a
    // loop, "Loop1.wav" in a plain folder does not.
    const bool isLoop = path.contains ("loop");
    if (isLoop)
        showMessage ("LOOP FOUND ");
    if (! withPlayer ([isLoop] (SamplePlayer& p) { p.setLooping (isLoop); }))
        return;

    const auto name = baseNameOf (path);
    showMessage ("Uploading " + name);

    const auto reply = client.uploadAudio (file, packName);
    if (threadShouldExit())
        return;
    // The store's id ties the preset to its audio, so without one no preset is written for this
    // file.
    if (! reply.isValid() || ! reply.hasProperty ("id"))
    {
        showMessage ("FAILED " + name);
        return;
    }

    const auto presetName = juce::File::createLegalFileName (name);
    const auto clipId = reply.getProperty ("id");

    auto written = std::make_shared<juce::File>();
    auto stamp = [presetName, clipId, written] (SamplePlayer& p) {
        auto meta = p.getMetaTree();
        meta.setProperty ("name", presetName, nullptr);
        meta.setProperty ("preset_name", presetName, nullptr);
        meta.setProperty ("id", clipId, nullptr);
        meta.setProperty ("tags", "clean", nullptr);
        meta.setProperty ("preset_group", "default", nullptr);
        meta.setProperty ("product_name", p.getName(), nullptr);
        meta.setProperty ("product_version", juce::String (8.28, 2), nullptr);
        p.readPresetMetadata (meta, false);
        // the track's audio is that store clip now: without its id the save would upload it once more
        p.getAssetTree().setProperty ("id", clipId, nullptr);
    };
    if (! withPlayer (stamp))
        return;

    // on the message thread a save only tries the track's lock: try again while the track is busy
    for (int attempt = 0; attempt < 40 && *written == juce::File(); ++attempt)
    {
        // A new flag for each try, at most 40 with a pause between them: at an interval of 100 ms
        // that is about four seconds before the file is given up.
        auto saved = std::make_shared<std::atomic<bool>> (false);
        if (! withPlayer ([written, saved] (SamplePlayer& p) {
                juce::File f;
                if (p.savePresetFile (f))
                {
                    *written = f;
                    *saved = true;
                }
            }))
            return;
        if (*saved || ! pause())
            break;
    }

    if (*written == juce::File() || ! written->existsAsFile())
    {
        if (! threadShouldExit())
            showMessage ("FAILED " + name);
        return;
    }

    const auto presetPath = written->getFullPathName();
    withPlayer ([presetPath, presetName] (SamplePlayer& p) {
        // Sent through the processor's own client, not this thread's, so that the reply arrives at
        // ProcessorStore::applyWebReply and the preset's new record is read back.
        if (auto* store = dynamic_cast<ProcessorStore*> (&p.getStore()))
            store->webClient.uploadPreset (p.getMetaTree(), presetPath);
        p.addPresetFileToIndex (presetPath);
        p.rescanPresetFiles (false);
        p.loadPresetFile (presetName);
    });
}
