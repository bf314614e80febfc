#include "online/API_Adaptor.h"
#include "online/AccountEmail.h"
#include "online/Account.h"
#include "framework/StoreRights.h"
#include "online/JsonToJuceReader.h"
#include "online/JsonToTree.h"
#include "online/StoreAddresses.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"
#include "framework/ShowMessage.h"
#include "framework/StoredAudioPaths.h"
#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "platform/Clock.h"
#include "platform/OutsideText.h"
#include "platform/CooperativeStop.h"
#include "platform/PathHelper.h"
#include "platform/SafePaths.h"

#include <filesystem>

namespace
{
struct AccountHolder
{
    juce::SpinLock lock;
    juce::ValueTree tree;
};

AccountHolder& accountHolder()
{
    static AccountHolder h;
    return h;
}

constexpr int syncTimeoutMs = 5000;
constexpr int workerTimeoutMs = 6000;
constexpr int uploadTimeoutMs = 20000;
constexpr int downloadTimeoutMs = 20000;
constexpr juce::int64 maxAudioUploadBytes = 200000000;
constexpr int workerTimerMs = 100;
constexpr int maxRedirects = 5;
constexpr juce::uint32 replyMaxAgeMs = 5000;

const juce::Identifier errorMessageId ("error_message"), errorMessageAltId ("errorMessage");

bool isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Form posts carry account fields, so they only ever go to the configured endpoint.
bool isEndpointAddress (const juce::URL& request)
{
    const auto endpoint = ServiceSettings::getWebServiceEndpoint();
    return endpoint.isNotEmpty() && request.toString (false).startsWith (endpoint);
}

// "scheme://host:port" as the address writes it.
juce::String originOf (const juce::String& address)
{
    const auto start = address.indexOf ("://") + 3;
    const auto end = address.indexOfAnyOf ("/?#", start);
    return end < 0 ? address : address.substring (0, end);
}

// The tree that storing an answer keeps: the reply without passwords, or of an error page only the
// service's refusal text, so an error page never reads as success.
juce::ValueTree treeOfAnswer (const API_Adaptor::Answer& answer)
{
    juce::ValueTree tree ("response");

    if (answer.isSuccess())
    {
        JsonToJuceReader().parse (JsonToTree::withoutPasswords (answer.body), tree);
        JsonToTree::removePasswords (tree);
        return tree;
    }

    juce::ValueTree parsed ("response");
    if (JsonToJuceReader().parse (answer.body, parsed))
        for (const auto& key : { errorMessageId, errorMessageAltId })
            if (parsed.hasProperty (key))
                tree.setProperty (key, parsed.getProperty (key), nullptr);

    return tree;
}
} // namespace

juce::String API_Adaptor::redirectTarget (const juce::String& current, const juce::String& location)
{
    auto next = location.trim().upToFirstOccurrenceOf ("#", false, false);

    if (next.isEmpty())
        return {};

    if (next.startsWith ("//"))
        next = current.upToFirstOccurrenceOf ("://", false, false) + ":" + next;
    else if (next.startsWithChar ('/'))
        next = originOf (current) + next;
    else if (! next.contains ("://"))
        next = current.upToFirstOccurrenceOf ("?", false, false).upToLastOccurrenceOf ("/", true, false) + next;

    const auto from = ServiceSettings::parseAddress (current);
    const auto to = ServiceSettings::parseAddress (next);
    return from.isSameOrigin (to) ? next : juce::String();
}

//==============================================================================
// One download on a thread of its own. The bytes go into a hidden file beside the target, which takes its
// place only when the whole 2xx body arrived; a cancelled download leaves nothing and tells no one.
class API_Adaptor::ClientDownload : public juce::URL::DownloadTask, private juce::Thread
{
public:
    ClientDownload (API_Adaptor& ownerToUse, const juce::URL& requestToUse, const juce::File& target)
        : juce::Thread ("API download"), targetPath (target.getFullPathName()), owner (ownerToUse), request (requestToUse)
    {
        targetLocation = target;
    }

    ~ClientDownload() override
    {
        cancel();
        rivetta::stopThreadCooperatively (*this);
    }

    void start() { startThread(); }

    void cancel()
    {
        control->cancel();
        signalThreadShouldExit();
    }

    bool isDone() const noexcept { return done.load(); }

    const juce::String targetPath;

private:
    void run() override
    {
        const auto temp = targetLocation.getSiblingFile ("." + targetLocation.getFileName() + "."
                                                         + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                                         + ".part");
        ServiceTransport::DownloadResult result;

        if (ServiceSettings::isAllowedServiceAddress (request) && ! control->isCancelled())
        {
            ServiceTransport::Request r;
            r.kind = "download";
            r.url = request;
            r.timeoutMs = ServiceSettings::scaledTimeout (downloadTimeoutMs);
            r.target = targetLocation;
            r.control = control;
            r.tempFile = temp;
            r.progress = [this] (juce::int64 written, juce::int64 total) { owner.progress (this, written, total); };
            result = ServiceTransport::getCurrent()->download (r);
        }

        const bool complete = result.status >= 200 && result.status < 300 && temp.existsAsFile()
                              && temp.getSize() == result.bytesWritten
                              && (result.expectedLength < 0 || result.bytesWritten == result.expectedLength);

        bool moved = false;
        if (complete && ! control->isCancelled())
        {
            // a rename replaces the target in one step: it is never missing or half written
            std::error_code ec;
            std::filesystem::rename (temp.getFullPathName().toStdString(), targetPath.toStdString(), ec);
            moved = ! ec;
        }

        if (! moved)
            temp.deleteFile();

        if (control->isCancelled())
        {
            done = true;
            return;
        }

        if (! moved)
            juce::Logger::writeToLog ("Download failed (HTTP " + juce::String (result.status)
                                      + "): " + describeForLog (request));

        httpCode = result.status;
        downloaded = result.bytesWritten;
        contentLength = result.expectedLength;
        error = ! moved;
        finished = true;
        done = true;
        owner.finished (this, moved);
    }

    API_Adaptor& owner;
    const juce::URL request;
    const std::shared_ptr<TransferControl> control = std::make_shared<TransferControl>();
    std::atomic<bool> done { false };
};

//==============================================================================
API_Adaptor::API_Adaptor (juce::AudioProcessor* o) : juce::Thread ("API connection"), owner (o)
{
    replies.ensureStorageAllocated (4);

    const auto crashLog = userDataRoot().getChildFile ("crashLog");
    if (crashLog.existsAsFile() && ! crashLog.isSymbolicLink())
        sendCrashLog();
}

API_Adaptor::~API_Adaptor()
{
    stopTimer();

    // The request in flight is given up: its transfer is broken off, so the worker ends within moments
    // whatever the network does, and its late reply is never stored.
    abandonRequestInFlight();
    rivetta::stopThreadCooperatively (*this);

    // Unfinished downloads are broken off the same way; each leaves no file behind.
    juce::OwnedArray<ClientDownload> tasks;
    {
        const juce::ScopedLock sl (downloadLock);
        tasks.swapWith (downloadTasks);
    }
    for (auto* t : tasks)
        t->cancel();
    tasks.clear();

    masterReference.clear();
}

void API_Adaptor::setAccountTree (juce::ValueTree accountTree)
{
    auto& h = accountHolder();
    const juce::SpinLock::ScopedLockType sl (h.lock);
    h.tree = accountTree;
}

juce::ValueTree API_Adaptor::getAccountTree()
{
    auto& h = accountHolder();
    const juce::SpinLock::ScopedLockType sl (h.lock);
    return h.tree;
}

void API_Adaptor::showMessage (const juce::String& text) { ::showMessage (text); }

juce::URL API_Adaptor::makeRequestUrl (const juce::String& path)
{
    const auto endpoint = ServiceSettings::getWebServiceEndpoint();
    if (endpoint.isEmpty())
        return {};
    return juce::URL (endpoint + path);
}

juce::String API_Adaptor::describeForLog (const juce::URL& request)
{
    static const juce::StringArray masked { "user_email", "email", "user_id", "password" };
    juce::String text = request.toString (false);
    const auto& names = request.getParameterNames();
    const auto& values = request.getParameterValues();
    for (int i = 0; i < names.size(); ++i)
        text << (i == 0 ? "?" : "&") << names[i] << "="
             << (masked.contains (names[i], true) ? juce::String ("***") : values[i]);
    return text;
}

//==============================================================================
juce::String API_Adaptor::PendingRequest::getKey() const
{
    return request.toString (true) + "\n" + juce::String (kind) + "\n" + targetPath + "\n"
           + attachedFiles.joinIntoString ("\n");
}

void API_Adaptor::enqueueRequest (const juce::URL& request, int kind, const juce::String& targetPath,
                                  const juce::StringArray& attachedFiles)
{
    if (kind != 1 && kind != 3)
        return;

    enqueuePending ({ request, kind, targetPath, attachedFiles });
}

void API_Adaptor::enqueuePending (const PendingRequest& pending)
{
    if (pending.request.isEmpty() || ServiceSettings::getWebServiceEndpoint().isEmpty())
        return;

    const auto key = pending.getKey();

    {
        const juce::ScopedLock sl (queueLock);
        for (int i = pendingRequests.size(); --i >= 0;)
            if (pendingRequests.getReference (i).getKey() == key)
                return;
        pendingRequests.add (pending);
    }

    // A worker that is still running may be past its last look at the queue: the timer then starts the
    // next run once it has ended.
    if (isThreadRunning())
        startTimer (workerTimerMs);
    else
        startThread();
}

int API_Adaptor::getQueueLength() const
{
    const juce::ScopedLock sl (queueLock);
    return pendingRequests.size();
}

void API_Adaptor::run()
{
    startTimer (workerTimerMs);

    PendingRequest next;
    auto control = std::make_shared<TransferControl>();
    {
        const juce::ScopedLock sl (queueLock);
        if (pendingRequests.isEmpty())
            return;
        next = pendingRequests.getReference (0);

        // a download leaves the queue only once its task is kept, so it never looks finished in between
        if (next.kind != 3)
        {
            sending = true;
            pendingRequests.remove (0);

            // in flight from the moment it leaves the queue, so abandoning it never misses it
            const juce::ScopedLock tl (transferLock);
            workerTransfer = control;
        }
    }

    if (next.kind == crashLogKind)
    {
        // sent for the service alone: nothing is stored or announced
        uploadCrashLog (next.request);
        {
            const juce::ScopedLock tl (transferLock);
            workerTransfer = nullptr;
        }
        sending = false;
        return;
    }

    if (next.kind == 3)
    {
        startDownloadTask (next.request, next.targetPath);

        const juce::ScopedLock sl (queueLock);
        pendingRequests.remove (0);
    }
    else
    {
        // an upload carries a whole audio file
        const bool upload = next.request.toString (false).endsWith ("audioclip/upload_audio/");
        SendOptions options;
        options.timeoutMs = next.timeoutMs > 0 ? next.timeoutMs : (upload ? uploadTimeoutMs : workerTimeoutMs);

        // uploads carry their files along
        const UploadInFlight uploading (uploadsInFlight, upload || ! next.attachedFiles.isEmpty());
        const auto answer = sendTracked (next.request, options, control);

        {
            const juce::ScopedLock sl (transferLock);
            workerTransfer = nullptr;
        }

        if (threadShouldExit() || answer.cancelled)
        {
            sending = false;
            return;
        }

        // a look-up's reply is not stored: only the download it leads to is announced
        if (next.kind == 2)
        {
            downloadLookedUpFile (answer);
            sending = false;
            return;
        }

        storeAnswer (next.request, answer);
    }

    sending = false;
    sendChangeMessage();
}

void API_Adaptor::timerCallback()
{
    if (isThreadRunning())
        return;

    stopTimer();
    workerStopped();
}

void API_Adaptor::workerStopped()
{
    if (getQueueLength() > 0)
        startThread();
    purgeOldReplies();
}

void API_Adaptor_Deleting::workerStopped()
{
    API_Adaptor::workerStopped();
    if (! isThreadRunning())
        delete this;
}

void API_Adaptor::abandonRequestInFlight()
{
    const juce::ScopedLock sl (transferLock);
    if (workerTransfer != nullptr)
        workerTransfer->cancel();
}

void API_Adaptor::cancelTransfers()
{
    const juce::ScopedLock sl (transferLock);
    for (auto& t : transfers)
        t->cancel();
}

//==============================================================================
API_Adaptor::Answer API_Adaptor::send (const juce::URL& request, const SendOptions& options)
{
    return sendTracked (request, options, std::make_shared<TransferControl>());
}

API_Adaptor::Answer API_Adaptor::sendTracked (const juce::URL& request, const SendOptions& options,
                                              std::shared_ptr<TransferControl> control)
{
    if (request.isEmpty() || ! isEndpointAddress (request))
        return {};

    {
        const juce::ScopedLock sl (transferLock);
        transfers.add (control);
    }

    const auto answer = sendUntracked (request, options, control);

    {
        const juce::ScopedLock sl (transferLock);
        transfers.removeFirstMatchingValue (control);
    }

    return answer;
}

API_Adaptor::Answer API_Adaptor::sendUntracked (const juce::URL& request, const SendOptions& options,
                                                std::shared_ptr<TransferControl> control)
{
    Answer answer;

    if (request.isEmpty() || ! isEndpointAddress (request) || control == nullptr)
        return answer;

    const auto transport = ServiceTransport::getCurrent();
    const auto timeoutMs = ServiceSettings::scaledTimeout (options.timeoutMs);
    auto url = request;
    juce::String failure;

    for (int hop = 0;; ++hop)
    {
        ServiceTransport::Request r;
        r.kind = options.asGet ? "get" : "post";
        r.url = url;
        r.timeoutMs = timeoutMs;
        r.control = control;

        const auto reply = transport->post (r);
        answer.httpStatus = reply.status;
        answer.body = reply.body;

        if (control->isCancelled())
        {
            answer = {};
            answer.cancelled = true;
            break;
        }

        if (! isRedirectStatus (reply.status))
            break;

        answer.body.clear();

        if (! options.followRedirects)
            break;

        if (hop == maxRedirects)
        {
            failure = "too many redirects";
            break;
        }

        const auto next = redirectTarget (url.toString (false), reply.headers["Location"]);
        if (next.isEmpty())
        {
            failure = "redirect off the service refused";
            break;
        }

        url = request.withNewDomainAndPath (next);
    }

    if (! answer.cancelled && ! answer.isSuccess())
        juce::Logger::writeToLog ("Web request failed (HTTP " + juce::String (answer.httpStatus)
                                  + (failure.isNotEmpty() ? ", " + failure : juce::String()) + "): "
                                  + describeForLog (request));
    return answer;
}

ApiReply API_Adaptor::sendAndStore (const juce::URL& request, int timeoutMs)
{
    SendOptions options;
    options.timeoutMs = timeoutMs;
    const auto answer = send (request, options);
    if (answer.cancelled)
        return {};

    storeAnswer (request, answer);
    sendChangeMessage();
    return getLatestReply();
}

void API_Adaptor::storeReply (const juce::URL& request, const juce::String& text, int httpStatus)
{
    if (text.startsWith ("file"))
        return;

    ApiReply reply;
    reply.request = request;
    reply.httpStatus = httpStatus;
    reply.text = JsonToTree::withoutPasswords (text);
    JsonToJuceReader().parse (reply.text, reply.response);
    JsonToTree::removePasswords (reply.response);
    addReply (reply);
}

juce::ValueTree API_Adaptor::storeAnswer (const juce::URL& request, const Answer& answer)
{
    if (answer.isSuccess())
    {
        storeReply (request, answer.body, answer.httpStatus);
        return treeOfAnswer (answer);
    }

    ApiReply reply;
    reply.request = request;
    reply.httpStatus = answer.httpStatus;
    reply.response = treeOfAnswer (answer);

    if (! answer.body.startsWith ("file"))
        addReply (reply);

    // the caller's own tree: the stored one is read by the client's listeners
    return reply.response.createCopy();
}

void API_Adaptor::addReply (ApiReply reply)
{
    reply.time = Clock::getMillisecondCounter();

    const juce::ScopedLock sl (replyLock);
    const auto address = reply.getAddress();
    for (int i = replies.size(); --i >= 0;)
        if (replies.getReference (i).getAddress() == address)
            replies.remove (i);
    replies.add (reply);
}

ApiReply API_Adaptor::postRequest (const juce::URL& request, bool synchronous)
{
    if (request.isEmpty() || ! isEndpointAddress (request))
        return {};

    if (! synchronous)
    {
        enqueueRequest (request, 1, {});
        return {};
    }

    return sendAndStore (request, syncTimeoutMs);
}

//==============================================================================
ApiReply API_Adaptor::requestPresetByName (const juce::String& productName,
                                           const juce::String& presetName,
                                           bool synchronous)
{
    auto url = makeRequestUrl ("presets/get_preset/");
    if (url.isEmpty())
        return {};
    url = url.withParameter ("preset_name", presetName).withParameter ("product_name", productName);
    if (AccountEmail::isLoggedIn())
        url = url.withParameter ("user_email", AccountEmail::text());
    return postRequest (url, synchronous);
}

void API_Adaptor::downloadPresetFor (const juce::String& presetName, juce::AudioProcessor* processor)
{
    if (processor != nullptr)
        downloadPreset (presetName, processor->getName());
}

void API_Adaptor::requestAudioInfo (int assetId, bool synchronous, bool owned)
{
    auto url = makeRequestUrl ("audioclip/get_audio_info/");
    if (url.isEmpty() || assetId < 0)
        return;
    url = url.withParameter ("id", juce::String (assetId));
    if (owned)
        url = url.withParameter ("owned", "1");
    if (AccountEmail::text().isNotEmpty())
        url = url.withParameter ("email", AccountEmail::text());

    if (! synchronous)
    {
        enqueueRequest (url, 1, {});
        return;
    }

    // stored for the caller to read at once, so nobody is told of it
    SendOptions options;
    options.timeoutMs = 3000;
    const auto answer = send (url, options);
    if (! answer.cancelled)
        storeAnswer (url, answer);
}

juce::ValueTree API_Adaptor::requestAudioInfoByFile (const juce::String& fileName,
                                                     bool synchronous,
                                                     const juce::String& pack)
{
    auto url = makeRequestUrl ("audioclip/get_audio_info/");
    if (url.isEmpty() || fileName.isEmpty())
        return {};
    if (pack.isNotEmpty())
        url = url.withParameter ("pack", pack);
    if (AccountEmail::isPresent())
        url = url.withParameter ("email", AccountEmail::text());
    url = url.withParameter ("filename", fileName);

    if (! synchronous)
    {
        enqueueRequest (url, 1, {});
        return {};
    }

    SendOptions options;
    options.timeoutMs = 3000;
    const auto answer = send (url, options);
    if (answer.cancelled)
        return {};

    storeAnswer (url, answer);
    sendChangeMessage();
    // this request's own answer: the worker may have stored another reply meanwhile
    return treeOfAnswer (answer);
}

void API_Adaptor::fetchAudioFile (const juce::String& file, const juce::String& pack)
{
    auto url = makeRequestUrl ("audioclip/get_audio_info/");
    if (url.isEmpty() || file.isEmpty())
        return;
    if (pack.isNotEmpty())
        url = url.withParameter ("pack", pack);
    url = url.withParameter ("file", file);
    if (AccountEmail::text().isNotEmpty())
        url = url.withParameter ("email", AccountEmail::text());

    // the reply is stored: the processor's store link downloads the file it names (fetchPathForLink)
    PendingRequest pending;
    pending.request = url;
    pending.timeoutMs = 20000;
    enqueuePending (pending);
}

void API_Adaptor::downloadAudioClip (int clipId, const juce::String& pack, bool owned)
{
    auto url = makeRequestUrl ("audioclip/get_audio_info/");
    if (url.isEmpty() || clipId < 0)
        return;
    url = url.withParameter ("id", juce::String (clipId));
    if (AccountEmail::isPresent())
        url = url.withParameter ("email", AccountEmail::text());
    if (pack.isNotEmpty())
        url = url.withParameter ("pack", pack);
    if (owned)
        url = url.withParameter ("owned", "1");

    // looked up on the worker, so the caller (often the message thread) never waits for the service
    PendingRequest pending;
    pending.request = url;
    pending.kind = 2;
    pending.timeoutMs = 10000;
    enqueuePending (pending);
}

void API_Adaptor::downloadLookedUpFile (const Answer& answer)
{
    // an error page may carry a link too: only a reply that succeeded names the file
    if (! answer.isSuccess())
        return;

    juce::ValueTree resp ("resp");
    JsonToJuceReader().parse (answer.body, resp);
    const auto link = linkInLookupReply (resp);

    // the reply names the address: fetch only from the store's own https hosts
    if (link.isNotEmpty() && StoreRights::isStoreDownloadAddress (juce::URL (link)))
        downloadToLibrary (juce::URL (link));
}

void API_Adaptor::downloadToLibrary (const juce::URL& url)
{
    if (url.isEmpty())
        return;

    // the address is outside text: whatever it maps to must lie where downloads belong
    const auto target = downloadPathForUrl (url);
    if (target.isEmpty() || isDownloading (target))
        return;

    queueDownload (url, target);
}

bool API_Adaptor::purchaseClip (int clipId)
{
    const auto request = makeClipPurchase (clipId);
    if (request.isEmpty())
        return false;

    return applyClipPurchase (sendClipPurchase (request));
}

juce::URL API_Adaptor::makeClipPurchase (int clipId) { return makePurchase (PurchaseKind::clip, clipId); }

juce::ValueTree API_Adaptor::sendClipPurchase (const juce::URL& request)
{
    return sendPurchase (PurchaseKind::clip, request);
}

bool API_Adaptor::applyClipPurchase (const juce::ValueTree& reply) { return applyPurchase (PurchaseKind::clip, reply); }

juce::URL API_Adaptor::makeAudioUpload (const juce::File& audioFile, const juce::String& pack)
{
    // the service stores the file under the type it is sent with, so only audio goes, typed by its extension
    const auto contentType = StoredAudioPaths::contentTypeFor (audioFile);
    const auto userId = Account::getUserId (getAccountTree());
    auto url = makeRequestUrl ("audioclip/upload_audio/");

    // the size is known before anything is read: a file over the limit is never loaded
    if (url.isEmpty() || contentType.isEmpty() || ! audioFile.existsAsFile() || audioFile.getSize() > maxAudioUploadBytes
        || userId == -1)
        return {};

    url = url.withParameter ("user_id", juce::String (userId))
              .withParameter ("title", audioFile.getFileNameWithoutExtension());
    if (pack.isNotEmpty())
        url = url.withParameter ("pack", pack);

    // the form puts the fields first and the file part last
    return url.withFileToUpload ("audio_file", audioFile, contentType);
}

juce::ValueTree API_Adaptor::uploadAudio (const juce::File& audioFile, const juce::String& pack)
{
    const auto url = makeAudioUpload (audioFile, pack);
    if (url.isEmpty())
        return {};

    const UploadInFlight uploading (uploadsInFlight, true);
    SendOptions options;
    options.timeoutMs = uploadTimeoutMs;
    const auto answer = send (url, options);
    if (answer.cancelled)
        return {};

    // this request's own answer: the worker or a download may store another reply meanwhile
    return storeAnswer (url, answer);
}

void API_Adaptor::uploadAudioInBackground (const juce::File& audioFile, const juce::String& pack)
{
    const auto url = makeAudioUpload (audioFile, pack);
    if (! url.isEmpty())
        enqueueRequest (url, 1, {}, { audioFile.getFullPathName() });
}

void API_Adaptor::uploadPreset (juce::ValueTree presetInfo, const juce::String& presetFilePath)
{
    if (presetInfo.isValid())
        presetInfo.setProperty ("product_version", getProductVersionText(), nullptr);

    auto url = makeRequestUrl ("presets/upload_preset/");
    const auto file = juce::File::isAbsolutePath (presetFilePath) ? juce::File (presetFilePath) : juce::File();
    if (url.isEmpty() || ! file.existsAsFile())
        return;

    for (int i = 0; i < presetInfo.getNumProperties(); ++i)
    {
        const auto name = presetInfo.getPropertyName (i).toString();
        const auto value = presetInfo.getProperty (name).toString();

        // the processor's state travels in the file; ownership is the service's to say
        if (name.isEmpty() || value.isEmpty() || name.equalsIgnoreCase ("state") || name.equalsIgnoreCase ("owned"))
            continue;

        // a path in a description must not carry the user's name off the machine
        url = url.withParameter (name, PathHelper::withHomeFolderAsTilde (value));
    }

    const int assetId = presetInfo.getChildWithName ("asset").getProperty ("id", -1);
    if (assetId != -1)
        url = url.withParameter ("audio_clip", juce::String (assetId));

    url = url.withParameter ("user_email", getAccountTree().getProperty ("email").toString())
              .withFileToUpload ("preset_file", file, "txt");

    // the file is part of the queue key: the same description with another file is another upload
    enqueueRequest (url, 1, {}, { file.getFullPathName() });
}

void API_Adaptor::requestCurrentVersions()
{
    const auto url = makeRequestUrl (currentVersionsPath);
    if (! url.isEmpty())
        enqueueRequest (url.withParameter ("OS", "Windows"), 1);
}

bool API_Adaptor::hasPendingRequests() const
{
    const juce::ScopedLock sl (queueLock);
    return ! pendingRequests.isEmpty() || sending.load();
}

//==============================================================================
void API_Adaptor::queueDownload (const juce::URL& request, const juce::String& targetPath)
{
    if (request.isEmpty() || targetPath.isEmpty() || ! juce::File::isAbsolutePath (targetPath)
        || ServiceSettings::getWebServiceEndpoint().isEmpty() || ! ServiceSettings::isAllowedServiceAddress (request))
        return;

    const juce::File target (targetPath);
    if (target.exists() || ! target.getParentDirectory().createDirectory())
        return;

    enqueueRequest (request, 3, targetPath);
}

void API_Adaptor::startDownloadTask (const juce::URL& request, const juce::String& targetPath)
{
    auto task = std::make_unique<ClientDownload> (*this, request, juce::File (targetPath));
    ClientDownload* kept = nullptr;
    std::unique_ptr<ClientDownload> replaced;

    {
        const juce::ScopedLock sl (downloadLock);

        for (int i = 0; i < downloadTasks.size() && kept == nullptr; ++i)
        {
            auto* slot = downloadTasks.getUnchecked (i);
            if (slot == nullptr || slot->isDone())
            {
                replaced.reset (slot);
                kept = task.release();
                downloadTasks.set (i, kept, false);
            }
        }

        if (kept == nullptr && downloadTasks.size() < maxKeptDownloads)
            kept = downloadTasks.add (task.release());
    }

    // with every slot busy the new download is dropped unstarted (and never announced); a finished task
    // that gave up its slot goes outside the lock, as it waits for its thread
    if (kept != nullptr)
        kept->start();
}

bool API_Adaptor::isDownloading (const juce::String& targetPath) const
{
    // The queue is looked at first: the worker keeps a download's task before it takes it off the queue.
    {
        const juce::ScopedLock sl (queueLock);
        for (const auto& pending : pendingRequests)
            if (pending.kind == 3 && (targetPath.isEmpty() || pending.targetPath == targetPath))
                return true;
    }

    const juce::ScopedLock sl (downloadLock);
    for (const auto* task : downloadTasks)
        if (task != nullptr && ! task->isDone() && (targetPath.isEmpty() || task->targetPath == targetPath))
            return true;

    return false;
}

void API_Adaptor::progress (juce::URL::DownloadTask*, juce::int64 bytesDownloaded, juce::int64 totalLength)
{
    // an unknown length (-1) shows no progress rather than a negative one
    if (totalLength == 0)
        downloadProgress = 100;
    else if (totalLength < 0)
        downloadProgress = 0;
    else
        downloadProgress = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 100, bytesDownloaded * 100 / totalLength);
}

void API_Adaptor::finished (juce::URL::DownloadTask* task, bool success)
{
    if (task == nullptr)
        return;

    const auto target = task->getTargetLocation();
    ApiReply reply;
    reply.request = juce::URL (target);
    reply.text = target.getFullPathName();
    reply.status = success ? 1 : -1;
    reply.httpStatus = task->statusCode();

    // a failed download is announced too, so whoever waits for it can let go
    if (! success)
    {
        reply.response.setProperty ("failed", true, nullptr);
        reply.response.setProperty ("status", task->statusCode(), nullptr);
    }

    addReply (reply);
    downloadProgress = 0;
    sendChangeMessage();
}

//==============================================================================
void API_Adaptor::injectReply (const juce::URL& request, const juce::String& bodyText)
{
    storeReply (request, bodyText);
    sendChangeMessage();
}

int API_Adaptor::getNumReplies() const
{
    const juce::ScopedLock sl (replyLock);
    return replies.size();
}

ApiReply API_Adaptor::getLatestReply() const
{
    const juce::ScopedLock sl (replyLock);
    return replies.isEmpty() ? ApiReply() : replies.getLast();
}

juce::Array<ApiReply> API_Adaptor::getRepliesCopy() const
{
    const juce::ScopedLock sl (replyLock);
    return replies;
}

ApiReply API_Adaptor::getReplyFor (const juce::URL& request) const
{
    const auto address = request.toString (false);
    const juce::ScopedLock sl (replyLock);
    for (int i = replies.size(); --i >= 0;)
        if (replies.getReference (i).getAddress() == address)
            return replies.getReference (i);
    return {};
}

void API_Adaptor::removeReply (const ApiReply& reply)
{
    const auto key = reply.request.toString (true);
    const juce::ScopedLock sl (replyLock);
    for (int i = replies.size(); --i >= 0;)
        if (replies.getReference (i).request.toString (true) == key)
            replies.remove (i);
}

void API_Adaptor::purgeOldReplies()
{
    const auto now = Clock::getMillisecondCounter();
    const juce::ScopedLock sl (replyLock);
    for (int i = replies.size(); --i >= 0;)
        if (now - replies.getReference (i).time > replyMaxAgeMs)
            replies.remove (i);
}

//==============================================================================
juce::String API_Adaptor::normalisePath (const juce::String& text)
{
    auto result = text.replace ("\\\\", "\\");
    if (result.startsWithChar ('/'))
        result = "C:/" + result.substring (1);
    return result;
}

bool API_Adaptor::isInsideDownloadFolders (const juce::File& file) { return ::isInsideDownloadFolders (file); }

namespace
{
const char* const audioExtensions[] = { ".wav", ".aif", ".aiff", ".flac", ".mp3" };

bool isDrivePrefix (const juce::String& segment)
{
    return segment.length() == 2 && juce::CharacterFunctions::isLetter (segment[0]) && segment[1] == ':';
}

// The folder's descendant along the decoded segments of a relative path: empty, "." and ".." segments
// and drive prefixes are dropped, so the result stays below the folder; empty when nothing is left or
// the result would not lie inside it (a linked folder, say).
juce::File descendantOf (const juce::File& folder, const juce::StringArray& segments)
{
    auto result = folder;
    bool any = false;

    for (const auto& segment : segments)
    {
        if (segment.isEmpty() || segment == "." || segment == ".." || isDrivePrefix (segment))
            continue;

        // appended as text: a segment such as "~" is a name here, never a home folder
        result = juce::File (result.getFullPathName() + juce::File::getSeparatorString() + segment);
        any = true;
    }

    return any && SafePaths::isInside (result, folder) ? result : juce::File();
}

// The full-quality file that sits beside a store preview "<stem>_p.mp3", or the preview itself.
juce::File fullQualityFor (const juce::File& preview)
{
    const auto name = preview.getFileName();
    const auto stem = name.upToLastOccurrenceOf (".", false, false).dropLastCharacters (2);

    for (const auto* extension : audioExtensions)
    {
        const auto candidate = preview.getSiblingFile (stem + extension);
        if (candidate.existsAsFile())
            return candidate;
    }

    return preview;
}
} // namespace

juce::String API_Adaptor::downloadPathForUrl (const juce::URL& url)
{
    // An HTTP client removes dot segments before it asks, so such an address fetches another file than
    // the one its mapping (which drops them) would fill.
    juce::StringArray segments;
    if (! OutsideText::decodeUrlPath (normalisePath (url.getSubPath (false)), segments) || segments.contains (".") || segments.contains (".."))
        return {};

    const auto path = localPathForUrl (url);
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && isInsideDownloadFolders (juce::File (path)) ? path : juce::String();
}

juce::String API_Adaptor::localPathForUrl (const juce::URL& url)
{
    const auto address = url.toString (false);
    if (address.isEmpty())
        return {};

    // A sample bank's own folder on this machine stays where it is; an address never maps outside the
    // data folders, whatever it holds.
    if (address.contains ("SFZ") && ! address.contains ("://") && juce::File::isAbsolutePath (address))
        return address;

    const auto endpoint = ServiceSettings::getWebServiceEndpoint();

    if (endpoint.isNotEmpty() && address == endpoint + "presets/download_preset/")
    {
        const auto& names = url.getParameterNames();
        const auto& values = url.getParameterValues();
        // the same legal names the processor's own preset files get, so a download lands where the
        // processor looks for it
        // the framework decoded the fields' escapes into whatever bytes they named
        const auto field = [&] (const char* name) {
            const auto value = values[names.indexOf (name)];
            return OutsideText::isCleanName (value.toRawUTF8(), std::strlen (value.toRawUTF8())) ? SafePaths::toFileNameComponent (value, {}) : juce::String();
        };
        const auto product = field ("product_name");
        const auto preset = field ("preset_name");
        if (product.isEmpty() || preset.isEmpty())
            return {};

        const auto file = product == "SFZ" ? SafePaths::childInside (sampleBanksFolder(), preset)
                                           : SafePaths::childInside (SafePaths::childInside (userPresetsFolder(), product), preset + ".fx");
        return file == juce::File() ? juce::String() : file.getFullPathName();
    }

    // a path whose decoded bytes are no clean names names no file
    juce::StringArray rel;
    if (! OutsideText::decodeUrlPath (normalisePath (url.getSubPath (false)), rel))
        return {};

    const auto folder = address.contains ("devev-ivodez") ? downloadsFolder().getChildFile ("API") : downloadsFolder();
    auto file = descendantOf (folder, rel);

    if (file == juce::File() || ! SafePaths::isInside (file, downloadsFolder()))
        return {};

    if (file.getFileName().endsWith ("_p.mp3"))
        file = fullQualityFor (file);

    return file.getFullPathName();
}
