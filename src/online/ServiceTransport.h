#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <atomic>
#include <memory>

// What carries requests to the web service. The client only hands requests to a transport when an https
// endpoint is configured; tests install a RecordingTransport in place of the network.
class ServiceTransport
{
public:
    struct Request
    {
        juce::String kind; // "post" or "download"
        juce::URL url;
        int timeoutMs = 0;
        juce::File target; // downloads only
        // Filled in by the recording transport: the thread the request was sent from.
        juce::Thread::ThreadID callingThread = nullptr;
        bool fromMessageThread = false;
    };

    virtual ~ServiceTransport() = default;

    // Sends a form POST; answers the body text, empty when nothing came back.
    virtual juce::String post (const Request& request) = 0;
    // Fetches the address into the target file; true when the file was written.
    virtual bool download (const Request& request) = 0;

    // The transport every client uses (a JUCE URL transport unless replaced).
    static std::shared_ptr<ServiceTransport> getCurrent();
    // Replaces it; null restores the JUCE URL transport.
    static void setCurrent (std::shared_ptr<ServiceTransport> transport);
};

// Sends nothing: records every request and answers from a table of canned replies by request path.
class RecordingTransport : public ServiceTransport
{
public:
    juce::String post (const Request& request) override;
    bool download (const Request& request) override;

    // The reply body for requests whose address ends with the path ("registration/get_user_info/").
    void setReply (const juce::String& path, const juce::String& body);
    juce::Array<Request> getRequests() const;
    int getNumRequests() const;
    // The recorded requests whose address ends with the path.
    juce::Array<Request> getRequestsTo (const juce::String& path) const;

    // Requests whose address ends with the path are recorded, then held (their sender waits) until
    // release() is called; each held request counts in getNumHeld while it waits.
    void holdRequestsTo (const juce::String& path);
    void release();
    int getNumHeld() const noexcept { return numHeld.load(); }

    ~RecordingTransport() override { release(); }

private:
    juce::String replyFor (const juce::URL& url) const;
    void record (Request request);

    mutable juce::CriticalSection lock;
    juce::Array<Request> requests;
    juce::StringPairArray replies;
    juce::String heldPath;
    juce::WaitableEvent released { true };
    std::atomic<int> numHeld { 0 };
};
