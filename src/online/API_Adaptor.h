#pragma once

#include "framework/ApiReply.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

// Client of the maker's web service: a request queue worked by its own "API connection" thread, and a list
// of stored replies announced by change messages. Every request goes to the configured https endpoint
// (ServiceSettings); with none configured a request sends and queues nothing and answers an empty reply.
// This client carries requests through ServiceTransport, so tests record them and inject replies.
class API_Adaptor : public juce::ChangeBroadcaster, public juce::Thread
{
public:
    explicit API_Adaptor (juce::AudioProcessor* owner = nullptr);
    ~API_Adaptor() override;

    // The process-wide account tree that request builders read the account fields from.
    static void setAccountTree (juce::ValueTree accountTree);
    static juce::ValueTree getAccountTree();

    //==============================================================================
    // Form POST of the URL's parameters. Synchronous: waits up to 5000 ms, stores the reply (with a change
    // message) and returns it. Otherwise queues the request and returns an empty reply.
    ApiReply postRequest (const juce::URL& request, bool synchronous);

    juce::ValueTree getUserInfoByEmail (const juce::String& email, int unused = 0);
    ApiReply requestPresetByName (const juce::String& productName, const juce::String& presetName, bool synchronous);
    void downloadPresetFor (const juce::String& presetName, juce::AudioProcessor* processor);
    void requestAudioInfo (int assetId, bool synchronous, bool owned);
    juce::ValueTree requestAudioInfoByFile (const juce::String& fileName, bool synchronous, const juce::String& pack);
    void downloadAudioClip (int clipId, const juce::String& pack, bool owned);
    void downloadToLibrary (const juce::URL& url);
    juce::ValueTree uploadAudio (const juce::File& audioFile, const juce::String& pack);
    // The same upload queued on the worker, so no caller waits for it; the reply is stored as usual.
    void uploadAudioInBackground (const juce::File& audioFile, const juce::String& pack);
    void uploadPreset (const juce::ValueTree& meta, const juce::String& presetFilePath);
    void startSession();

    // True while a download to that path (ignoring case) is unfinished; with an empty path, any download.
    bool isDownloading (const juce::String& targetPath) const;
    int getDownloadProgress() const noexcept { return downloadProgress.load(); }
    // True while requests wait in the queue or the worker is sending one.
    bool hasPendingRequests() const;

    //==============================================================================
    // Stores a reply as if the service had sent it (password removed), then announces it.
    void injectReply (const juce::URL& request, const juce::String& bodyText);

    int getNumReplies() const;
    ApiReply getLatestReply() const;
    juce::Array<ApiReply> getRepliesCopy() const;
    ApiReply getReplyFor (const juce::URL& request) const;
    void removeReply (const ApiReply& reply);
    // Removes every reply stored more than 5000 ms ago.
    void purgeOldReplies();

    // The local file a web download address maps to; empty for an empty address.
    static juce::String localPathForUrl (const juce::URL& url);
    // The request's address and parameters with the account fields and passwords masked, for logs.
    static juce::String describeForLog (const juce::URL& request);
    // Shows a short notice from any thread (see the free showMessage).
    static void showMessage (const juce::String& text);

    // The endpoint followed by the path, or an empty URL when no endpoint is configured.
    static juce::URL makeRequestUrl (const juce::String& path);

    juce::Array<ApiReply> replies; // guarded by replyLock
    juce::CriticalSection replyLock;

protected:
    // Called on the message thread once the worker has ended.
    virtual void workerStopped();

private:
    struct PendingRequest
    {
        juce::URL request;
        int kind = 1; // 1 stored POST, 3 download into targetPath
        juce::String targetPath;
        bool operator== (const PendingRequest& o) const
        {
            return kind == o.kind && targetPath == o.targetPath && request.toString (true) == o.request.toString (true);
        }
    };

    void run() override;
    void enqueueRequest (const juce::URL& request, int kind, const juce::String& targetPath);
    void storeReply (const juce::URL& request, const juce::String& text);
    juce::String sendPost (const juce::URL& request, int timeoutMs);
    bool sendDownload (const juce::URL& request, const juce::File& target, int timeoutMs);
    static juce::URL withAccountEmail (juce::URL url, const juce::String& field);
    static juce::URL makeAudioUpload (const juce::File& audioFile, const juce::String& pack);
    static bool isSignedIn();

    juce::AudioProcessor* owner = nullptr;
    juce::Array<PendingRequest> pendingRequests;
    mutable juce::CriticalSection queueLock;
    std::atomic<bool> sending { false };
    juce::StringArray activeDownloads;
    mutable juce::CriticalSection downloadLock;
    std::atomic<int> downloadProgress { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (API_Adaptor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor)
};

// A client that lives on the heap and deletes itself once its worker has stopped; at shutdown it is
// deleted if it is still there.
class API_Adaptor_Deleting : public API_Adaptor, public juce::DeletedAtShutdown
{
public:
    using API_Adaptor::API_Adaptor;

protected:
    void workerStopped() override;
};
