/*
 * Hands a notice from the calling thread to one receiver on the message thread. showMessage only
 * queues the text; deliver chooses when the call arrives, taking the sink first, then the display,
 * then the log. Both receivers sit in one holder behind a lock, so one set between posting and
 * delivery still gets the text.
 */
#include "framework/ShowMessage.h"

#include <juce_events/juce_events.h>

namespace
{
struct SinkHolder
{
    juce::SpinLock lock;
    std::function<void (const juce::String&)> sink, display;
};

SinkHolder& sinkHolder()
{
    // Built on first use, so a receiver can be set even while other static objects are being
    // initialised.
    static SinkHolder holder;
    return holder;
}

void deliver (const juce::String& text)
{
    std::function<void (const juce::String&)> sink, display;
    {
        auto& h = sinkHolder();
        const juce::SpinLock::ScopedLockType sl (h.lock);
        // Copied under the lock and called after its release, so a receiver may itself set a new
        // one without waiting on this lock forever.
        sink = h.sink;
        display = h.display;
    }

    if (sink)
        sink (text);
    else if (display)
        display (text);
    else
        juce::Logger::writeToLog (text);
}
} // namespace

void setMessageSink (std::function<void (const juce::String&)> sink)
{
    auto& h = sinkHolder();
    const juce::SpinLock::ScopedLockType sl (h.lock);
    h.sink = std::move (sink);
}

void setMessageDisplay (std::function<void (const juce::String&)> display)
{
    auto& h = sinkHolder();
    const juce::SpinLock::ScopedLockType sl (h.lock);
    h.display = std::move (display);
}

void showMessage (const juce::String& text)
{
    // Posting allocates; a notice is rare and never part of regular block processing.
    juce::MessageManager::callAsync ([text] { deliver (text); });
}
