// Store rights and web replies of InternalPlugin: what the processor decides itself, and the steps it
// leaves to its store link.
#include "framework/InternalPlugin.h"
#include "framework/OwnershipRecords.h"
#include "framework/StoreRights.h"

namespace
{
const juce::Identifier idId ("id"), ownedId ("owned");
} // namespace

bool InternalPlugin::canUseCurrentContent() { return isPresetUsable (metaTree, store->getUserId()); }

void InternalPlugin::setContentOwned (bool owned)
{
    if ((bool) metaTree.getProperty (ownedId, false) != owned)
        metaTree.setProperty (ownedId, owned, nullptr);
}

void InternalPlugin::setAssetOwned (bool owned)
{
    auto asset = getAssetTree();

    if ((bool) asset.getProperty (ownedId, false) != owned)
        asset.setProperty (ownedId, owned, nullptr);
}

bool InternalPlugin::refreshOwnership()
{
    const int id = getAssetTree().getProperty (idId, -1);

    if (id == -1)
        return true;

    // the library's record is only read here: ownership flows from the records to the asset
    const bool assetOwned = getAssetTree().getProperty (ownedId, false);

    if (! store->isClipOwned (id))
        return false;

    if (! assetOwned)
        setAssetOwned (true);

    return true;
}

void InternalPlugin::applyOwnershipRecords()
{
    const auto& records = OwnershipRecords::getShared();
    const auto user = store->getUserId();

    if (const auto asset = getAssetTree(); asset.hasProperty (idId) && records.ownsClip (user, asset.getProperty (idId)))
        setAssetOwned (true);

    if (metaTree.hasProperty (idId) && records.ownsPreset (user, metaTree.getProperty (idId)))
        setContentOwned (true);
}

void InternalPlugin::fetchAssetAudioIfMissing() { store->fetchAssetAudioIfMissing(); }

//==============================================================================
void InternalPlugin::handleWebReply()
{
    hookCalls->handleWebReply++;
    store->handleWebReplies();
}

void InternalPlugin::applyWebReply (const ApiReply& reply) { store->applyWebReply (reply); }

void InternalPlugin::applyDownloadedFile (const ApiReply& reply)
{
    const juce::File file (reply.text);

    if (reply.text.isEmpty() || file.getFileExtension() != ".fx")
        return;

    const auto name = file.getFileNameWithoutExtension();
    const bool wasPending = pendingPresetName == name;

    // finished or failed, nobody waits for this download any more
    presetDownloadEnded (name);

    if (reply.isFailedDownload())
        return;

    if (file.existsAsFile())
        addPresetToIndexByName (name);

    if (wasPending && juce::File (resolvePresetFile (name)).getFileName().isNotEmpty())
        loadPresetFile (name);
}

//==============================================================================
bool InternalPlugin::startAdminJob (int menuId)
{
    JUCE_ASSERT_MESSAGE_THREAD

    return ! threadsStopped && store->startAdminJob (menuId);
}

bool InternalPlugin::isAdminJobRunning() const { return store->isAdminJobRunning(); }
