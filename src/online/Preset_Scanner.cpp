/*
 * Runs one batch job over the plug-in's presets on a background thread: refreshing and uploading
 * them, loading those of the service's packs, or exporting them to a desktop folder and zipping
 * each pack. The mode picks the job, and the jobs are built from loadAndWait, saveAndUpload and
 * exportPreset. After construction the owner is reached only through lambdas given to withOwner,
 * which bring results back in shared objects. Progress is found by polling: pause sleeps for one
 * interval and tells whether to carry on.
 */
#include "online/Preset_Scanner.h"

#include "framework/InternalPlugin.h"
#include "framework/ShowMessage.h"
#include "online/ProcessorCall.h"
#include "online/ProcessorStore.h"
#include "platform/AppFolders.h"
#include "platform/FolderWalk.h"
#include "platform/SafePaths.h"

namespace
{
// Both limits count polls, not time, so the real waits grow with pollIntervalMs: at 100 ms, 31
// checks take about 3.1 seconds.
constexpr int checksUntilBusy = 31;
constexpr int idleChecksToFinish = 25;

// percent (3, 8) gives "37.5"; a count of zero gives "0.0" instead of dividing by it.
juce::String percent (int k, int n) { return n > 0 ? juce::String ((float) k * 100.0f / (float) n, 1) : "0.0"; }

// A copy that replaces its target, only between the folders it belongs to.
bool copyInside (const juce::File& source, const juce::File& sourceRoot, const juce::File& target,
                 const juce::File& targetRoot)
{
    if (! source.existsAsFile() || ! SafePaths::isInside (source, sourceRoot) || ! SafePaths::isInside (target, targetRoot))
        return false;
    // copyFileTo does not create missing folders, so the parent is made first; the copy is tried
    // only if that succeeded or the folder was there already.
    return target.getParentDirectory().createDirectory() && source.copyFileTo (target);
}
} // namespace

// The owner's name and the data root are copied here, so the worker can use them later without a
// trip through withOwner.
Preset_Scanner::Preset_Scanner (InternalPlugin& ownerToUse)
    : rivetta::CooperativeThread ("QM Content RESCANNER"),
      owner (&ownerToUse),
      ownerName (ownerToUse.getName()),
      dataRoot (AppFolders::getDataRoot())
{
    const auto desktop = AppFolders::getDesktopFolder();
    listFile = desktop.getChildFile ("broken clip list.txt");
    // Every new scanner starts with an empty list, dropping the one an earlier scanner left, even
    // if its thread is never started.
    listFile.deleteFile();
    listFile.getParentDirectory().createDirectory();
    listFile.create();

    exportRoot = desktop.getChildFile ("pack_installers" + juce::String::charToString ((juce::juce_wchar) 0x2069));
}

// The thread has to end here, while the members that run works with still exist.
Preset_Scanner::~Preset_Scanner() { stopCooperatively(); }

//==============================================================================
bool Preset_Scanner::withOwner (std::function<void (InternalPlugin&)> fn)
{
    return rivetta::callWithProcessor (*this, owner, std::move (fn), pollIntervalMs.load());
}

bool Preset_Scanner::ownerIsBusy()
{
    // The flag is shared with the lambda, not captured by reference, so it stays valid even if the
    // lambda outlives this call. If the lambda never runs it stays false, and an owner that cannot
    // be reached counts as idle, which lets the waiting loops end.
    auto busy = std::make_shared<std::atomic<bool>> (false);
    withOwner ([busy] (InternalPlugin& o) { *busy = o.isBusy(); });
    return *busy;
}

bool Preset_Scanner::ownerIsDownloading()
{
    auto downloading = std::make_shared<std::atomic<bool>> (false);
    // Requests still waiting in the queue count as well; otherwise the wait after an upload could
    // end before the upload had begun.
    withOwner ([downloading] (InternalPlugin& o) { *downloading = o.getStore().isDownloading ({}) || o.getStore().hasPendingRequests(); });
    return *downloading;
}

bool Preset_Scanner::pause()
{
    // At least 1 ms: zero would make the polling loops spin, and a negative time makes a JUCE
    // thread wait without limit.
    wait (juce::jmax (1, pollIntervalMs.load()));
    return ! threadShouldExit();
}

void Preset_Scanner::waitWhileBusy()
{
    // Also returns when the thread is asked to stop, so callers must test threadShouldExit before
    // going on with real work.
    while (ownerIsBusy())
        if (! pause())
            return;
}

void Preset_Scanner::appendToList (const juce::String& line) { listFile.appendText (line + "\r\n", false, false, nullptr); }

//==============================================================================
void Preset_Scanner::loadAndWait (const juce::String& presetName)
{
    if (! withOwner ([presetName] (InternalPlugin& o) { o.loadPresetFile (presetName); }))
        return;

    bool becameBusy = false;

    // The load may start some time after the call, so the first phase waits for the owner to turn
    // busy. If 31 checks never see that, the method returns without the quiet phase.
    for (int check = 0; check < checksUntilBusy && ! becameBusy; ++check)
    {
        if (! pause())
            return;
        becameBusy = ownerIsBusy();
    }

    if (! becameBusy)
        return;

    waitWhileBusy();

    // the load may start downloads of its own: wait until all is quiet for a while
    for (int quiet = 0; quiet < idleChecksToFinish;)
    {
        if (! pause())
            return;

        // Needs 25 calm checks from the start. Any activity sets the count to 1, after which 24
        // further calm checks are enough.
        if (! ownerIsBusy() && ! ownerIsDownloading())
            ++quiet;
        else
            quiet = 1;
    }
}

void Preset_Scanner::saveAndUpload (bool upload)
{
    auto saved = std::make_shared<std::atomic<bool>> (false);
    withOwner ([saved] (InternalPlugin& o) { *saved = o.savePresetFile(); });

    // the message thread never waits for the processor's lock: try once more once it is free
    if (! *saved && ! threadShouldExit())
    {
        waitWhileBusy();
        withOwner ([saved] (InternalPlugin& o) { *saved = o.savePresetFile(); });
    }

    // Saving can itself keep the owner busy, and the upload below reads the saved file from disk.
    waitWhileBusy();

    if (! upload || threadShouldExit())
        return;

    withOwner ([] (InternalPlugin& o) {
        // The name and path are resolved inside the lambda, because the current preset is the
        // owner's state. Without a file on disk, or with a store of another type, nothing is
        // uploaded.
        const juce::File file (o.resolvePresetFile (o.getCurrentPresetName()));
        if (file.existsAsFile())
            if (auto* link = dynamic_cast<ProcessorStore*> (&o.getStore()))
                link->webClient.uploadPreset (o.getMetaTree(), file.getFullPathName());
    });

    // the client drops a request identical to one still queued, so each upload is let go first
    while (ownerIsDownloading())
        if (! pause())
            return;
}

//==============================================================================
void Preset_Scanner::run()
{
    // The mode is read once, so changing it during a run takes effect at the next start.
    switch (mode.load())
    {
        case refreshCurrent:
            withOwner ([] (InternalPlugin& o) {
                o.requestPresetRecord (false);
                o.requestAssetInfo (false);
            });
            // The download test comes first, so there is no sleep once the owner is idle; pause
            // ends the loop on a stop request.
            while (ownerIsDownloading() && pause())
            {}
            break;

        case refreshAll: refreshAllPresets(); break;
        case downloadPackPresets: downloadAllPackPresets(); break;

        case exportCurrent:
        {
            // Stays empty if the owner cannot be reached, and exportPreset returns at once for an
            // empty name.
            auto name = std::make_shared<juce::String>();
            withOwner ([name] (InternalPlugin& o) { *name = o.getCurrentPresetName(); });
            exportPreset (*name);
            break;
        }

        case exportAllPacks: exportEveryPack(); break;
        default: break;
    }
}

void Preset_Scanner::refreshAllPresets()
{
    struct Entry
    {
        juce::String name;
        float version = 0.0f;
    };

    // Names and versions are copied in one visit, so the long loop below never walks the owner's
    // tree while it may be changing.
    auto entries = std::make_shared<std::vector<Entry>>();
    withOwner ([entries] (InternalPlugin& o) {
        o.bindPresetIndex();
        for (auto entry : o.presetsTree)
        {
            auto name = entry.getProperty ("name").toString();
            if (name.isEmpty())
                name = entry.getProperty ("preset_name").toString();
            // entry is a handle into presetsTree, so a missing "asset" child is added to the index
            // itself.
            entry.getOrCreateChildWithName ("asset", nullptr);
            entries->push_back ({ name, (float) (double) entry.getProperty ("product_version", 0.0) });
        }
    });

    const auto n = (int) entries->size();

    for (int k = 1; k <= n && ! threadShouldExit(); ++k)
    {
        const auto& entry = (*entries)[(size_t) k - 1];

        // Presets at version 8.0 or above are passed over. 7.9 is refreshed, and so is an entry
        // without "product_version", which counts as 0.
        if (entry.version >= 8.0f)
            continue;

        showMessage ("REFRESH - " + entry.name + " " + percent (k, n));
        // Written before the name is tested, so an entry without a name still leaves a line in the
        // list.
        appendToList (":preset: " + entry.name);

        if (entry.name.isEmpty())
            continue;

        // The load comes first because saving and uploading act on whichever preset is current.
        loadAndWait (entry.name);
        withOwner ([] (InternalPlugin& o) {
            o.requestPresetRecord (false);
            o.requestAssetInfo (false);
        });
        while (ownerIsDownloading() && pause())
        {}

        saveAndUpload (true);
        saveAndUpload (true);
    }
}

void Preset_Scanner::downloadAllPackPresets()
{
    const auto url = API_Adaptor::makeRequestUrl ("presets/list_packs/");
    if (url.isEmpty())
        return;

    const auto reply = client.postRequest (url.withParameter ("product", ownerName), true);
    const auto packs = reply.response.getChildWithName ("packs");

    for (const auto& pack : packs)
    {
        if (pack.getProperty ("name").toString().equalsIgnoreCase ("User"))
            continue;

        const auto presets = pack.getChildWithName ("presets");

        // The preset names are property values, the form JsonToTree gives an array of strings:
        // ["A","B"] becomes "0" = "A", "1" = "B". A pack without "presets" gives an invalid tree
        // with no properties, so the loop does nothing.
        for (int i = 0; i < presets.getNumProperties() && ! threadShouldExit(); ++i)
            loadAndWait (presets.getProperty (presets.getPropertyName (i)).toString());
    }
}

// Copies one preset file, and its audio clip if that is on disk, into the export folder of its
// pack. The name of the folder holding the file decides the pack; where the preset's own record
// disagrees, the preset is corrected and saved before copying.
void Preset_Scanner::exportPreset (const juce::String& presetName)
{
    if (presetName.isEmpty() || threadShouldExit())
        return;

    struct Found
    {
        juce::String path, presetPack;
        juce::ValueTree asset;
    };

    auto found = std::make_shared<Found>();
    withOwner ([found, presetName] (InternalPlugin& o) {
        auto preset = o.getOrCreatePresetTree (presetName);
        // A detached copy, so the worker can read the asset later without going back to the owner.
        found->asset = preset.getOrCreateChildWithName ("asset", nullptr).createCopy();
        found->presetPack = preset.getProperty ("pack", "User").toString();
        found->path = o.resolvePresetFile (presetName);
    });

    const juce::File file (found->path);

    // only presets of the data root are exported, into the export root
    if (found->path.isEmpty() || ! file.existsAsFile() || ! SafePaths::isInside (file, dataRoot))
        return;

    const auto pack = file.getParentDirectory().getFileName();

    if (pack.isEmpty() || pack == ownerName || pack == "User")
        return;

    // The path below the data root is kept inside the pack folder: for the product "My Synth",
    // Presets/Bass/a under the data root goes to My_Synth/Bass/Presets/Bass/a.
    const auto packDir = exportRoot.getChildFile (ownerName.replace (" ", "_")).getChildFile (pack);
    const auto target = packDir.getChildFile (file.getRelativePathFrom (dataRoot));

    // A file exported earlier is left as it is, so a repeated run passes over presets already
    // done.
    if (! SafePaths::isInside (target, exportRoot) || target.existsAsFile())
        return;

    // A preset without a "pack" property was read as "User", which never equals pack at this
    // point, so it is corrected too. This must come before the copy, or the exported file would
    // hold the old pack name.
    if (found->presetPack.isEmpty() || found->presetPack != pack)
    {
        loadAndWait (presetName);

        auto differs = std::make_shared<std::atomic<bool>> (false);
        withOwner ([differs, pack] (InternalPlugin& o) {
            const auto metaPack = o.getMetaTree().getProperty ("pack").toString();
            if (metaPack.isEmpty() || metaPack != pack)
            {
                o.getMetaTree().setProperty ("pack", pack, nullptr);
                *differs = true;
            }
        });

        // Saved only if the loaded data really named another pack, and without uploading.
        if (*differs)
            saveAndUpload (false);
    }

    copyInside (file, dataRoot, target, exportRoot);

    // the preset's audio, by its own path under the data root
    const juce::URL link (found->asset.getProperty ("download_link").toString());
    const auto audioPath = link.isEmpty() ? juce::String() : API_Adaptor::localPathForUrl (link);

    // juce::File expects an absolute path; the empty text of an asset without a link ends here as
    // well.
    if (! juce::File::isAbsolutePath (audioPath))
        return;

    const juce::File audio (audioPath);

    if (! audio.existsAsFile())
    {
        const int id = found->asset.getProperty ("id", -1);
        // The missing clip is only requested: the method returns without waiting for it, and no
        // audio is copied in this call. An id of -1 means the asset has none.
        if (id >= 0)
            withOwner ([id] (InternalPlugin& o) { o.getStore().downloadAudioClip (id, {}, false); });
        return;
    }

    if (! SafePaths::isInside (audio, dataRoot))
        return;

    const auto dest = packDir.getChildFile (audio.getRelativePathFrom (dataRoot));

    // A clip used by several presets of a pack is copied once.
    if (! dest.existsAsFile())
        copyInside (audio, dataRoot, dest, exportRoot);
}

void Preset_Scanner::exportEveryPack()
{
    auto packs = std::make_shared<juce::StringArray>();
    withOwner ([packs] (InternalPlugin& o) {
        for (const auto& pack : o.getPacksTree())
            packs->addIfNotAlreadyThere (pack.getProperty ("name").toString());
    });

    for (const auto& pack : *packs)
    {
        if (pack == "User" || pack.isEmpty())
            continue;

        auto presets = std::make_shared<juce::StringArray>();
        withOwner ([presets, pack] (InternalPlugin& o) { *presets = o.getPresetFilesInPack (pack); });

        for (int k = 0; k < presets->size() && ! threadShouldExit(); ++k)
        {
            // k starts at 0, so the figure is the share finished before this preset: the last of
            // four shows 75.0%.
            showMessage ("EXPORT - " + pack + " : " + (*presets)[k] + " " + percent (k, presets->size()) + "%");
            exportPreset ((*presets)[k]);
        }
    }

    // After a stop request the folders may be incomplete, so no archives are made from them.
    if (! threadShouldExit())
        zipPackFolders();
}

void Preset_Scanner::zipPackFolders()
{
    const auto folder = exportRoot.getChildFile (ownerName.replace (" ", "_"));
    folder.createDirectory();

    // Only the folders directly below are taken, one archive for each pack, written beside its
    // folder.
    for (const auto& packDir : folder.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        juce::ZipFile::Builder builder;

        // Entry names are relative to the pack folder and use "/", the separator the ZIP format
        // requires, also where paths have backslashes. 9 is the strongest compression.
        for (const auto& f : FolderWalk::findFiles (packDir))
            builder.addFile (f, 9, f.getRelativePathFrom (packDir).replaceCharacter ('\\', '/'));

        const auto zip = folder.getChildFile (packDir.getFileName() + ".zip");
        // A FileOutputStream on an existing file writes after its old contents, so the earlier
        // archive has to go first.
        zip.deleteFile();

        juce::FileOutputStream out (zip, 16384);
        if (out.openedOk())
            builder.writeToStream (out, nullptr);
    }
}
