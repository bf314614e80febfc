#include "online/API_Adaptor.h"
#include "framework/StoreRights.h"
#include "online/JsonToJuceReader.h"
#include "online/JsonToTree.h"
#include "online/StoreAddresses.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"
#include "framework/ShowMessage.h"
#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "platform/Clock.h"
#include "platform/CooperativeStop.h"
#include "platform/PathHelper.h"
#include "platform/SafePaths.h"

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

std::atomic<bool> sessionStarted { false };

constexpr int syncTimeoutMs = 5000;
constexpr int workerTimeoutMs = 6000;
constexpr int uploadTimeoutMs = 20000;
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

// Where a "Location" leads from the current address; empty unless it stays on the same scheme, host and
// port, so no redirect can carry the request's fields anywhere else.
juce::String redirectTarget (const juce::String& current, const juce::String& location)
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
} // namespace

API_Adaptor::API_Adaptor (juce::AudioProcessor* o) : juce::Thread ("API connection"), owner (o)
{
    replies.ensureStorageAllocated (4);
}

API_Adaptor::~API_Adaptor()
{
    stopTimer();

    // The request in flight is given up: its transfer is broken off, so the worker ends within moments
    // whatever the network does, and its late reply is never stored.
    abandonRequestInFlight();
    rivetta::stopThreadCooperatively (*this);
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

bool API_Adaptor::isSignedIn()
{
    const auto tree = getAccountTree();
    return tree.isValid() && (int) tree.getProperty ("id", -1) != -1 && tree.getProperty ("email").toString().isNotEmpty();
}

juce::URL API_Adaptor::withAccountEmail (juce::URL url, const juce::String& field)
{
    if (isSignedIn())
        url = url.withParameter (field, getAccountTree().getProperty ("email").toString());
    return url;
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
    if (request.isEmpty() || (kind != 1 && kind != 3) || ServiceSettings::getWebServiceEndpoint().isEmpty())
        return;

    const PendingRequest pending { request, kind, targetPath, attachedFiles };
    const auto key = pending.getKey();

    {
        const juce::ScopedLock sl (queueLock);
        for (int i = pendingRequests.size(); --i >= 0;)
            if (pendingRequests.getReference (i).getKey() == key)
                return;
        pendingRequests.add (pending);
    }

    if (kind == 3)
    {
        const juce::ScopedLock sl (downloadLock);
        activeDownloads.add (targetPath);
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
    {
        const juce::ScopedLock sl (queueLock);
        if (pendingRequests.isEmpty())
            return;
        next = pendingRequests.getReference (0);
        sending = true;
        pendingRequests.remove (0);
    }

    if (next.kind == 3)
    {
        const juce::File target (next.targetPath);
        const bool ok = sendDownload (next.request, target, ServiceSettings::scaledTimeout (uploadTimeoutMs));
        {
            const juce::ScopedLock sl (downloadLock);
            activeDownloads.removeString (next.targetPath, true);
        }
        downloadProgress = 0;

        // a failed download is announced too (status -1), so whoever waits for it can let go
        ApiReply reply;
        reply.status = ok ? 1 : -1;
        reply.text = target.getFullPathName();
        reply.request = juce::URL (target);
        addReply (reply);
    }
    else
    {
        // an upload carries a whole audio file
        const bool upload = next.request.toString (false).endsWith ("audioclip/upload_audio/");
        SendOptions options;
        options.timeoutMs = upload ? uploadTimeoutMs : workerTimeoutMs;

        auto control = std::make_shared<TransferControl>();
        {
            const juce::ScopedLock sl (transferLock);
            workerTransfer = control;
        }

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
    Answer answer;

    if (request.isEmpty() || ! isEndpointAddress (request))
        return answer;

    {
        const juce::ScopedLock sl (transferLock);
        transfers.add (control);
    }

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

    {
        const juce::ScopedLock sl (transferLock);
        transfers.removeFirstMatchingValue (control);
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

bool API_Adaptor::sendDownload (const juce::URL& request, const juce::File& target, int timeoutMs)
{
    if (! ServiceSettings::isAllowedServiceAddress (request) || target == juce::File())
        return false;
    ServiceTransport::Request r { "download", request, timeoutMs, target };
    return ServiceTransport::getCurrent()->download (r);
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

void API_Adaptor::storeAnswer (const juce::URL& request, const Answer& answer)
{
    if (answer.isSuccess())
    {
        storeReply (request, answer.body, answer.httpStatus);
        return;
    }

    if (answer.body.startsWith ("file"))
        return;

    // An error page never reads as success: of its body only the service's refusal text is kept.
    ApiReply reply;
    reply.request = request;
    reply.httpStatus = answer.httpStatus;

    juce::ValueTree parsed ("response");
    if (JsonToJuceReader().parse (answer.body, parsed))
        for (const auto& key : { errorMessageId, errorMessageAltId })
            if (parsed.hasProperty (key))
                reply.response.setProperty (key, parsed.getProperty (key), nullptr);

    addReply (reply);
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
juce::ValueTree API_Adaptor::getUserInfoByEmail (const juce::String& email, int)
{
    auto url = makeRequestUrl ("registration/get_user_info/");
    if (url.isEmpty() || email.isEmpty())
        return {};
    url = url.withParameter ("user_email", email);
    return sendAndStore (url, 6000).response.getChildWithName ("userData");
}

ApiReply API_Adaptor::requestPresetByName (const juce::String& productName,
                                           const juce::String& presetName,
                                           bool synchronous)
{
    auto url = makeRequestUrl ("presets/get_preset/");
    if (url.isEmpty())
        return {};
    url = withAccountEmail (url.withParameter ("preset_name", presetName).withParameter ("product_name", productName),
                            "user_email");
    return postRequest (url, synchronous);
}

void API_Adaptor::downloadPresetFor (const juce::String& presetName, juce::AudioProcessor* processor)
{
    auto url = makeRequestUrl ("presets/download_preset/");
    if (url.isEmpty() || processor == nullptr)
        return;
    url = url.withParameter ("preset_name", presetName)
              .withParameter ("product_name", getShortProductName (processor->getName()));
    const auto target = localPathForUrl (url);
    if (target.isNotEmpty())
        enqueueRequest (url, 3, target);
}

void API_Adaptor::requestAudioInfo (int assetId, bool synchronous, bool owned)
{
    auto url = makeRequestUrl ("audioclip/get_audio_info/");
    if (url.isEmpty() || assetId < 0)
        return;
    url = url.withParameter ("id", juce::String (assetId));
    if (owned)
        url = url.withParameter ("owned", "1");
    url = withAccountEmail (url, "email");

    if (synchronous)
        sendAndStore (url, 3000);
    else
        enqueueRequest (url, 1, {});
}

juce::ValueTree API_Adaptor::requestAudioInfoByFile (const juce::String& fileName,
                                                     bool synchronous,
                                                     const juce::String& pack)
{
    auto url = makeRequestUrl ("audioclip/get_audio_info/");
    if (url.isEmpty() || fileName.isEmpty())
        return {};
    url = url.withParameter ("filename", fileName);
    if (pack.isNotEmpty())
        url = url.withParameter ("pack", pack);
    url = withAccountEmail (url, "email");

    if (! synchronous)
    {
        enqueueRequest (url, 1, {});
        return {};
    }

    return sendAndStore (url, 3000).response;
}

void API_Adaptor::downloadAudioClip (int clipId, const juce::String& pack, bool owned)
{
    auto url = makeRequestUrl ("audioclip/get_audio_info/");
    if (url.isEmpty() || clipId < 0)
        return;
    url = url.withParameter ("id", juce::String (clipId));
    if (pack.isNotEmpty())
        url = url.withParameter ("pack", pack);
    if (owned)
        url = url.withParameter ("owned", "1");
    url = withAccountEmail (url, "email");

    const auto resp = sendAndStore (url, 10000).response.getChildWithName ("resp");
    auto link = resp.getProperty ("download_link").toString();
    if (link.isEmpty())
        link = resp.getProperty ("preview_link").toString();
    // The reply names the address: fetch only from the store's own https hosts.
    if (link.isNotEmpty() && StoreRights::isStoreDownloadAddress (juce::URL (link)))
        downloadToLibrary (juce::URL (link));
}

void API_Adaptor::downloadToLibrary (const juce::URL& url)
{
    if (url.isEmpty())
        return;
    const auto target = localPathForUrl (url);
    if (target.isEmpty() || juce::File (target).exists() || isDownloading (target))
        return;
    juce::File (target).getParentDirectory().createDirectory();
    enqueueRequest (url, 3, target);
}

juce::URL API_Adaptor::makeAudioUpload (const juce::File& audioFile, const juce::String& pack)
{
    auto url = makeRequestUrl ("audioclip/upload_audio/");
    if (url.isEmpty() || ! audioFile.existsAsFile() || audioFile.getSize() > 200000000 || ! isSignedIn())
        return {};

    return url.withFileToUpload ("audio_file", audioFile, "audio/wav")
        .withParameter ("user_id", getAccountTree().getProperty ("id").toString())
        .withParameter ("title", audioFile.getFileNameWithoutExtension())
        .withParameter ("pack", pack);
}

juce::ValueTree API_Adaptor::uploadAudio (const juce::File& audioFile, const juce::String& pack)
{
    const auto url = makeAudioUpload (audioFile, pack);
    if (url.isEmpty())
        return {};

    return sendAndStore (url, 20000).response;
}

void API_Adaptor::uploadAudioInBackground (const juce::File& audioFile, const juce::String& pack)
{
    const auto url = makeAudioUpload (audioFile, pack);
    if (! url.isEmpty())
        enqueueRequest (url, 1, {}, { audioFile.getFullPathName() });
}

void API_Adaptor::uploadPreset (const juce::ValueTree& meta, const juce::String& presetFilePath)
{
    auto url = makeRequestUrl ("presets/upload_preset/");
    const juce::File file (presetFilePath);
    if (url.isEmpty() || ! file.existsAsFile())
        return;

    url = url.withFileToUpload ("preset_file", file, "text/xml");
    for (int i = 0; i < meta.getNumProperties(); ++i)
    {
        const auto name = meta.getPropertyName (i);
        url = url.withParameter (name.toString(), meta.getProperty (name).toString());
    }
    url = withAccountEmail (url, "user_email");
    enqueueRequest (url, 1, {}, { file.getFullPathName() });
}

void API_Adaptor::startSession()
{
    if (sessionStarted.exchange (true))
        return;
    const auto url = makeRequestUrl ("usage/start_session/");
    if (! url.isEmpty())
        postRequest (withAccountEmail (url.withParameter ("product", getShortProductName()), "email"), false);
}

bool API_Adaptor::hasPendingRequests() const
{
    const juce::ScopedLock sl (queueLock);
    return ! pendingRequests.isEmpty() || sending.load();
}

bool API_Adaptor::isDownloading (const juce::String& targetPath) const
{
    const juce::ScopedLock sl (downloadLock);
    if (targetPath.isEmpty())
        return ! activeDownloads.isEmpty();
    return activeDownloads.contains (targetPath, true);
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

juce::String API_Adaptor::localPathForUrl (const juce::URL& url)
{
    const auto address = url.toString (false);
    if (address.isEmpty())
        return {};

    if (address.contains ("presets/download_preset/"))
    {
        const auto names = url.getParameterNames();
        const auto values = url.getParameterValues();
        // the same legal components the processor's own preset files get, so a download lands where
        // the processor looks for it
        const auto product = SafePaths::toFileNameComponent (values[names.indexOf ("product_name")], {});
        const auto preset = SafePaths::toFileNameComponent (values[names.indexOf ("preset_name")], {});
        if (product.isEmpty() || preset.isEmpty())
            return {};
        return userPresetsFolder().getChildFile (product).getChildFile (preset + ".fx").getFullPathName();
    }

    if (address.contains ("SFZ"))
        return address;

    // Everything else is kept under the library's "API" folder, keeping the address's own sub-path
    // when it stays inside that folder.
    const auto marker = juce::String ("devev-ivodez");
    auto rest = address.contains (marker) ? address.fromFirstOccurrenceOf (marker, false, false)
                                          : address.fromLastOccurrenceOf ("/", false, false);
    rest = juce::URL::removeEscapeChars (rest.upToFirstOccurrenceOf ("?", false, false));
    while (rest.startsWithChar ('/'))
        rest = rest.substring (1);
    if (! PathHelper::isContainedRelativePath (rest))
        return {};
    return PathHelper::childOf (libraryFolder().getChildFile ("API"), rest).getFullPathName();
}
