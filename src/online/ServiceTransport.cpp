#include "online/ServiceTransport.h"

namespace
{
class JuceUrlTransport : public ServiceTransport
{
public:
    juce::String post (const Request& request) override
    {
        auto stream = request.url.createInputStream (
            juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                .withConnectionTimeoutMs (request.timeoutMs));
        return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
    }

    bool download (const Request& request) override
    {
        auto stream = request.url.createInputStream (
            juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                .withConnectionTimeoutMs (request.timeoutMs));
        if (stream == nullptr || ! request.target.getParentDirectory().createDirectory())
            return false;

        juce::TemporaryFile temp (request.target);
        {
            juce::FileOutputStream out (temp.getFile());
            if (! out.openedOk() || out.writeFromInputStream (*stream, -1) < 0)
                return false;
            out.flush();
            if (out.getStatus().failed())
                return false;
        }
        return temp.overwriteTargetFileWithTemporary();
    }
};

struct Holder
{
    juce::SpinLock lock;
    std::shared_ptr<ServiceTransport> transport;
};

Holder& holder()
{
    static Holder h;
    return h;
}
} // namespace

std::shared_ptr<ServiceTransport> ServiceTransport::getCurrent()
{
    auto& h = holder();
    const juce::SpinLock::ScopedLockType sl (h.lock);
    if (h.transport == nullptr)
        h.transport = std::make_shared<JuceUrlTransport>();
    return h.transport;
}

void ServiceTransport::setCurrent (std::shared_ptr<ServiceTransport> transport)
{
    auto& h = holder();
    const juce::SpinLock::ScopedLockType sl (h.lock);
    h.transport = std::move (transport);
}

void RecordingTransport::record (Request request)
{
    request.callingThread = juce::Thread::getCurrentThreadId();
    request.fromMessageThread = juce::MessageManager::existsAndIsCurrentThread();

    bool hold = false;
    {
        const juce::ScopedLock sl (lock);
        requests.add (request);
        hold = heldPath.isNotEmpty() && request.url.toString (false).endsWith (heldPath);
    }

    if (hold)
    {
        ++numHeld;
        released.wait (-1);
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
    released.reset();
}

void RecordingTransport::release()
{
    {
        const juce::ScopedLock sl (lock);
        heldPath.clear();
    }
    released.signal();
}

juce::String RecordingTransport::post (const Request& request)
{
    record (request);
    const juce::ScopedLock sl (lock);
    return replyFor (request.url);
}

bool RecordingTransport::download (const Request& request)
{
    record (request);
    const auto body = [&] {
        const juce::ScopedLock sl (lock);
        return replyFor (request.url);
    }();

    if (body.isEmpty() || ! request.target.getParentDirectory().createDirectory())
        return false;
    return request.target.replaceWithText (body, false, false, nullptr);
}

void RecordingTransport::setReply (const juce::String& path, const juce::String& body)
{
    const juce::ScopedLock sl (lock);
    replies.set (path, body);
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

juce::String RecordingTransport::replyFor (const juce::URL& url) const
{
    const auto address = url.toString (false);
    for (int i = 0; i < replies.size(); ++i)
        if (address.endsWith (replies.getAllKeys()[i]))
            return replies.getAllValues()[i];
    return {};
}
