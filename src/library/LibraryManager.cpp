#include "library/LibraryManager.h"
#include "framework/DataFolders.h"
#include "framework/Ranges.h"

LibraryManager::LibraryManager() = default;
LibraryManager::~LibraryManager() = default;

juce::ValueTree LibraryManager::getProductPresets (const juce::String& processorName)
{
    const juce::ScopedLock sl (lock);
    return getProductPresetsUnlocked (processorName);
}

juce::ValueTree LibraryManager::getProductPresetsUnlocked (const juce::String& productName)
{
    const auto type = makeIdentifierText (productName);
    if (type.isEmpty())
        return {};
    auto child = presets.getChildWithName (type);
    if (! child.isValid())
    {
        child = juce::ValueTree (type);
        presets.appendChild (child, nullptr);
    }
    return child;
}

juce::ValueTree LibraryManager::getClip (int clipId)
{
    for (auto* tree : { &samples, &tracks })
        for (const auto& key : { juce::Identifier ("id"), juce::Identifier ("UID") })
        {
            auto found = tree->getChildWithProperty (key, clipId);
            if (found.isValid())
                return found;
        }

    juce::ValueTree entry ("clip");
    entry.setProperty ("id", clipId, nullptr);
    samples.appendChild (entry, nullptr);
    client.requestAudioInfo (clipId, false, false);
    return entry;
}

bool LibraryManager::isClipOwned (int clipId)
{
    getClip (clipId);
    const int account = API_Adaptor::getAccountTree().getProperty ("id", -1);
    return getOwnershipRecords().ownsClip (account, clipId);
}

void LibraryManager::markClipOwned (int clipId)
{
    if (isClipOwned (clipId))
        getClip (clipId).setProperty ("owned", true, nullptr);
}

juce::ValueTree LibraryManager::findEntryByPath (const juce::String& path) const
{
    if (path.isEmpty())
        return {};
    for (const auto& tree : { samples, tracks })
        for (const auto& entry : tree)
        {
            const auto entryPath = entry.hasProperty ("path") ? entry.getProperty ("path").toString()
                                                              : entry.getProperty ("audioFile").toString();
            if (entryPath == path)
                return entry;
        }
    return {};
}

juce::PopupMenu LibraryManager::getSamplesMenu() { return {}; }
juce::PopupMenu LibraryManager::getTracksMenu() { return {}; }
