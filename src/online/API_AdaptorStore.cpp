// The store's purchases, the asset notice and the curators' uploads.
#include "online/API_Adaptor.h"
#include "online/Account.h"

namespace
{
constexpr int purchaseTimeoutMs = 20000;
constexpr int thumbnailTimeoutMs = 20000;
constexpr int addToPackTimeoutMs = 4000;
// A file of exactly this size still passes, as the check refuses only larger ones.
constexpr juce::int64 maxThumbnailBytes = 20000000;

// The balance is read from the top of the reply but kept in the account's "Crateyard" child.
const juce::Identifier balanceId ("balance"), errorMessageId ("error_message"), crateyardId ("Crateyard");

// Runs the three purchase steps in order on the calling thread. False without a request means
// makePurchase has already told the user why, as presets and packs have no silent refusal there.
bool buyOnThisThread (API_Adaptor& client, API_Adaptor::PurchaseKind kind, int itemId)
{
    const auto request = client.makePurchase (kind, itemId);
    if (request.isEmpty())
        return false;

    return client.applyPurchase (kind, client.sendPurchase (kind, request));
}
} // namespace

bool API_Adaptor::purchasePreset (int presetId) { return buyOnThisThread (*this, PurchaseKind::preset, presetId); }

bool API_Adaptor::purchasePack (int packId) { return buyOnThisThread (*this, PurchaseKind::pack, packId); }

// An empty URL means that nothing may be sent, so callers must test for it before sendPurchase.
juce::URL API_Adaptor::makePurchase (PurchaseKind kind, int itemId)
{
    // Clip id -1 stands for no clip and ends without a message; the ids of presets and packs are
    // not tested.
    if (kind == PurchaseKind::clip && itemId == -1)
        return {};

    const auto userId = Account::getUserId (getAccountTree());
    if (userId == -1)
    {
        showMessage ("Not Logged In!");
        return {};
    }

    // Path and id field must be chosen for the same kind: user 7 buying preset 42 gives
    // "presets/purchase/" with user_id=7 and preset_id=42.
    const auto* path = kind == PurchaseKind::clip ? "clips/purchase" : kind == PurchaseKind::preset ? "presets/purchase/"
                                                                                                    : "presets/purchase_pack/";
    const auto* field = kind == PurchaseKind::clip ? "clip_id" : kind == PurchaseKind::preset ? "preset_id"
                                                                                              : "pack_id";

    auto url = makeRequestUrl (path);
    if (url.isEmpty())
    {
        showMessage ("Purchase Failed!");
        return {};
    }

    return url.withParameter ("user_id", juce::String (userId)).withParameter (field, juce::String (itemId));
}

juce::ValueTree API_Adaptor::sendPurchase (PurchaseKind kind, const juce::URL& request)
{
    SendOptions options;
    options.timeoutMs = purchaseTimeoutMs;
    // Clips are bought with a GET, presets and packs are not, so the kind given here must be the
    // one the request was made for.
    options.asGet = kind == PurchaseKind::clip;

    const auto answer = send (request, options);
    // The bare tree has neither a balance nor an error text, so applyPurchase reads it as a failed
    // purchase.
    if (answer.cancelled)
        return juce::ValueTree ("response");

    return storeAnswer (request, answer);
}

// The new balance is the proof of purchase and is looked for first: a reply with both a balance
// and an error text counts as bought.
bool API_Adaptor::applyPurchase (PurchaseKind kind, const juce::ValueTree& reply)
{
    if (reply.hasProperty (balanceId))
    {
        // the converted reply holds the number as text; the account cache keeps single precision
        const auto balance = (float) reply.getProperty (balanceId).toString().getDoubleValue();
        // Without a valid account tree the balance is not stored, yet the purchase still counts as
        // complete.
        auto account = getAccountTree();
        if (account.isValid())
            account.getOrCreateChildWithName (crateyardId, nullptr).setProperty (balanceId, balance, nullptr);

        showMessage ("Purchase Complete!");
        // Sent after the balance is stored, so that listeners find the new value.
        sendChangeMessage();
        return true;
    }

    if (reply.hasProperty (errorMessageId))
    {
        const auto text = reply.getProperty (errorMessageId).toString();
        // Owning the clip or preset already is as good as buying it: true, with no message and no
        // balance change. For a pack the same text is shown and the result is false.
        if (text == "Already Owned" && kind != PurchaseKind::pack)
            return true;

        showMessage (text);
        return false;
    }

    showMessage ("Purchase Failed!");
    return false;
}

// Does nothing, and shows no message, when nobody is signed in.
void API_Adaptor::reportAssetPurchased (int assetId)
{
    const auto userId = Account::getUserId (getAccountTree());
    auto url = makeRequestUrl ("presets/CY_asset_purchased/");
    if (userId == -1 || url.isEmpty())
        return;

    enqueueRequest (url.withParameter ("user_id", juce::String (userId)).withParameter ("id", juce::String (assetId)), 1, {});
}

void API_Adaptor::setAudioThumbnail (int clipId, const juce::String& imagePath)
{
    // The path is checked before a juce::File is built from it, because that constructor expects
    // an absolute path.
    if (! Account::isPrivileged (getAccountTree()) || ! juce::File::isAbsolutePath (imagePath))
        return;

    const juce::File image (imagePath);
    auto url = makeRequestUrl ("audioclip/set_audio_thumbnail/");
    if (url.isEmpty() || ! image.existsAsFile() || image.getSize() > maxThumbnailBytes)
        return;

    // the service keeps every thumbnail as a PNG
    url = url.withParameter ("id", juce::String (clipId)).withFileToUpload ("thumb_file", image, "image/png");

    SendOptions options;
    options.timeoutMs = thumbnailTimeoutMs;
    send (url, options);
}

void API_Adaptor::addPresetToPack (int presetId, int packId)
{
    auto url = makeRequestUrl ("presets/add_preset_to_pack/");
    // Accounts without the privilege are turned away silently, as in setAudioThumbnail.
    if (! Account::isPrivileged (getAccountTree()) || url.isEmpty())
        return;

    SendOptions options;
    options.timeoutMs = addToPackTimeoutMs;
    send (url.withParameter ("preset_id", juce::String (presetId)).withParameter ("pack_id", juce::String (packId)), options);
}
