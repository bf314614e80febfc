#include "online/ShowMessage.h"
#include "ui/toolkit/DisplayWindow.h"

namespace
{
struct SinkHolder
{
    juce::SpinLock lock;
    std::function<void (const juce::String&)> sink;
};

SinkHolder& sinkHolder()
{
    static SinkHolder holder;
    return holder;
}

void deliver (const juce::String& text)
{
    std::function<void (const juce::String&)> sink;
    {
        auto& h = sinkHolder();
        const juce::SpinLock::ScopedLockType sl (h.lock);
        sink = h.sink;
    }

    if (sink)
        sink (text);
    else
        new DisplayWindow (text); // deletes itself when it has faded
}
} // namespace

void setMessageSink (std::function<void (const juce::String&)> sink)
{
    auto& h = sinkHolder();
    const juce::SpinLock::ScopedLockType sl (h.lock);
    h.sink = std::move (sink);
}

void showMessage (const juce::String& text)
{
    // Posting allocates; a notice is rare and never part of regular block processing.
    juce::MessageManager::callAsync ([text] { deliver (text); });
}
