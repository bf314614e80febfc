/*
 * Carries requests over JUCE's web stream and, for tests, answers them from a table. A network
 * transfer can be ended from other threads in two ways: through its TransferControl when the
 * requester cancels, and by one shared watchdog thread when no bytes have moved for the time-out.
 * Both only break the stream's connection; the transferring thread then notices and answers with
 * an empty result of status 0. post gathers the body in memory, download writes it to the
 * request's temporary file chunk by chunk. The recording transport stores each request first, may
 * hold it, and looks up the reply afterwards.
 */
#include "online/ServiceTransport.h"

#include "platform/ReplaceableInstance.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The flag and the stop function change under one lock, so the order of cancel() and
// setCanceller() does not matter: whichever comes second makes the call. Nothing resets the flag,
// so a cancelled control stays cancelled.
void TransferControl::cancel()
{
    const juce::ScopedLock sl (lock);
    cancelled = true;
    if (stopTransfer != nullptr)
        stopTransfer();
}

void TransferControl::setCanceller (std::function<void()> canceller)
{
    const juce::ScopedLock sl (lock);
    stopTransfer = std::move (canceller);
    if (cancelled.load() && stopTransfer != nullptr)
        stopTransfer();
}

void TransferControl::clearCanceller()
{
    // Waits for a cancel() that is just calling the function, so that afterwards the stream it
    // refers to may be destroyed.
    const juce::ScopedLock sl (lock);
    stopTransfer = nullptr;
}

namespace
{
// Breaks the stream's connection when the request's control is cancelled, for the stream's lifetime.
class CancelHook
{
public:
    CancelHook (const std::shared_ptr<TransferControl>& c, juce::WebInputStream& stream) : control (c)
    {
        // Captures the stream by reference, so the hook must be destroyed before the stream.
        if (control != nullptr)
            control->setCanceller ([&stream] { stream.cancel(); });
    }

    ~CancelHook()
    {
        if (control != nullptr)
            control->clearCanceller();
    }

    bool isCancelled() const { return control != nullptr && control->isCancelled(); }

private:
    std::shared_ptr<TransferControl> control;
    JUCE_DECLARE_NON_COPYABLE (CancelHook)
};

// Breaks off transfers that have been silent for longer than their time-out. JUCE's curl transport only
// notices a silent peer after its time-out rounded up to whole seconds, and often a second or two later.
class SilenceWatchdog
{
public:
    class Deadline
    {
    public:
        Deadline (int timeoutMs, std::function<void()> breakOff)
            : timeout ((juce::uint32) juce::jmax (1, timeoutMs)), stop (std::move (breakOff))
        {
            // Must come before add(): due starts at 0, and the watchdog would take that for a
            // time-out long past.
            touch();
            get().add (this);
        }

        ~Deadline() { get().remove (this); }

        // Something arrived (or went out): the silence starts again.
        void touch() { due = juce::Time::getMillisecondCounter() + timeout; }
        bool hasExpired() const noexcept { return expired.load(); }

    private:
        friend class SilenceWatchdog;
        const juce::uint32 timeout;
        std::function<void()> stop;
        std::atomic<juce::uint32> due { 0 };
        std::atomic<bool> expired { false };
        JUCE_DECLARE_NON_COPYABLE (Deadline)
    };

    ~SilenceWatchdog()
    {
        {
            // quit is set under the lock so the watcher cannot miss it between its test and its
            // wait. The join comes after the lock is let go, since the watcher needs it to wake
            // up.
            const std::lock_guard<std::mutex> sl (lock);
            quit = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

private:
    static SilenceWatchdog& get()
    {
        static SilenceWatchdog watchdog;
        return watchdog;
    }

    void add (Deadline* d)
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            deadlines.push_back (d);
            if (! thread.joinable())
                thread = std::thread ([this] { watch(); });
        }
        wake.notify_all();
    }

    // Once this has returned, the deadline's stop is never called again.
    void remove (Deadline* d)
    {
        const std::lock_guard<std::mutex> sl (lock);
        deadlines.erase (std::remove (deadlines.begin(), deadlines.end(), d), deadlines.end());
    }

    void watch()
    {
        // The lock is released only while waiting, so the stop functions run under it. remove()
        // therefore waits for a running stop, and a stop function must not create or destroy a
        // Deadline, which would lock the same mutex again.
        std::unique_lock<std::mutex> sl (lock);

        while (! quit)
        {
            // idle without transfers; a new one wakes it
            if (deadlines.empty())
                wake.wait (sl, [this] { return quit || ! deadlines.empty(); });
            else
                wake.wait_for (sl, std::chrono::milliseconds (20));

            const auto now = juce::Time::getMillisecondCounter();

            // The signed difference survives the wrap of the 32-bit counter: with due at 5, a now
            // of 4294967290 gives -11, not yet due, and a now of 10 gives 5, expired.
            for (auto* d : deadlines)
                if (! d->expired.load() && (juce::int32) (now - d->due.load()) > 0)
                {
                    // Set before the stop, so that the transferring thread finds it when the
                    // broken connection wakes it; it also limits each deadline to one stop.
                    d->expired = true;
                    d->stop();
                }
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::vector<Deadline*> deadlines;
    std::thread thread;
    bool quit = false;
};

// Keeps the silence deadline alive while the request body goes out.
struct UploadProgress : public juce::WebInputStream::Listener
{
    explicit UploadProgress (SilenceWatchdog::Deadline& d) : deadline (d) {}

    bool postDataSendProgress (juce::WebInputStream&, int, int) override
    {
        deadline.touch();
        return true;
    }

    SilenceWatchdog::Deadline& deadline;
};

class JuceUrlTransport : public ServiceTransport
{
public:
    // Only "get" sends the fields in the query; any other kind sends them in the body. The status
    // is passed on whatever it is, so a 404 reaches the client as a reply.
    Reply post (const Request& request) override
    {
        // Redirects are the client's to follow: it checks where each one leads first.
        juce::WebInputStream stream (request.url, request.kind != "get");
        stream.withConnectionTimeout (juce::jmax (1, request.timeoutMs)).withNumRedirectsToFollow (0);
        if (request.extraHeaders.isNotEmpty())
            stream.withExtraHeaders (request.extraHeaders);
        // Declared after the stream, as is the deadline, so both are gone before the stream they
        // would cancel.
        const CancelHook hook (request.control, stream);
        SilenceWatchdog::Deadline deadline (request.timeoutMs, [&stream] { stream.cancel(); });
        UploadProgress uploading (deadline);

        if (hook.isCancelled() || ! stream.connect (&uploading) || stream.isError())
            return {};

        Reply reply;
        reply.status = stream.getStatusCode();
        reply.headers = stream.getResponseHeaders();

        // -1 when no length was announced; that passes the limit test, and the count in the loop
        // then enforces the limit.
        const auto expected = stream.getTotalLength();
        if (expected > maxReplyBytes)
            return {};

        juce::MemoryBlock body;
        juce::HeapBlock<char> chunk (chunkSize);

        for (;;)
        {
            const auto got = stream.read (chunk.get(), chunkSize);
            if (got <= 0)
                break;
            if ((juce::int64) body.getSize() + got > maxReplyBytes)
                return {};
            body.append (chunk.get(), (size_t) got);
            deadline.touch();
        }

        // A transfer that broke off is no answer, whatever arrived before.
        if (hook.isCancelled() || deadline.hasExpired() || stream.isError() || (expected >= 0 && (juce::int64) body.getSize() != expected))
            return {};

        const auto* data = static_cast<const char*> (body.getData());
        const auto size = (int) body.getSize();

        // Text that is not UTF-8 cannot be JSON; it is kept as no body at all.
        if (size > 0 && juce::CharPointer_UTF8::isValidString (data, size))
            reply.body = juce::String::fromUTF8 (data, size);

        return reply;
    }

    DownloadResult download (const Request& request) override
    {
        // The fields travel in the query; a redirect is followed by nobody.
        juce::WebInputStream stream (request.url, false);
        stream.withConnectionTimeout (juce::jmax (1, request.timeoutMs)).withNumRedirectsToFollow (0);
        if (request.extraHeaders.isNotEmpty())
            stream.withExtraHeaders (request.extraHeaders);
        const CancelHook hook (request.control, stream);
        SilenceWatchdog::Deadline deadline (request.timeoutMs, [&stream] { stream.cancel(); });

        if (hook.isCancelled() || ! stream.connect (nullptr) || stream.isError())
            return {};

        DownloadResult result;
        result.status = stream.getStatusCode();
        result.expectedLength = stream.getTotalLength();

        // An error page is never written as the file; its status tells the client what happened.
        if (result.status < 200 || result.status >= 300)
            return result;

        if (result.expectedLength > maxDownloadBytes)
            return {};

        // JUCE opens an existing file at its end, so going back to 0 and truncating drops what an
        // earlier attempt left.
        juce::FileOutputStream out (request.tempFile);
        if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk())
            return {};

        juce::HeapBlock<char> chunk (chunkSize);

        for (;;)
        {
            const auto got = stream.read (chunk.get(), chunkSize);
            if (got <= 0)
                break;
            if (result.bytesWritten + got > maxDownloadBytes || ! out.write (chunk.get(), (size_t) got))
                return {};

            result.bytesWritten += got;
            deadline.touch();
            // Runs on the transferring thread after the touch, so time spent in it counts as
            // silence.
            if (request.progress != nullptr)
                request.progress (result.bytesWritten, result.expectedLength);
        }

        // Pushes out buffered bytes first, so that a failed write shows in the status tested next.
        out.flush();

        if (hook.isCancelled() || deadline.hasExpired() || stream.isError() || out.getStatus().failed())
            return {};

        return result;
    }

private:
    static constexpr int chunkSize = 16384;
};
} // namespace

std::shared_ptr<ServiceTransport> ServiceTransport::getCurrent()
{
    return ReplaceableInstance<ServiceTransport, JuceUrlTransport>::get();
}

void ServiceTransport::setCurrent (std::shared_ptr<ServiceTransport> transport)
{
    ReplaceableInstance<ServiceTransport, JuceUrlTransport>::set (std::move (transport));
}

//==============================================================================
void RecordingTransport::record (Request request)
{
    request.callingThread = juce::Thread::getCurrentThreadId();
    request.fromMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    bool hold = false;
    {
        const juce::ScopedLock sl (lock);
        requests.add (request);
        // Decided under the lock but waited for outside it, so that release() and the getters work
        // while a request is held.
        hold = heldPath.isNotEmpty() && request.url.toString (false).endsWith (heldPath);
    }

    if (hold)
    {
        ++numHeld;
        // a cancelled request lets go at once, as a broken connection would
        while (! released.wait (20))
            if (request.control != nullptr && request.control->isCancelled())
                break;
        --numHeld;
    }
}

juce::Array<ServiceTransport::Request> RecordingTransport::getRequestsTo (const juce::String& path) const
{
    const juce::ScopedLock sl (lock);
    juce::Array<Request> matching;
    for (const auto& r : requests)
        if (r.url.toString (false).endsWith (path))
            matching.add (r);
    return matching;
}

void RecordingTransport::holdRequestsTo (const juce::String& path)
{
    const juce::ScopedLock sl (lock);
    heldPath = path;
    // An earlier release() leaves the event signalled; without the reset the next request would
    // not be held.
    released.reset();
}

void RecordingTransport::release()
{
    {
        const juce::ScopedLock sl (lock);
        heldPath.clear();
    }
    // The event does not reset itself, so one signal frees every held request.
    released.signal();
}

ServiceTransport::Reply RecordingTransport::post (const Request& request)
{
    // Recorded before the cancel test, so cancelled requests are listed too. The reply is looked
    // up after any hold, so one set meanwhile is used.
    record (request);
    if (request.control != nullptr && request.control->isCancelled())
        return {};
    const juce::ScopedLock sl (lock);
    return replyFor (request.url);
}

ServiceTransport::DownloadResult RecordingTransport::download (const Request& request)
{
    record (request);
    if (request.control != nullptr && request.control->isCancelled())
        return {};

    const auto body = [&] {
        const juce::ScopedLock sl (lock);
        return replyFor (request.url).body;
    }();

    const auto file = request.tempFile != juce::File() ? request.tempFile : request.target;
    // The null line ending keeps line breaks as they are, so the file size equals the UTF-8 length
    // reported below.
    if (body.isEmpty() || ! file.replaceWithText (body, false, false, nullptr))
        return {};

    const auto length = (juce::int64) body.getNumBytesAsUTF8();
    if (request.progress != nullptr)
        request.progress (length, length);
    return { 200, length, length };
}

void RecordingTransport::setReply (const juce::String& path, const juce::String& body) { setReply (path, 200, body); }

void RecordingTransport::setReply (const juce::String& path, int status, const juce::String& body)
{
    const juce::ScopedLock sl (lock);
    // Replacing keeps one entry per path, as replyFor() would otherwise stop at the older one.
    for (auto& r : replies)
        if (r.path == path)
        {
            r.status = status;
            r.body = body;
            return;
        }
    replies.push_back ({ path, status, body });
}

juce::Array<ServiceTransport::Request> RecordingTransport::getRequests() const
{
    const juce::ScopedLock sl (lock);
    return requests;
}

int RecordingTransport::getNumRequests() const
{
    const juce::ScopedLock sl (lock);
    return requests.size();
}

// The caller must hold the lock. The first match in order of adding wins: with "info/" added
// before "user/info/", an address ending in "user/info/" gets the reply for "info/".
ServiceTransport::Reply RecordingTransport::replyFor (const juce::URL& url) const
{
    const auto address = url.toString (false);
    for (const auto& r : replies)
        if (address.endsWith (r.path))
            return { r.status, {}, r.body };
    return {};
}
