#pragma once

#include "online/API_Adaptor.h"
#include "platform/CooperativeStop.h"

#include <atomic>
#include <functional>

class InternalPlugin;
class SamplePlayer;

// "SP Scanner": a curator's batch job over the folder "Sample Player" on the desktop. Each audio file in
// it (subfolders too) is loaded into the clip track, uploaded as a clip of the pack "Sample Player",
// stamped with the clip's store id, saved as a preset, uploaded again and reloaded. Every step on the
// track runs on the message thread while this thread waits; a stop or a gone track ends the run.
//
// The privileged-account check only gates the start: the service must enforce who may upload.
class ScannerPresetUploader : public rivetta::CooperativeThread, public juce::ChangeBroadcaster
{
public:
    // Starts the thread at once.
    explicit ScannerPresetUploader (SamplePlayer& player);
    ~ScannerPresetUploader() override;

    void run() override;

    // Stops the audio upload in flight too.
    void stop();

    static juce::String baseNameOf (const juce::String& path);

    // The wait between two looks at the track (tests shorten it).
    std::atomic<int> pollIntervalMs { 50 };

    static constexpr const char* folderName = "Sample Player";
    static constexpr const char* packName = "Sample Player";

private:
    bool withPlayer (std::function<void (SamplePlayer&)> fn);
    bool pause();
    bool loadAndWait (const juce::String& path);
    void processFile (const juce::File& file);

    juce::WeakReference<InternalPlugin> player;
    API_Adaptor client;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScannerPresetUploader)
};
