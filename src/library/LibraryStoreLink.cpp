/*
 * Passes a processor's library requests on to the LibraryManager that the getter returns at that
 * moment. When there is none, look-ups give an invalid tree, ownership is false, menus are empty
 * and notes are dropped. noteInLibrary is the one that also handles calls from other threads, by
 * posting its work to the message thread.
 */
#include "library/LibraryStoreLink.h"

#include "framework/InternalPlugin.h"
#include "library/LibraryManager.h"
#include "library/LibraryWindowLink.h"

LibraryStoreLink::LibraryStoreLink (InternalPlugin& ownerToUse, LibraryGetter libraryToUse, std::shared_ptr<void> keepAliveToUse)
    : ProcessorStore (ownerToUse), library (std::move (libraryToUse)), keepAlive (std::move (keepAliveToUse))
{
}

LibraryStoreLink::~LibraryStoreLink() = default;

juce::ValueTree LibraryStoreLink::getProductPresets (const juce::String& processorName)
{
    auto* l = library();
    return l != nullptr ? l->getProductPresets (processorName) : juce::ValueTree();
}

juce::ValueTree LibraryStoreLink::getPacks()
{
    auto* l = library();
    return l != nullptr ? l->getPacks() : juce::ValueTree();
}

// Without a library a clip counts as not owned.
bool LibraryStoreLink::isClipOwned (int clipId)
{
    auto* l = library();
    return l != nullptr && l->isClipOwned (clipId);
}

void LibraryStoreLink::markClipOwned (int clipId)
{
    if (auto* l = library())
        l->markClipOwned (clipId);
}

// Not a pure look-up: for an unknown clip, getClip adds an entry and requests its details.
juce::ValueTree LibraryStoreLink::getLibraryClip (int clipId)
{
    auto* l = library();
    return l != nullptr ? l->getClip (clipId) : juce::ValueTree();
}

juce::ValueTree LibraryStoreLink::getEntryByUid (int uid)
{
    auto* l = library();
    return l != nullptr ? l->getEntryByUid (uid) : juce::ValueTree();
}

namespace
{
// Overwrites the properties named in the record and keeps the entry's others. A path that is not
// in the library adds nothing.
void copyOntoEntry (LibraryManager& library, const juce::String& path, const juce::ValueTree& record)
{
    auto entry = library.findEntryByPath (path);
    if (! entry.isValid())
        return;

    for (int i = 0; i < record.getNumProperties(); ++i)
    {
        const auto key = record.getPropertyName (i);
        entry.setProperty (key, record.getProperty (key), nullptr);
    }
}
} // namespace

void LibraryStoreLink::noteInLibrary (const juce::String& path, const juce::ValueTree& record)
{
    auto* l = library();
    if (l == nullptr || path.isEmpty())
        return;

    // On the message thread the change is made at once, so the caller sees it on return; elsewhere
    // it happens later.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        copyOntoEntry (*l, path, record);
        return;
    }

    // the record is the caller's: a copy made here travels; the library may be gone by then
    juce::WeakReference<LibraryManager> target (l);
    juce::MessageManager::callAsync ([target, path, copy = record.createCopy()] {
        if (auto* manager = target.get())
            copyOntoEntry (*manager, path, copy);
    });
}

juce::PopupMenu LibraryStoreLink::getLibraryMenu (LibraryMenu which)
{
    auto* l = library();
    if (l == nullptr)
        return {};
    // Any value other than samples gets the track menu.
    return which == LibraryMenu::samples ? l->getSamplesMenu() : l->getTracksMenu();
}

// The library may be null here, and the opener receives it as it is.
void LibraryStoreLink::openLibraryWindow (LibraryWindow which) { LibraryWindowLink::open (which, owner, library()); }

void LibraryStoreLink::addLibraryListener (juce::ChangeListener* listener)
{
    if (auto* l = library())
    {
        // The listener joins two broadcasters, the manager and its client, and can tell them apart
        // with isLibraryClient. removeLibraryListener has to leave both.
        l->addChangeListener (listener);
        l->getClient().addChangeListener (listener);
    }
}

void LibraryStoreLink::removeLibraryListener (juce::ChangeListener* listener)
{
    if (auto* l = library())
    {
        l->removeChangeListener (listener);
        l->getClient().removeChangeListener (listener);
    }
}

bool LibraryStoreLink::isLibraryClient (juce::ChangeBroadcaster* source) const
{
    auto* l = library();
    return l != nullptr && source == &l->getClient();
}
