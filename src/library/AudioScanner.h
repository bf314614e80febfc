#pragma once

#include "platform/CooperativeStop.h"

#include <juce_events/juce_events.h>

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class LibraryManager;

// One walk over the scan folders on the "Audio Scanner" thread. It opens the readers and builds the
// entries without touching the library, and posts them to the message thread in batches, where the
// manager numbers and appends them. It checks for a stop before each file.
class AudioScanner : public rivetta::CooperativeThread
{
public:
    // The generation tells this scan's batches from those of a scan it replaced.
    AudioScanner (LibraryManager& owner, int generation, const juce::StringArray& folders, const juce::String& excludedFolderName);
    ~AudioScanner() override;

    void run() override;

    // True while the walk runs or a batch it posted has not been applied yet.
    bool isBusy() const noexcept { return isThreadRunning() || pendingBatches->load() > 0; }

    const juce::StringArray& getFolders() const noexcept { return folders; }

    // Test seam: called on the scanner thread before each file.
    static void setFileHook (std::function<void (const juce::File&)> hook);

    static constexpr int batchSize = 64;
    static constexpr int batchIntervalMs = 50;

private:
    void post (std::vector<juce::ValueTree>& batch);

    LibraryManager& owner;
    juce::WeakReference<LibraryManager> ownerRef;
    const int generation;
    const juce::StringArray folders;
    const juce::String excludedFolderName;
    // Shared with the posted batches, which may outlive the scanner.
    std::shared_ptr<std::atomic<int>> pendingBatches = std::make_shared<std::atomic<int>> (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioScanner)
};
