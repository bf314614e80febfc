#include "framework/InternalPlugin.h"
#include "framework/StoreRights.h"
#include "app/AppConstants.h"
#include "app/MySharedData.h"
#include "library/LibraryManager.h"
#include "library/OwnershipRecords.h"
#include "online/API_Adaptor.h"
#include "online/ShowMessage.h"
#include "platform/SafePaths.h"

namespace
{
const juce::Identifier idId ("id"), ownedId ("owned"), assetId ("asset"), balanceId ("balance"),
    clipIdId ("clip_id"), nameId ("name"), emailId ("email"), errorId ("error_message");

constexpr int purgeThreshold = 10;

bool isAddress (const ApiReply& reply, const char* path)
{
    const auto url = API_Adaptor::makeRequestUrl (path);
    return ! url.isEmpty() && reply.getAddress() == url.toString (false);
}
} // namespace

//==============================================================================
bool InternalPlugin::canUseCurrentContent() { return isPresetUsable (metaTree, sharedData->getUserId()); }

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
    bool recordOwned = false;

    if (auto* library = sharedData->getLibraryManager())
        recordOwned = library->isClipOwned (id);

    if (! recordOwned)
        return false;

    if (! assetOwned)
        setAssetOwned (true);

    return true;
}

void InternalPlugin::applyOwnershipRecords()
{
    const auto& records = OwnershipRecords::getShared();
    const auto user = sharedData->getUserId();

    if (const auto asset = getAssetTree(); asset.hasProperty (idId) && records.ownsClip (user, asset.getProperty (idId)))
        setAssetOwned (true);

    if (metaTree.hasProperty (idId) && records.ownsPreset (user, metaTree.getProperty (idId)))
        setContentOwned (true);
}

void InternalPlugin::fetchAssetAudioIfMissing()
{
    // Store audio comes only from the store's own hosts and lands inside the library.
    const auto asset = getAssetTree();
    juce::URL url;

    for (const auto* key : { "download_link", "audio_link", "preview_link" })
        if (asset.hasProperty (key))
        {
            url = juce::URL (asset.getProperty (key).toString());
            break;
        }

    if (url.isEmpty() || ! StoreRights::isStoreDownloadAddress (url))
        return;

    const juce::File local (API_Adaptor::localPathForUrl (url));

    if (local != juce::File() && SafePaths::isInside (local, libraryFolder()) && ! local.existsAsFile())
        webClient->downloadToLibrary (url);
}

//==============================================================================
void InternalPlugin::handleWebReply()
{
    hookCalls->handleWebReply++;

    if (webClient->getNumReplies() >= purgeThreshold)
        webClient->purgeOldReplies();

    // oldest first, so a newer purchase's balance wins; the worker may append meanwhile
    for (const auto& reply : webClient->getRepliesCopy())
    {
        applyWebReply (reply);
        webClient->removeReply (reply);
    }
}

void InternalPlugin::applyWebReply (const ApiReply& stored)
{
    auto reply = stored;
    reply.response = stored.response.createCopy();
    StoreRights::removePasswords (reply.response);
    const auto& tree = reply.response;

    if (reply.isDownload())
    {
        applyDownloadedFile (reply);
        handleDownloadedFile (reply);
        return;
    }

    if (tree.hasProperty (errorId))
        return;

    const auto user = sharedData->getUserId();
    const bool forAccount = StoreRights::isForSignedInAccount (reply.request, sharedData->getEmail(), user);
    auto& records = OwnershipRecords::getShared();

    if (isAddress (reply, "registration/get_user_info/"))
    {
        if (tree.hasProperty (emailId))
            sharedData->mergeUserData (tree);
    }
    else if (isAddress (reply, "presets/get_pack/"))
    {
        const int id = tree.getProperty (idId, -1);
        const auto name = tree.getProperty (nameId).toString();
        // a reply without a name is kept under a placeholder: a tree type cannot be empty
        const juce::Identifier type (name.isEmpty() ? juce::String ("pack") : name);
        auto pack = packsTree.getChildWithName (type);

        if (! pack.isValid())
        {
            pack = juce::ValueTree (type);
            packsTree.appendChild (pack, nullptr);
        }

        if (id != -1)
            pack.copyPropertiesAndChildrenFrom (tree, nullptr);
        else
            pack.setProperty (idId, -1, nullptr);

        handleApiReply (reply);
    }
    else if (isAddress (reply, "presets/get_preset/"))
    {
        const auto record = tree.getChild (0);

        if (! record.isValid())
        {
            // the store no longer knows that id: ask again by name
            if (metaTree.hasProperty (idId))
            {
                metaTree.removeProperty (idId, nullptr);
                requestPresetRecord (false);
            }
            return;
        }

        if (forAccount && (bool) record.getProperty (ownedId, false) && record.hasProperty (idId))
            records.recordPreset (user, record.getProperty (idId));

        readPresetMetadata (record, forAccount);
        applyOwnershipRecords();
        handleApiReply (reply);
    }
    else if (isAddress (reply, "audioclip/get_audio_info/"))
    {
        if (! tree.isValid() || ! tree.hasProperty (idId))
            return;

        const int id = tree.getProperty (idId, -1);

        if (forAccount && (bool) tree.getProperty (ownedId, false))
        {
            records.recordClip (user, id);
            if (auto* library = sharedData->getLibraryManager())
                library->markClipOwned (id);
        }

        // the current asset's record, or one that requestAssetInfo asked for
        const bool current = id != -1 && id == (int) getAssetTree().getProperty (idId, -1);

        if (takeAskedAssetId (id) || current)
        {
            mergeAssetInfo (tree);
            applyOwnershipRecords();
            fetchAssetAudioIfMissing();
        }

        handleApiReply (reply);
    }
    else if (isAddress (reply, "presets/purchase/") || isAddress (reply, "clips/purchase"))
    {
        if (tree.hasProperty (balanceId))
            sharedData->userData.setProperty (balanceId, (int) tree.getProperty (balanceId), nullptr);

        if (forAccount)
        {
            const int assetIdNow = getAssetTree().getProperty (idId, -1);

            if (tree.hasProperty (clipIdId) && (int) tree.getProperty (clipIdId) == assetIdNow)
            {
                records.recordClip (user, assetIdNow);
                if (auto* library = sharedData->getLibraryManager())
                    library->markClipOwned (assetIdNow);
                setAssetOwned (true);
            }

            if (isAddress (reply, "presets/purchase/"))
            {
                records.recordPreset (user, metaTree.getProperty (idId, -1));
                setContentOwned (true);
            }
        }

        handleApiReply (reply);
    }
    else if (isAddress (reply, "presets/update/") || isAddress (reply, "presets/upload_preset/"))
    {
        readPresetMetadata (tree.getChild (0), forAccount);
        showMessage ("Preset Saved");
    }
}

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
