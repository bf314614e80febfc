#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>
#include <memory>

// Lets one thread stop a transfer that another thread performs: the client cancels, the transport
// registers what breaks its connection for as long as it has one.
class TransferControl
{
public:
    // Any thread. Stops the transfer in flight, or the next one the transport starts with this control.
    void cancel();
    bool isCancelled() const noexcept { return cancelled.load(); }

    // The transport's side: while set, cancel() calls it (at once when already cancelled). Cleared before
    // whatever it stops goes away; once clearCanceller has returned it is never called again.
    void setCanceller (std::function<void()> canceller);
    void clearCanceller();

private:
    juce::CriticalSection lock;
    std::function<void()> stopTransfer;
    std::atomic<bool> cancelled { false };
};

// What carries requests to the web service. The client only hands requests to a transport when an https
// endpoint is configured; tests install a RecordingTransport in place of the network.
class ServiceTransport
{
public:
    struct Request
    {
        juce::String kind; // "post" (fields in the body), "get" (fields in the query) or "download"
        juce::URL url;
        int timeoutMs = 0;
        juce::File target; // downloads: the file the client moves the bytes onto once they all came
        // Filled in by the recording transport: the thread the request was sent from.
        juce::Thread::ThreadID callingThread = nullptr;
        bool fromMessageThread = false;
        // Lets the client stop the transfer from another thread; may be null.
        std::shared_ptr<TransferControl> control;
        // Downloads: where the bytes are written (beside the target), and who hears of each chunk
        // (bytes written, expected length or -1).
        juce::File tempFile;
        std::function<void (juce::int64, juce::int64)> progress;
        // Header lines sent besides the transport's own, each ended by CR LF.
        juce::String extraHeaders;
    };

    // One HTTP exchange. A transfer that failed or broke off (no connection, a time-out, fewer bytes than
    // announced, cancelled) answers status 0 and no body.
    struct Reply
    {
        int status = 0;
        juce::StringPairArray headers; // keys compared ignoring case
        juce::String body;
    };

    // One download: nothing but a 2xx body is written. A transfer that failed or broke off answers
    // status 0.
    struct DownloadResult
    {
        int status = 0;
        juce::int64 bytesWritten = 0;
        juce::int64 expectedLength = -1; // -1 when the service did not say
    };

    virtual ~ServiceTransport() = default;

    // Sends one request and answers the service's reply as it stands: redirects are not followed.
    virtual Reply post (const Request& request) = 0;
    // Fetches the address (a GET, the fields in the query) into the request's temporary file; redirects
    // are not followed.
    virtual DownloadResult download (const Request& request) = 0;

    // Replies and downloads larger than these are refused.
    static constexpr juce::int64 maxReplyBytes = 64 * 1024 * 1024;
    static constexpr juce::int64 maxDownloadBytes = (juce::int64) 2048 * 1024 * 1024;

    // The transport every client uses (a JUCE URL transport unless replaced).
    static std::shared_ptr<ServiceTransport> getCurrent();
    // Replaces it; null restores the JUCE URL transport.
    static void setCurrent (std::shared_ptr<ServiceTransport> transport);
};

// Sends nothing: records every request and answers from a table of canned replies by request path.
class RecordingTransport : public ServiceTransport
{
public:
    Reply post (const Request& request) override;
    // Writes the reply body for the path into the temporary file and answers 200 with its length; a
    // path without a body answers status 0.
    DownloadResult download (const Request& request) override;

    // The reply for requests whose address ends with the path ("registration/get_user_info/"): status 200
    // with that body, or the given status. A request without a reply answers status 0 (no connection).
    void setReply (const juce::String& path, const juce::String& body);
    void setReply (const juce::String& path, int status, const juce::String& body);
    juce::Array<Request> getRequests() const;
    int getNumRequests() const;
    // The recorded requests whose address ends with the path.
    juce::Array<Request> getRequestsTo (const juce::String& path) const;

    // Requests whose address ends with the path are recorded, then held (their sender waits) until
    // release() is called or the request is cancelled; each held request counts in getNumHeld while it
    // waits.
    void holdRequestsTo (const juce::String& path);
    void release();
    int getNumHeld() const noexcept { return numHeld.load(); }

    ~RecordingTransport() override { release(); }

private:
    struct Canned
    {
        juce::String path;
        int status = 200;
        juce::String body;
    };

    Reply replyFor (const juce::URL& url) const;
    void record (Request request);

    mutable juce::CriticalSection lock;
    juce::Array<Request> requests;
    std::vector<Canned> replies;
    juce::String heldPath;
    juce::WaitableEvent released { true };
    std::atomic<int> numHeld { 0 };
};
