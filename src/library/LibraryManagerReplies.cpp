/*
 * Turns the replies gathered by the adaptor into library state: pack records, ownership of bought
 * clips and installed zip packs. The adaptor's change message leads to handleReplies, which walks
 * a copy of the reply list and picks the handling by the kind or address of each request. A reply
 * can still be listed on the next pass, so appliedPurchases remembers the purchases already dealt
 * with, and installZip removes its reply when it has finished. Listeners are told after that, so
 * they read the updated trees.
 */
#include "library/LibraryManager.h"

#include "framework/DataFolders.h"
#include "framework/StoreRights.h"
#include "library/ZipPackInstaller.h"
#include "platform/PathHelper.h"
#include "platform/SafePaths.h"

namespace
{
const juce::Identifier idId ("id"), nameId ("name"), clipIdId ("clip_id"), balanceId ("balance"),
    errorMessageId ("error_message");

// Old replies are purged at the start of a pass once ten or more are held.
constexpr int purgeAtReplies = 10;
const juce::String clipPacksProduct ("Sample Player");

bool isReplyTo (const ApiReply& reply, const juce::String& path)
{
    // The address is compared with a URL written without its parameters. An empty URL means that
    // there is no address to compare, so nothing matches.
    const auto url = API_Adaptor::makeRequestUrl (path);
    return ! url.isEmpty() && reply.getAddress() == url.toString (false);
}

// The first form field of exactly that name; empty when there is none.
juce::String fieldOf (const juce::URL& request, const juce::String& name)
{
    const auto i = request.getParameterNames().indexOf (name);
    return i >= 0 ? request.getParameterValues()[i] : juce::String();
}

// The same reply yields the same key on each pass, while a second purchase of the same clip at
// another time yields a new one.
juce::String replyKey (const ApiReply& reply) { return juce::String (reply.time) + " " + reply.request.toString (true); }
} // namespace

// Changes from other sources are passed on without touching the replies.
void LibraryManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &adaptor)
        handleReplies();

    sendChangeMessage();
}

void LibraryManager::handleReplies()
{
    {
        // The size check and the purge share one hold of the lock, which is released before the
        // slower work below.
        const juce::ScopedLock sl (adaptor.replyLock);
        if (adaptor.replies.size() >= purgeAtReplies)
            adaptor.purgeOldReplies();
    }

    // Installing and purging alter the adaptor's list during the loop, so the loop runs over a
    // copy.
    const auto replies = adaptor.getRepliesCopy();
    std::set<juce::String> purchasesStillListed;

    for (int i = replies.size(); --i >= 0;)
    {
        const auto& reply = replies.getReference (i);

        if (reply.isDownload())
        {
            installZip (reply);
            adaptor.purgeOldReplies();
        }
        else if (isReplyTo (reply, "pack/get_pack_info/"))
        {
            storePack (clipPacksProduct, reply.response);
        }
        else if (isReplyTo (reply, "presets/list_packs/"))
        {
            // a list asked for without a product belongs to no product: skipped, the others still count
            const auto product = fieldOf (reply.request, "product");
            if (product.isEmpty())
                continue;

            for (const auto& pack : reply.response.getChildWithName ("packs"))
                storePack (product, pack);
        }
        else if (isReplyTo (reply, "clips/purchase"))
        {
            // Noted whether or not the purchase is accepted. Otherwise the clean-up below would
            // drop its key and the reply would be applied again on the next pass.
            purchasesStillListed.insert (replyKey (reply));
            applyClipPurchase (reply);
        }
    }

    // forget the purchases the client no longer holds
    for (auto it = appliedPurchases.begin(); it != appliedPurchases.end();)
        it = purchasesStillListed.count (*it) > 0 ? std::next (it) : appliedPurchases.erase (it);
}

// A purchase counts once, for the signed-in account, when the service confirmed it (a new balance, or
// "Already Owned") for the very clip the request asked for.
void LibraryManager::applyClipPurchase (const ApiReply& reply)
{
    // The key goes in before the checks, so a reply that fails them is not examined again while it
    // stays listed.
    if (! appliedPurchases.insert (replyKey (reply)).second)
        return;

    const auto& tree = reply.response;
    const auto account = API_Adaptor::getAccountTree();
    const int accountId = account.getProperty (idId, -1);

    if (! StoreRights::isForSignedInAccount (reply.request, account.getProperty ("email").toString(), accountId))
        return;

    const bool confirmed = tree.hasProperty (balanceId) || tree.getProperty (errorMessageId).toString() == "Already Owned";
    const auto asked = fieldOf (reply.request, "clip_id").trim();

    // Digits only, because getIntValue would read "12a" as 12.
    if (! confirmed || asked.isEmpty() || ! asked.containsOnly ("0123456789") || ! tree.hasProperty (clipIdId))
        return;

    const int clipId = asked.getIntValue();
    if ((int) tree.getProperty (clipIdId, -1) != clipId)
        return;

    // Order matters: markClipOwned sets its mark only if the records already show the clip as
    // owned.
    getOwnershipRecords().recordClip (accountId, clipId);
    markClipOwned (clipId);
}

void LibraryManager::installZip (const ApiReply& reply)
{
    const auto path = reply.text;
    // A relative path becomes an empty File, which the test below turns away.
    const juce::File file (juce::File::isAbsolutePath (path) ? path : juce::String());

    // only a pack this client downloaded, whole, into the download folders
    if (PathHelper::extensionOf (path) != "zip" || reply.isFailedDownload() || file == juce::File() || ! file.existsAsFile()
        || ! API_Adaptor::isInsideDownloadFolders (file))
        return;

    juce::String why;
    // An empty reason means success. Otherwise the count tells the log what happened: below zero
    // the pack was refused, while 3 reads as "failed after 3 files".
    const auto written = ZipPackInstaller::unpack (file, userDataRoot(), &why);

    if (why.isEmpty())
    {
        API_Adaptor::showMessage ("New Presets Installed");
        if (! file.deleteFile())
            juce::Logger::writeToLog ("Could not delete the installed pack " + file.getFileName());
    }
    else
    {
        API_Adaptor::showMessage ("Install Failed");
        // kept for the user to look at, under a name that is never tried again
        const auto kept = SafePaths::keepAside (file, ".refused");
        juce::Logger::writeToLog ("Pack " + file.getFileName()
                                  + (written < 0 ? " refused: " : " failed after " + juce::String (written) + " files: ") + why
                                  + (kept != juce::File() ? "; kept as " + kept.getFileName() : "; it could not be moved aside"));
    }

    // Reached after success and failure alike, so a pack that failed is not unpacked again on the
    // next pass.
    adaptor.removeReply (reply);
}

// Makes the stored record match the pack's properties; the pack's children are not copied. A pack
// without an id or a name is ignored.
void LibraryManager::storePack (const juce::String& productName, const juce::ValueTree& pack)
{
    if (! pack.hasProperty (idId) || ! pack.hasProperty (nameId))
        return;

    auto product = getProductPacks (productName);
    if (! product.isValid())
        return;

    // A known id keeps its node, so trees that already refer to it see the new values.
    auto record = product.getChildWithProperty (idId, pack.getProperty (idId));

    if (! record.isValid())
    {
        // A new id takes over an existing name: if id 7 is "Drums" and id 9 arrives as "Drums",
        // record 7 goes, so getPackByName finds 9.
        if (auto sameName = product.getChildWithProperty (nameId, pack.getProperty (nameId)); sameName.isValid())
            product.removeChild (sameName, nullptr);

        record = juce::ValueTree ("pack");
        product.appendChild (record, nullptr);
    }

    // Properties the pack no longer has are dropped. Counting down keeps the remaining indexes
    // right after each removal.
    for (int i = record.getNumProperties(); --i >= 0;)
        if (! pack.hasProperty (record.getPropertyName (i)))
            record.removeProperty (record.getPropertyName (i), nullptr);

    for (int i = 0; i < pack.getNumProperties(); ++i)
        record.setProperty (pack.getPropertyName (i), pack.getProperty (pack.getPropertyName (i)), nullptr);
}
