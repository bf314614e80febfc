/*
 * Carries one processor's requests to the web service and applies the replies to that processor.
 * Requests go out through the web client, whose change message is passed on to the processor;
 * handleWebReplies then feeds the stored replies one by one to applyWebReply, which picks the
 * handling by the address that was asked. Fetching an audio file takes two rounds, a look-up and
 * then a download, and two lists under fetchLock tie the rounds together. Ownership is recorded
 * only from replies to requests made for the signed-in account. The worker threads use the client
 * and the processor, so they are stopped before either goes.
 */
#include "online/ProcessorStore.h"

#include "framework/InternalPlugin.h"
#include "framework/OwnershipRecords.h"
#include "framework/ShowMessage.h"
#include "framework/StoreRights.h"
#include "looper/SamplePlayer.h"
#include "online/Account.h"
#include "online/StoreAddresses.h"
#include "platform/CooperativeStop.h"

namespace
{
const juce::Identifier idId ("id"), ownedId ("owned"), balanceId ("balance"), clipIdId ("clip_id"), nameId ("name"),
    emailId ("email"), errorId ("error_message"), userIdId ("userId");

const juce::Identifier presetIdId ("preset_id");

// The number of stored replies from which handleWebReplies has the client purge old ones before it
// applies the rest.
constexpr int purgeThreshold = 10;

// The id a request asked for, from its parameters; -1 when it names none.
int askedId (const juce::URL& request, const juce::Identifier& key)
{
    const auto index = request.getParameterNames().indexOf (key.toString());
    if (index < 0)
        return -1;

    // Only plain digits count: " 42 " gives 42, while "-3", "4a" and an empty value give -1, so a
    // caller can take any result from 0 up as a real id.
    const auto text = request.getParameterValues()[index].trim();
    return text.containsOnly ("0123456789") && text.isNotEmpty() ? text.getIntValue() : -1;
}
} // namespace

//==============================================================================
// Runs the account look-up off the message thread. The client stores the reply and announces it with a
// change message, which the processor handles on the message thread.
class ProcessorStore::UserInfoRequest : public rivetta::CooperativeThread
{
public:
    UserInfoRequest (ProcessorStore& o, const juce::String& e)
        : rivetta::CooperativeThread ("User Info Request"), store (o), email (e)
    {
    }

    // Stopped here and not in the base class, because run still uses email and store, and email is
    // destroyed as soon as this destructor ends.
    ~UserInfoRequest() override { stopCooperatively(); }

    void run() override
    {
        store.owner.hookCalls->userInfoRequests++;
        store.webClient.getUserInfoByEmail (email, 0);
    }

private:
    ProcessorStore& store;
    const juce::String email;
};

//==============================================================================
ProcessorStore::ProcessorStore (InternalPlugin& ownerToUse)
    : StoreLink (ownerToUse), webClient (&ownerToUse)
{
    webClient.addChangeListener (this);
}

ProcessorStore::~ProcessorStore()
{
    // The threads come first, since the look-up and the jobs still use the client and the
    // processor; then the listener goes, before the client it is registered with is destroyed.
    stopThreads();
    webClient.removeChangeListener (this);
}

bool ProcessorStore::startPresetUploader()
{
    // Only a SamplePlayer can be driven by the uploader, so any other processor gets false, as
    // does a track whose uploader is still running.
    auto* track = dynamic_cast<SamplePlayer*> (&owner);
    if (track == nullptr || (presetUploader != nullptr && presetUploader->isThreadRunning()))
        return false;

    // The finished uploader is destroyed before the next one is built. A plain assignment would
    // build the new one first, and its constructor already starts the thread.
    presetUploader = nullptr;
    presetUploader = std::make_unique<ScannerPresetUploader> (*track);
    return true;
}

void ProcessorStore::stopThreads()
{
    // the rescanner and the uploader drive the processor, so they go first
    if (contentScanner != nullptr)
        contentScanner->stopCooperatively();
    if (presetUploader != nullptr)
        presetUploader->stop();

    if (userInfoRequest != nullptr)
    {
        // the look-up waits on the service: break its transfer off rather than wait for the time-out
        webClient.cancelTransfers();
        userInfoRequest->stopCooperatively();
    }
}

void ProcessorStore::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &webClient)
        owner.handleWebReply();
}

//==============================================================================
juce::String ProcessorStore::getEmail() const { return Account::getEmail (API_Adaptor::getAccountTree()); }
// An id of -1 means that no user is known; isSignedIn rests on that value.
int ProcessorStore::getUserId() const { return Account::getUserId (API_Adaptor::getAccountTree()); }
bool ProcessorStore::isLoggedIn() const { return Account::isLoggedIn (API_Adaptor::getAccountTree()); }
bool ProcessorStore::isSignedIn() const { return getUserId() != -1; }
bool ProcessorStore::isPrivilegedAccount() const { return Account::isPrivileged (API_Adaptor::getAccountTree()); }

//==============================================================================
bool ProcessorStore::hasServiceFor (const juce::String& path) const { return ! API_Adaptor::makeRequestUrl (path).isEmpty(); }

bool ProcessorStore::isReplyTo (const ApiReply& reply, const juce::String& path) const
{
    // Compared without the request's parameters, so look-ups for different ids on one path all
    // match. With no service address the URL is empty and nothing matches, not even a reply whose
    // own address is empty.
    const auto url = API_Adaptor::makeRequestUrl (path);
    return ! url.isEmpty() && reply.getAddress() == url.toString (false);
}

juce::String ProcessorStore::localPathForUrl (const juce::URL& url) const { return API_Adaptor::localPathForUrl (url); }
bool ProcessorStore::isDownloading (const juce::String& path) const { return webClient.isDownloading (path); }

int ProcessorStore::getDownloadProgress() const { return webClient.getDownloadProgress(); }

bool ProcessorStore::isUploading() const { return webClient.isUploading(); }
bool ProcessorStore::hasPendingRequests() const { return webClient.hasPendingRequests(); }

void ProcessorStore::downloadPreset (const juce::String& presetName) { webClient.downloadPresetFor (presetName, &owner); }

void ProcessorStore::requestPresetByName (const juce::String& product, const juce::String& preset, bool synchronous)
{
    webClient.requestPresetByName (product, preset, synchronous);
}

void ProcessorStore::requestAudioInfo (int assetId, bool synchronous, bool owned)
{
    webClient.requestAudioInfo (assetId, synchronous, owned);
}

juce::ValueTree ProcessorStore::requestAudioInfoByFile (const juce::String& fileName, bool synchronous, const juce::String& pack)
{
    return webClient.requestAudioInfoByFile (fileName, synchronous, pack);
}

ApiReply ProcessorStore::getLatestReply() const { return webClient.getLatestReply(); }

bool ProcessorStore::downloadStoreAudio (const juce::URL& url)
{
    // False means the address was refused and nothing was asked for; true only says that the
    // client was given the download, not that it succeeded.
    if (! StoreRights::isStoreDownloadAddress (url))
        return false;

    webClient.downloadToLibrary (url);
    return true;
}

void ProcessorStore::downloadAudioClip (int clipId, const juce::String& pack, bool owned)
{
    webClient.downloadAudioClip (clipId, pack, owned);
}

void ProcessorStore::uploadAudioInBackground (const juce::File& file, const juce::String& pack)
{
    webClient.uploadAudioInBackground (file, pack);
}

void ProcessorStore::uploadPreset (juce::ValueTree presetInfo, const juce::String& presetFilePath)
{
    webClient.uploadPreset (presetInfo, presetFilePath);
}

void ProcessorStore::fetchAudioFile (const juce::String& file, const juce::String& pack)
{
    if (file.isEmpty() || ! hasServiceFor ("audioclip/get_audio_info/"))
        return;

    {
        // Noted before the request goes out, so that even a very quick reply finds its entry. Pack
        // "Drums" and file "kick.wav" give the key "Drums/kick.wav"; asking twice keeps one entry,
        // which the first reply uses up.
        const juce::ScopedLock sl (fetchLock);
        pendingFetches.addIfNotAlreadyThere (pack + "/" + file);
    }

    webClient.fetchAudioFile (file, pack);
}

bool ProcessorStore::takeFetchedAudio (const ApiReply& reply)
{
    if (! reply.isDownload() || reply.isFailedDownload())
        return false;

    {
        const juce::ScopedLock sl (fetchLock);

        // Each target is handed over once: the path is taken off the list here, so a second report
        // of the same file gives false, as does a download that no fetch asked for.
        if (! fetchedTargets.contains (reply.text))
            return false;

        fetchedTargets.removeString (reply.text);
    }

    return API_Adaptor::isInsideDownloadFolders (juce::File (reply.text));
}

void ProcessorStore::applyFetchReply (const ApiReply& reply)
{
    const auto& names = reply.request.getParameterNames();
    const auto& values = reply.request.getParameterValues();
    // Look-ups by id use the same address but carry no "file" parameter, so they leave here
    // untouched.
    const auto fileIndex = names.indexOf ("file");

    if (fileIndex < 0)
        return;

    {
        // Must be built exactly as fetchAudioFile builds it. Without a "pack" parameter the index
        // is -1, for which the array gives an empty string, so the key becomes "/kick.wav", the
        // same as for a fetch with an empty pack.
        const auto key = values[names.indexOf ("pack")] + "/" + values[fileIndex];
        const juce::ScopedLock sl (fetchLock);

        if (! pendingFetches.contains (key))
            return;

        // Taken off before the status is looked at, so a 404 that gets this far uses up its entry
        // too and the file can be asked for again.
        pendingFetches.removeString (key);
    }

    // an error page may name a link too: only a reply that succeeded names the file
    if (reply.httpStatus < 200 || reply.httpStatus >= 300)
        return;

    const auto link = API_Adaptor::linkInLookupReply (reply.response);

    // the reply names the address: fetched only from the store's own hosts, into the download folders
    const juce::URL url (link);
    if (link.isEmpty() || ! StoreRights::isStoreDownloadAddress (url))
        return;

    // a collection's files land where the processor looks for them ("Downloads/API/Media/1/EchoThief")
    const auto target = API_Adaptor::fetchPathForLink (url);
    if (target.isEmpty())
        return;

    {
        // Noted before the download is queued, because takeFetchedAudio accepts a finished file
        // only when its path is already on this list.
        const juce::ScopedLock sl (fetchLock);
        fetchedTargets.addIfNotAlreadyThere (target);
    }

    if (! juce::File (target).existsAsFile())
    {
        // When the same target is already on its way, that download serves this fetch too, and
        // queueing it again would write the same file twice.
        if (! webClient.isDownloading (target))
            webClient.queueDownload (url, target);
        return;
    }

    // already here from an earlier fetch: handed over as a finished download
    ApiReply done;
    done.request = juce::URL (juce::File (target));
    // The path goes into text because that is where takeFetchedAudio looks for it, just as with a
    // real download.
    done.text = target;
    done.status = 1;
    owner.handleDownloadedFile (done);
}

//==============================================================================
void ProcessorStore::requestUserInfo()
{
    // A userId in the account tree means the account is already known, so no look-up is needed.
    if (! isLoggedIn() || API_Adaptor::getAccountTree().hasProperty (userIdId))
        return;

    // A look-up in progress is left to finish; replacing it would run its destructor, which stops
    // the thread and holds up the caller meanwhile.
    if (userInfoRequest != nullptr && userInfoRequest->isThreadRunning())
        return;

    userInfoRequest = std::make_unique<UserInfoRequest> (*this, getEmail());
    userInfoRequest->startThread();
}

bool ProcessorStore::startAdminJob (int menuId)
{
    // Menu id 9 gives job 2, for instance, while 6 or 12 gives -1 and is refused below.
    const auto job = Preset_Scanner::jobForMenuId (menuId);

    // the menu is only shown to privileged accounts, and the account may have changed since
    if (job < 0 || isAdminJobRunning() || ! isPrivilegedAccount())
        return false;

    contentScanner = std::make_unique<Preset_Scanner> (owner);
    // Job and interval are set before the thread starts, or it could begin with the default job,
    // which is refreshCurrent.
    contentScanner->mode = job;
    contentScanner->pollIntervalMs = owner.adminPollIntervalMs;
    contentScanner->startThread (juce::Thread::Priority::background);
    return true;
}

bool ProcessorStore::isAdminJobRunning() const { return contentScanner != nullptr && contentScanner->isThreadRunning(); }

//==============================================================================
void ProcessorStore::fetchAssetAudioIfMissing()
{
    // Store audio comes only from the store's own hosts and lands inside the download folders.
    const auto asset = owner.getAssetTree();
    juce::URL url;

    // The first link property present decides, in this order: an asset with both "audio_link" and
    // "preview_link" uses the audio link. A property that is present but empty also ends the
    // search, and then nothing is fetched.
    for (const auto* key : { "download_link", "audio_link", "preview_link" })
        if (asset.hasProperty (key))
        {
            url = juce::URL (asset.getProperty (key).toString());
            break;
        }

    if (url.isEmpty() || ! StoreRights::isStoreDownloadAddress (url))
        return;

    const auto path = API_Adaptor::downloadPathForUrl (url);
    // juce::File expects an absolute path, so anything else is turned into the empty file, which
    // the next test catches.
    const auto local = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (local == juce::File())
    {
        juce::Logger::writeToLog ("Store audio " + url.toString (false) + " not fetched: it maps to no file inside the download folders");
        return;
    }

    if (! local.existsAsFile())
        webClient.downloadToLibrary (url);
}

void ProcessorStore::handleWebReplies()
{
    if (webClient.getNumReplies() >= purgeThreshold)
        webClient.purgeOldReplies();

    // oldest first, so a newer purchase's balance wins; the worker may append meanwhile
    for (const auto& reply : webClient.getRepliesCopy())
    {
        // The loop runs over a copy, and a reply leaves the client's store only after it has been
        // applied; what arrives meanwhile waits for the next call.
        owner.applyWebReply (reply);
        webClient.removeReply (reply);
    }
}

void ProcessorStore::applyWebReply (const ApiReply& stored)
{
    auto reply = stored;
    // Copying the reply copies only a handle to its tree, as a ValueTree shares its data. The deep
    // copy lets the passwords be removed without changing the stored reply.
    reply.response = stored.response.createCopy();
    StoreRights::removePasswords (reply.response);
    const auto& tree = reply.response;

    // Downloads are dealt with first and go no further: their result is a file, not a tree to be
    // matched to an address.
    if (reply.isDownload())
    {
        owner.applyDownloadedFile (reply);
        owner.handleDownloadedFile (reply);
        return;
    }

    if (tree.hasProperty (errorId))
        return;

    auto account = API_Adaptor::getAccountTree();
    const auto user = getUserId();
    // Decides whether the reply may say anything about ownership: a reply to a request made for
    // another account still brings its data, but records nothing as owned.
    const bool forAccount = StoreRights::isForSignedInAccount (reply.request, getEmail(), user);
    auto& records = OwnershipRecords::getShared();
    auto& metaTree = owner.metaTree;

    if (isReplyTo (reply, "registration/get_user_info/"))
    {
        if (tree.hasProperty (emailId))
            Account::mergeReply (account, Account::fieldsFromReply (tree, false));
    }
    else if (isReplyTo (reply, "presets/get_pack/"))
    {
        const int id = tree.getProperty (idId, -1);
        const auto name = tree.getProperty (nameId).toString();
        // a reply without a name is kept under a placeholder: a tree type cannot be empty
        const juce::Identifier type (name.isEmpty() ? juce::String ("pack") : name);
        auto pack = owner.packsTree.getChildWithName (type);

        if (! pack.isValid())
        {
            pack = juce::ValueTree (type);
            owner.packsTree.appendChild (pack, nullptr);
        }

        // The copy replaces all that the pack held, children included. A reply without an id
        // therefore only marks the pack with -1 and leaves its earlier contents in place.
        if (id != -1)
            pack.copyPropertiesAndChildrenFrom (tree, nullptr);
        else
            pack.setProperty (idId, -1, nullptr);

        owner.handleApiReply (reply);
    }
    else if (isReplyTo (reply, "presets/get_preset/"))
    {
        const auto record = tree.getChild (0);

        if (! record.isValid())
        {
            // the store no longer knows that id: ask again by name
            if (metaTree.hasProperty (idId))
            {
                // Removing the id also ends the retry: if the second reply is empty as well, no id
                // is left and nothing more is asked.
                metaTree.removeProperty (idId, nullptr);
                owner.requestPresetRecord (false);
            }
            return;
        }

        // Recorded before applyOwnershipRecords is called below, so that the call already finds
        // this preset among the records.
        if (forAccount && (bool) record.getProperty (ownedId, false) && record.hasProperty (idId))
            records.recordPreset (user, record.getProperty (idId));

        owner.readPresetMetadata (record, forAccount);
        owner.applyOwnershipRecords();
        owner.handleApiReply (reply);
    }
    else if (isReplyTo (reply, "audioclip/get_audio_info/"))
    {
        // Runs before the checks below, because a reply to a look-up by file name may carry a link
        // but no id.
        applyFetchReply (reply);

        if (! tree.isValid() || ! tree.hasProperty (idId))
            return;

        const int id = tree.getProperty (idId, -1);

        if (forAccount && (bool) tree.getProperty (ownedId, false))
        {
            records.recordClip (user, id);
            markClipOwned (id);
        }

        // the current asset's record, or one that requestAssetInfo asked for
        const bool current = id != -1 && id == (int) owner.getAssetTree().getProperty (idId, -1);

        // takeAskedAssetId stands first so that it is called for the current asset too; the other
        // way round, a match would skip it.
        if (owner.takeAskedAssetId (id) || current)
        {
            owner.mergeAssetInfo (tree);
            owner.applyOwnershipRecords();
            owner.fetchAssetAudioIfMissing();
        }

        owner.handleApiReply (reply);
    }
    else if (isReplyTo (reply, "presets/purchase/") || isReplyTo (reply, "clips/purchase"))
    {
        if (tree.hasProperty (balanceId))
            account.setProperty (balanceId, (int) tree.getProperty (balanceId), nullptr);

        // Only a purchase the reply confirms is owned: it names again the very id that was asked for.
        // A confirmed preset purchase may name the clip that comes with it.
        const bool presetPurchase = isReplyTo (reply, "presets/purchase/");
        const juce::Identifier askedKey = presetPurchase ? presetIdId : clipIdId;
        const int asked = askedId (reply.request, askedKey);

        // A request for 42 needs a reply naming 42. A reply without the key gives -1, which can't
        // match because asked is at least 0 here.
        if (forAccount && asked >= 0 && (int) tree.getProperty (askedKey, -1) == asked)
        {
            if (presetPurchase)
            {
                records.recordPreset (user, asked);

                if ((int) metaTree.getProperty (idId, -1) == asked)
                    owner.setContentOwned (true);
            }

            // A clip purchase means the clip asked for; a preset purchase means the clip the reply
            // names, or -1 and so no clip at all.
            const int clip = presetPurchase ? (int) tree.getProperty (clipIdId, -1) : asked;

            if (clip >= 0)
            {
                records.recordClip (user, clip);
                markClipOwned (clip);

                if (clip == (int) owner.getAssetTree().getProperty (idId, -1))
                    owner.setAssetOwned (true);
            }
        }

        // Passed on last, when the records and the owned flags already show the purchase.
        owner.handleApiReply (reply);
    }
    else if (isReplyTo (reply, "presets/update/") || isReplyTo (reply, "presets/upload_preset/"))
    {
        owner.readPresetMetadata (tree.getChild (0), forAccount);
        showMessage ("Preset Saved");
    }
}
