#pragma once

#include "framework/ApiReply.h"
#include "online/SearchQuery.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <memory>

class TransferControl;

// Sends an error report (form fields "subject" and "message") on the calling thread, which it blocks for
// up to 5000 ms. Nothing is stored or shown; a failure is silent. The service must rate-limit these.
void sendErrorReport (const juce::String& subject, const juce::String& message);

// Client of the maker's web service: a request queue worked one request per run by a short-lived
// "API connection" thread, restarted by a 100 ms timer while requests wait, and a list of stored replies
// announced by change messages. Every request goes to the configured https endpoint (ServiceSettings);
// with none configured a request sends and queues nothing and answers an empty reply. Requests travel
// through ServiceTransport, so tests record them or send them to a stand-in service.
//
// Redirects are followed by the client itself, at most five and only within the address's own scheme,
// host and port. A reply with an HTTP error status keeps only the service's error texts. The service must
// still authenticate the account itself: the account fields in a request are only what the user typed.
class API_Adaptor : public juce::ChangeBroadcaster, public juce::ChangeListener, public juce::Thread, public juce::Timer, public juce::URL::DownloadTaskListener
{
public:
    explicit API_Adaptor (juce::AudioProcessor* owner = nullptr);
    ~API_Adaptor() override;

    // Called on the message thread once a worker run has ended: starts the next run while requests wait,
    // then purges old replies.
    virtual void workerStopped();

    // The process-wide account tree that request builders read the account fields from.
    static void setAccountTree (juce::ValueTree accountTree);
    static juce::ValueTree getAccountTree();

    //==============================================================================
    // Form POST of the URL's parameters. Synchronous: waits up to 5000 ms, stores the reply (with a change
    // message) and returns it. Otherwise queues the request and returns an empty reply.
    ApiReply postRequest (const juce::URL& request, bool synchronous);

    // Queues a request unless an equal one (address with query, kind, target and attached files) still
    // waits, and makes sure the worker takes it. Kind 1 is a form POST whose reply is stored, kind 3 a
    // download into the target path.
    void enqueueRequest (const juce::URL& request, int kind = 1, const juce::String& targetPath = {},
                         const juce::StringArray& attachedFiles = {});

    // Converts and stores one reply (a body beginning with "file" is not stored); does not broadcast.
    void storeReply (const juce::URL& request, const juce::String& text, int httpStatus = 200);

    // How one request is sent on the calling thread.
    struct SendOptions
    {
        int timeoutMs = 5000;        // before the test scale is applied
        bool followRedirects = true; // within the same scheme, host and port, at most five
        bool asGet = false;          // the fields in the query instead of the body
    };

    // What came back: the last HTTP status (0 without a connection) and the body of a complete reply.
    struct Answer
    {
        int httpStatus = 0;
        juce::String body;
        bool cancelled = false;

        bool isSuccess() const noexcept { return httpStatus >= 200 && httpStatus < 300; }
    };

    // Sends one request to the endpoint on the calling thread, without storing anything. An address
    // outside the endpoint is not sent (status 0).
    Answer send (const juce::URL& request, const SendOptions& options);
    // Stores what a request answered: a non-2xx reply keeps only "error_message" and "errorMessage".
    void storeAnswer (const juce::URL& request, const Answer& answer);

    // Where a "Location" leads from the current address; empty unless it stays on the same scheme, host
    // and port, so no redirect can carry a request's fields anywhere else.
    static juce::String redirectTarget (const juce::String& current, const juce::String& location);

    // Stops the request the worker is sending; its reply is not stored and not announced. Requests still
    // waiting stay queued.
    void abandonRequestInFlight();
    // Stops every transfer in flight on this client, the synchronous ones on other threads included.
    void cancelTransfers();

    //==============================================================================
    ApiReply requestPresetByName (const juce::String& productName, const juce::String& presetName, bool synchronous);
    void downloadPresetFor (const juce::String& presetName, juce::AudioProcessor* processor);
    void requestAudioInfo (int assetId, bool synchronous, bool owned);
    // Synchronous: waits up to 3000 ms and returns the tree of this request's own reply (also stored and
    // announced). Otherwise queues it and returns an invalid tree, as for an empty file name.
    juce::ValueTree requestAudioInfoByFile (const juce::String& fileName, bool synchronous, const juce::String& pack);
    // Looks the clip up on the worker and downloads the file a successful reply links to; returns at once.
    // The look-up's reply is not stored.
    void downloadAudioClip (int clipId, const juce::String& pack, bool owned);
    void downloadToLibrary (const juce::URL& url);
    juce::ValueTree uploadAudio (const juce::File& audioFile, const juce::String& pack);
    // The same upload queued on the worker, so no caller waits for it; the reply is stored as usual.
    void uploadAudioInBackground (const juce::File& audioFile, const juce::String& pack);
    // Queues the look-up of a pack's audio file by name (form fields "pack" when given, "file" and the
    // account's "email" when not empty); the reply is stored as usual and names the file's
    // "download_link" or "preview_link", which the processor's store link fetches to fetchPathForLink.
    void fetchAudioFile (const juce::String& file, const juce::String& pack);
    void uploadPreset (const juce::ValueTree& meta, const juce::String& presetFilePath);
    // Buys a store clip for the signed-in account on the calling thread, which it blocks for up to
    // 20000 ms. True when the account owns the clip afterwards; false for id -1 (nothing sent), nobody
    // signed in or a refusal. The same in three steps, for a caller that must not wait on the message
    // thread: makeClipPurchase and applyClipPurchase on the message thread, sendClipPurchase elsewhere.
    bool purchaseClip (int clipId);
    // The request (a GET, the fields in the query); empty for id -1, and with "Not Logged In!" shown
    // when nobody is signed in.
    juce::URL makeClipPurchase (int clipId);
    // Sends it (20000 ms) and stores the reply without a change message; answers the reply's tree,
    // empty when nothing usable came back.
    juce::ValueTree sendClipPurchase (const juce::URL& request);
    // The new balance goes into the account's "Crateyard" child, the outcome is shown and, on success,
    // the client's change message sent. "Already Owned" counts as owned, silently.
    bool applyClipPurchase (const juce::ValueTree& reply);

    //==============================================================================
    // Store searches, content lookups and downloads. Everything here returns at once: requests are queued
    // for the worker, whose replies arrive in the reply list under the request's address.

    // The search the caller shows; only the caller's thread reads or writes it.
    SearchQuery currentQuery;

    // Makes the query current and sends it by its searchType; any other type only stores it.
    void runSearch (SearchQuery query);
    // The next page of the current query while there is one.
    void requestNextPage();
    // Each makes the query current first. A clip query naming a pack is sent as that pack's clip search.
    void searchClips (SearchQuery query);
    void searchPacks (SearchQuery query);
    void searchPresets (SearchQuery query);
    void searchPresetPacks (SearchQuery query);
    // One pack's clips or presets; they reset the current query to that pack.
    void searchPackClips (int packId, int page);
    void searchPackPresets (int packId);

    void requestPackInfo (int packId);
    void requestPackInfoByName (const juce::String& packName);
    void requestPack (int packId);
    void requestPackByName (const juce::String& productName, const juce::String& packName);
    // Both answer an empty reply: theirs comes later.
    ApiReply requestPackList (const juce::String& productName);
    ApiReply requestPresetById (int presetId);
    // Into the processor's presets folder; nothing when the file is there.
    void downloadPreset (const juce::String& presetName, const juce::String& productName);

    // Where a file that fetchAudioFile's reply links to is put: the link's decoded path less its first
    // segment, mapped like a download address. Empty when that would lie outside the download folders
    // or the link holds "." or ".." segments.
    static juce::String fetchPathForLink (const juce::URL& link);
    // The link a content lookup's reply names: "download_link" when there is one (even empty), else
    // "preview_link".
    static juce::String linkInLookupReply (const juce::ValueTree& reply);

    //==============================================================================
    // Downloads. Each runs on a task thread of its own (at most ten kept), writes a temporary file beside
    // the target and moves it onto the target only when a 2xx reply arrived whole. Either way a "file:"
    // reply announces it: status 1 with an empty tree, or status -1 with "failed" and the HTTP "status".

    // Queues the download (a GET, the fields in the query) of an address the one address rule allows into
    // the target, creating its folder; nothing when the target exists or is empty.
    void queueDownload (const juce::URL& request, const juce::String& targetPath);
    // Called by the worker for a queued download.
    void startDownloadTask (const juce::URL& request, const juce::String& targetPath);

    // True while a download to exactly that path is queued or running; with an empty path, any download.
    bool isDownloading (const juce::String& targetPath) const;
    // Percent of the download in progress; 0 between downloads.
    int getDownloadProgress() const noexcept { return downloadProgress.load(); }
    // True while an upload (an audio clip or a preset) is being sent.
    bool isUploading() const noexcept { return uploadsInFlight.load() > 0; }

    void progress (juce::URL::DownloadTask* task, juce::int64 bytesDownloaded, juce::int64 totalLength) override;
    void finished (juce::URL::DownloadTask* task, bool success) override;

    static constexpr int maxKeptDownloads = 10;
    // True while requests wait in the queue or the worker is sending one.
    bool hasPendingRequests() const;

    //==============================================================================
    // Queues the request for the newest version of each of the maker's products (form field "OS").
    void requestCurrentVersions();
    // Its path below the endpoint.
    static constexpr const char* currentVersionsPath = "updates/get_all_current_versions/";

    //==============================================================================
    // Stores a reply as if the service had sent it (password removed), then announces it.
    void injectReply (const juce::URL& request, const juce::String& bodyText);

    int getNumReplies() const;
    ApiReply getLatestReply() const;
    juce::Array<ApiReply> getRepliesCopy() const;
    // The newest reply whose address (parameters ignored) equals the request's; an empty reply otherwise.
    ApiReply getReplyFor (const juce::URL& request) const;
    // Removes every reply whose address with query equals the reply's.
    void removeReply (const ApiReply& reply);
    // Removes every reply stored more than 5000 ms ago.
    void purgeOldReplies();

    // The local file a web download address maps to, inside "Downloads", "Presets" or "SampleBanks";
    // empty when the address maps to none. A local absolute path naming an "SFZ" folder comes back as it is.
    static juce::String localPathForUrl (const juce::URL& url);
    // Where downloadToLibrary puts the file of a web address: its local path, or empty when the path would
    // lie outside "Downloads", "Presets" and "SampleBanks" or the address holds "." or ".." segments (the
    // file fetched would then not be the one the address maps to).
    static juce::String downloadPathForUrl (const juce::URL& url);
    // Doubled backslashes made single; text beginning with "/" gets "C:/" in place of it. For the sub-paths
    // of web addresses only, never for local paths.
    static juce::String normalisePath (const juce::String& text);
    // True for a file inside "Downloads", "Presets" or "SampleBanks", where downloads land.
    static bool isInsideDownloadFolders (const juce::File& file);
    // The request's address and parameters with the account fields and passwords masked, for logs.
    static juce::String describeForLog (const juce::URL& request);
    // Shows a short notice from any thread (see the free showMessage).
    static void showMessage (const juce::String& text);

    // The endpoint followed by the path, or an empty URL when no endpoint is configured.
    static juce::URL makeRequestUrl (const juce::String& path);

    juce::Array<ApiReply> replies; // guarded by replyLock
    juce::CriticalSection replyLock;

    //==============================================================================
    // Reports and account requests

    // Once per process: hands the previous run's crash log ("crashLog" in the data root) to this client's
    // worker, which sends it and deletes the file once the service took it. The constructor calls it.
    void sendCrashLog();
    // Once per process: queues the session-start report. A one-shot API_Adaptor_Deleting sends it.
    void startSession();
    static bool hasSessionStarted();
    // Test code only: lets the crash log and the session report go once more.
    static void resetReportFlagsForTests();

    // Sign-in (8000 ms) and sign-up (6000 ms) on the calling thread. Redirects are not followed, so the
    // password reaches nothing but the endpoint. The converted reply, its passwords removed; of an error
    // status only the refusal texts; an empty tree when nothing usable came back.
    juce::ValueTree login (const juce::String& email, const juce::String& password);
    juce::ValueTree registerCustomer (const juce::String& email, const juce::String& userName, const juce::String& password);
    // The profile of an e-mail. Synchronous: the whole converted reply as a "userData" tree (6000 ms),
    // nothing stored. Otherwise queued, the reply stored as usual, and an invalid tree back at once.
    juce::ValueTree getUserInfoByEmail (const juce::String& email, bool synchronous = false);
    // Queues the profile of an account id; nothing for an id of 0 or less. Always an invalid tree.
    juce::ValueTree requestUserInfo (int userId);
    // Saves the non-empty properties of the tree to the signed-in account's profile (3000 ms, on the calling
    // thread). Identity fields ("email", "user_email", "user_id", "password") are never taken from the tree.
    void setUserInfo (juce::ValueTree fields);
    // Uploads the profile picture (10000 ms, on the calling thread) and shows the outcome; a failure is
    // also sent as an error report. Callers keep it off the message thread.
    void uploadProfileImage (const juce::String& imagePath);

private:
    friend void sendErrorReport (const juce::String&, const juce::String&);

    // The queue entry of the crash log: the worker attaches the file's prepared text when it sends it.
    static constexpr int crashLogKind = 4;
    void uploadCrashLog (const juce::URL& request);
    juce::ValueTree sendAccountRequest (const juce::URL& request, const SendOptions& options, const juce::Identifier& type);

private:
    struct PendingRequest
    {
        juce::URL request;
        int kind = 1; // 1 stored POST, 2 look-up whose reply names a file to download, 3 download into targetPath,
                      // 4 the crash log
        juce::String targetPath;
        juce::StringArray attachedFiles;
        int timeoutMs = 0; // 0: the kind's own

        juce::String getKey() const;
    };

    void run() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    Answer sendTracked (const juce::URL& request, const SendOptions& options, std::shared_ptr<TransferControl> control);
    // The same without registering the transfer on a client.
    static Answer sendUntracked (const juce::URL& request, const SendOptions& options, std::shared_ptr<TransferControl> control);
    ApiReply sendAndStore (const juce::URL& request, int timeoutMs);
    void addReply (ApiReply reply);
    int getQueueLength() const;
    static juce::URL withAccountEmail (juce::URL url, const juce::String& field);
    static juce::URL makeAudioUpload (const juce::File& audioFile, const juce::String& pack);
    static bool isSignedIn();

    // Store look-ups: queues an entry of any kind; downloads the file a look-up's answer links to.
    void enqueuePending (const PendingRequest& pending);
    void downloadLookedUpFile (const Answer& answer);

    juce::AudioProcessor* owner = nullptr;
    juce::Array<PendingRequest> pendingRequests;
    mutable juce::CriticalSection queueLock;
    std::atomic<bool> sending { false };

    // Transfers in flight, so they can be stopped from another thread.
    juce::Array<std::shared_ptr<TransferControl>> transfers;
    std::shared_ptr<TransferControl> workerTransfer;
    juce::CriticalSection transferLock;

    class ClientDownload;
    juce::OwnedArray<ClientDownload> downloadTasks; // guarded by downloadLock
    mutable juce::CriticalSection downloadLock;
    std::atomic<int> downloadProgress { 0 };
    std::atomic<int> uploadsInFlight { 0 };

    // Counts an upload in flight for as long as it lives.
    struct UploadInFlight
    {
        explicit UploadInFlight (std::atomic<int>& c, bool isUpload) : count (isUpload ? &c : nullptr)
        {
            if (count != nullptr)
                ++*count;
        }
        ~UploadInFlight()
        {
            if (count != nullptr)
                --*count;
        }
        std::atomic<int>* count;
        JUCE_DECLARE_NON_COPYABLE (UploadInFlight)
    };

    JUCE_DECLARE_WEAK_REFERENCEABLE (API_Adaptor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor)
};

// A client that lives on the heap and deletes itself once its worker has stopped; at shutdown it is
// deleted if it is still there.
class API_Adaptor_Deleting : public API_Adaptor, public juce::DeletedAtShutdown
{
public:
    using API_Adaptor::API_Adaptor;

    void workerStopped() override;
};
