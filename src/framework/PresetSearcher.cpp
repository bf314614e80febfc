// The "Preset Searching" thread: reconciles a processor's preset index with its preset files.
#include "framework/InternalPlugin.h"

#include "framework/PresetFiles.h"
#include "platform/PathHelper.h"
#include "platform/SafePaths.h"

#include <vector>

namespace
{
const juce::Identifier nameId ("name");
const juce::Identifier presetNameId ("preset_name");
const juce::Identifier packId ("pack");
const juce::Identifier stateId ("state");
const juce::Identifier idId ("id");
const juce::Identifier pathId ("path");
const juce::Identifier assetId ("asset");
} // namespace

// The index as it was when the run started, one item per entry, and what the run did to each: the
// thread edits only its own copies and records the edits, which the message thread then applies to
// the shared entries in one call.
struct InternalPlugin::PresetSearcher::Work
{
    struct Item
    {
        juce::ValueTree original; // invalid for an entry the run created
        // The thread works on this deep copy alone; original is merely carried along, as the
        // handle through which the message thread reaches the shared entry.
        juce::ValueTree copy;
        bool removed = false;
        // A key is in at most one of these two lists, since set and remove each take it out of the
        // other. The last edit wins, and the order of applying the lists does not matter.
        juce::NamedValueSet setProperties;
        juce::Array<juce::Identifier> removedProperties;
        // The asset child is not tracked by property; this flag has it taken whole from copy.
        bool assetReplaced = false;

        void set (const juce::Identifier& key, const juce::var& value)
        {
            copy.setProperty (key, value, nullptr);
            setProperties.set (key, value);
            removedProperties.removeAllInstancesOf (key);
        }

        void remove (const juce::Identifier& key)
        {
            // No removal is recorded for a property the run never saw, so one that the shared
            // entry gains meanwhile is left alone.
            if (! copy.hasProperty (key))
                return;

            copy.removeProperty (key, nullptr);
            setProperties.remove (key);
            removedProperties.addIfNotAlreadyThere (key);
        }
    };

    // Looked at only in the call posted to the message thread, as the plugin may be gone by then.
    juce::WeakReference<InternalPlugin> owner;
    juce::ValueTree index;
    juce::File folder;
    std::vector<Item> items;
};

InternalPlugin::PresetSearcher::PresetSearcher (InternalPlugin& ownerToUse)
    : rivetta::CooperativeThread ("Preset Searching"), owner (ownerToUse)
{
}

InternalPlugin::PresetSearcher::~PresetSearcher()
{
    // Has to happen here: when the base destructor runs, the part of the object that run uses no
    // longer exists.
    stopCooperatively();
}

bool InternalPlugin::PresetSearcher::startRebuild()
{
    // One run at a time, because work is replaced below and a running thread must keep its own.
    if (isThreadRunning() || owner.threadsStopped)
        return false;

    auto w = std::make_shared<Work>();
    w->owner = &owner;
    w->index = owner.presetsTree;
    w->folder = owner.getProcessorPresetsFolder();
    w->items.reserve ((size_t) w->index.getNumChildren());

    // All reading of the shared tree is done here, before the thread starts.
    for (const auto& entry : w->index)
    {
        Work::Item item;
        item.original = entry;
        item.copy = entry.createCopy();
        w->items.push_back (std::move (item));
    }

    work = std::move (w);
    return startThread (juce::Thread::Priority::background);
}

bool InternalPlugin::PresetSearcher::shouldStop()
{
    // The hook runs before the exit flag is read, so a stop requested inside it takes effect at
    // this same step.
    if (stepHook)
        stepHook();

    return threadShouldExit();
}

void InternalPlugin::PresetSearcher::run()
{
    // This reference, later captured by the posted call, keeps the Work alive even if a new run
    // replaces the member.
    const auto w = work;

    if (w == nullptr || shouldStop())
        return;

    w->folder.createDirectory();

    // Entries from the last to the first: drop nameless ones, stored state, entries that are neither
    // store presets nor backed by a file, and all but the last of each name and pack.
    juce::StringArray seenKeys;

    // Going backwards lets the later entry win: with "Bass" in pack "User" at positions 2 and 5, 5
    // is met first and 2 is dropped.
    for (auto it = w->items.rbegin(); it != w->items.rend(); ++it)
    {
        if (shouldStop())
            return;

        auto& item = *it;
        const auto name = item.copy.getProperty (nameId).toString();

        if (name.isEmpty())
        {
            item.removed = true;
            continue;
        }

        item.remove (stateId);
        // An entry with an id may do without a path, but a path that is present must name an
        // existing file, id or not.
        bool drop = ! item.copy.hasProperty (idId) && ! item.copy.hasProperty (pathId);

        if (item.copy.hasProperty (pathId))
        {
            const auto file = PathHelper::fileFromStoredText (item.copy.getProperty (pathId).toString());

            if (file == juce::File() || file.isDirectory() || ! file.existsAsFile())
                drop = true;
        }

        const auto key = name + item.copy.getProperty (packId).toString();

        if (seenKeys.contains (key))
            drop = true;
        else
            seenKeys.add (key);

        item.removed = drop;
    }

    // The list is complete before the first file is moved, so a file that goes into a pack folder
    // is not visited twice. The loop variable is a copy because it is pointed at the new place
    // later.
    for (auto file : PresetFiles::findPresetFiles (w->folder, true))
    {
        if (shouldStop())
            return;

        juce::String unreadable;
        auto xml = PresetFiles::parseFile (file, &unreadable);

        // a file that does not parse stays where it is; it is just not indexed
        if (xml == nullptr)
        {
            juce::Logger::writeToLog ("Preset file " + file.getFullPathName() + " not indexed (" + unreadable + ")");
            continue;
        }

        const auto baseName = file.getFileNameWithoutExtension();
        Work::Item* item = nullptr;

        for (auto& candidate : w->items)
        {
            // Removed items are passed over, so a file whose entry was dropped above gets a new
            // one.
            if (! candidate.removed && candidate.copy.getProperty (nameId).toString() == baseName)
            {
                item = &candidate;
                break;
            }
        }

        if (item == nullptr)
        {
            Work::Item created;
            created.copy = juce::ValueTree (PresetFiles::rootType);
            w->items.push_back (std::move (created));
            // Fetched after the push, which may relocate every item; the pointer is not kept
            // beyond this file.
            item = &w->items.back();
        }

        // A new item has neither name and takes all three values from the file. An entry that
        // already has both keeps its path here.
        if (item->copy.getProperty (nameId).toString().isEmpty() || item->copy.getProperty (presetNameId).toString().isEmpty())
        {
            item->set (nameId, baseName);
            item->set (presetNameId, baseName);
            item->set (pathId, file.getFullPathName());
        }

        // A file lying directly in the processor's folder (a download) goes into its pack folder.
        if (file.getParentDirectory().getFullPathName().equalsIgnoreCase (w->folder.getFullPathName()))
        {
            // A download whose root says pack="Retro" goes to Retro/Bass.fx; without a usable pack
            // it goes to User/Bass.fx.
            const auto pack = PresetFiles::packComponent (xml->getStringAttribute ("pack"), "User");
            const auto packFolder = SafePaths::childInside (w->folder, pack);
            const auto target = SafePaths::childInside (packFolder, file.getFileName());

            // The target is checked first, so no pack folder is created for a target that is
            // refused.
            if (target != juce::File() && ! target.isDirectory() && packFolder.createDirectory().wasOk())
            {
                // a newer file already in the pack stays, and its attributes are the ones taken
                const bool moved = PresetFiles::moveIntoPlace (file, target);

                // Checked apart from moved, which is also false when a newer file held its place;
                // the entry must then point to that file.
                if (target.existsAsFile())
                {
                    file = target;
                    item->set (pathId, file.getFullPathName());

                    if (! moved)
                        if (auto kept = PresetFiles::parseFile (target))
                            xml = std::move (kept);
                }
            }
        }

        // Set before the attributes are read, so the folder the file really lies in takes
        // precedence over its pack attribute. For A/B/Bass.fx the pack is "B".
        if (file.getParentDirectory() != w->folder)
            item->set (packId, file.getParentDirectory().getFileName());

        item->remove (stateId);

        for (int i = 0; i < xml->getNumAttributes(); ++i)
        {
            if (shouldStop())
                return;

            const auto attribute = xml->getAttributeName (i);

            // The attributes only fill gaps: a property the entry already has is kept, whatever
            // the file says.
            if (attribute != "state" && ! item->copy.hasProperty (attribute))
                item->set (attribute, xml->getAttributeValue (i));
        }

        if (auto* asset = xml->getChildByName ("asset"))
        {
            // Here the file wins over the index. Clearing first keeps a property the file no
            // longer has from lingering.
            auto copyAsset = item->copy.getOrCreateChildWithName (assetId, nullptr);
            copyAsset.removeAllProperties (nullptr);

            for (int i = 0; i < asset->getNumAttributes(); ++i)
                copyAsset.setProperty (asset->getAttributeName (i), asset->getAttributeValue (i), nullptr);

            item->assetReplaced = true;
        }
    }

    // A stopped run posts nothing, so its partial edits never reach the index.
    if (shouldStop())
        return;

    juce::MessageManager::callAsync ([w] {
        if (auto* p = w->owner.get())
            p->applyPresetRebuild (*w);
    });
}

//==============================================================================
void InternalPlugin::applyPresetRebuild (const PresetSearcher::Work& result)
{
    // A stop requested after the result was posted still cancels it here.
    if (threadsStopped || presetSearcher == nullptr || presetSearcher->threadShouldExit())
        return;

    auto index = result.index;

    for (const auto& item : result.items)
    {
        auto target = item.original;

        if (item.removed)
        {
            // The entry may have been taken out of the index since the run started, hence the
            // check of its parent.
            if (target.isValid() && target.getParent() == index)
                index.removeChild (target, nullptr);
            continue;
        }

        if (! target.isValid())
        {
            // made meanwhile on this thread (a name look-up): fill that entry instead of adding a twin
            target = index.getChildWithProperty (nameId, item.copy.getProperty (nameId));

            if (! target.isValid())
            {
                index.appendChild (item.copy.createCopy(), nullptr);
                continue;
            }
        }
        else if (target.getParent() != index)
        {
            continue; // removed meanwhile
        }

        // Only recorded edits are written, so changes made meanwhile to other properties survive.
        for (const auto& key : item.removedProperties)
            target.removeProperty (key, nullptr);

        for (const auto& property : item.setProperties)
            target.setProperty (property.name, property.value, nullptr);

        if (item.assetReplaced)
        {
            auto asset = target.getOrCreateChildWithName (assetId, nullptr);
            // Also removes properties the source lacks, so the shared asset ends up with exactly
            // those of the copy.
            asset.copyPropertiesFrom (item.copy.getChildWithName (assetId), nullptr);
        }
    }

    applyScannedPresetIndex (index);
}
