#pragma once

#include "online/API_Adaptor.h"
#include "platform/CooperativeStop.h"

#include <atomic>
#include <functional>

class InternalPlugin;

// "QM Content RESCANNER": the curators' maintenance jobs on one processor's presets, one job per run:
// 0 refresh the current preset's store data, 1 refresh, re-save and upload every preset older than
// version 8, 2 load (and so download) every preset of the processor's store packs, 3 export the
// current preset, 4 export every local pack and zip each one.
//
// The processor owns its scanner and stops it before it goes. Every step on the processor runs on the
// message thread while the scanner waits; a processor that has gone, or a stop, ends the job. The
// Admin menu that starts jobs is only a convenience: the service must enforce administrator rights.
class Preset_Scanner : public rivetta::CooperativeThread
{
public:
    enum Job
    {
        refreshCurrent = 0,
        refreshAll = 1,
        downloadPackPresets = 2,
        exportCurrent = 3,
        exportAllPacks = 4
    };

    explicit Preset_Scanner (InternalPlugin& owner);
    ~Preset_Scanner() override;

    void run() override;

    // The Admin menu's item ids 7 to 11 as jobs 0 to 4; -1 for any other id.
    static int jobForMenuId (int menuId) noexcept { return menuId >= 7 && menuId <= 11 ? menuId - 7 : -1; }

    juce::File getListFile() const { return listFile; }
    juce::File getExportRoot() const { return exportRoot; }

    std::atomic<int> mode { refreshCurrent };
    // The wait between two looks at the processor (tests shorten it).
    std::atomic<int> pollIntervalMs { 100 };

private:
    // Runs fn on the message thread with the processor, waiting for it; false when it could not run.
    bool withOwner (std::function<void (InternalPlugin&)> fn);
    bool ownerIsBusy();
    bool ownerIsDownloading();
    bool pause();

    void loadAndWait (const juce::String& presetName);
    void saveAndUpload (bool upload);
    void waitWhileBusy();
    void appendToList (const juce::String& line);

    void refreshAllPresets();
    void downloadAllPackPresets();
    void exportPreset (const juce::String& presetName);
    void exportEveryPack();
    void zipPackFolders();

    juce::WeakReference<InternalPlugin> owner;
    juce::String ownerName;
    API_Adaptor client;
    juce::File listFile, exportRoot, dataRoot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Preset_Scanner)
};
