/*
 * Moves calls from any thread to the message thread through a fixed ring of entries. post() fills
 * one slot and requests an update; that update runs drain(), which takes entries out one at a time
 * and calls the handlers whose targets still exist. Writers share a spin lock, while the single
 * reader needs none.
 */
#include "looper/PostedCallDispatcher.h"

#include "framework/InternalPlugin.h"

PostedCallDispatcher& PostedCallDispatcher::getInstance()
{
    static PostedCallDispatcher instance;
    return instance;
}

void PostedCallDispatcher::prime (InternalPlugin& target)
{
    juce::WeakReference<InternalPlugin> ref (&target);
    juce::ignoreUnused (ref);
    getInstance();

    if (juce::MessageManager::existsAndIsCurrentThread())
        DeferredUpdater::ensurePolling();
}

bool PostedCallDispatcher::post (InternalPlugin& target, Handler handler, int command)
{
    if (handler == nullptr)
        return false;

    {
        // AbstractFifo allows one writer at a time. The scope is destroyed before the lock, so the
        // entry is published while still locked.
        const juce::SpinLock::ScopedLockType sl (writeLock);
        const auto scope = fifo.write (1);

        auto* entry = scope.blockSize1 > 0   ? &entries[(size_t) scope.startIndex1]
                      : scope.blockSize2 > 0 ? &entries[(size_t) scope.startIndex2]
                                             : nullptr;

        if (entry == nullptr)
            return false; // full: dropped rather than waited for

        entry->target = &target;
        entry->handler = handler;
        entry->command = command;
    }

    requestUpdate();
    return true;
}

int PostedCallDispatcher::drain()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // a call that drains again (a nested message loop) leaves the rest to the outer drain
    if (draining)
        return 0;

    const juce::ScopedValueSetter<bool> guard (draining, true);
    int count = 0;

    // Calls posted by a handler run in this same drain.
    while (fifo.getNumReady() > 0)
    {
        Entry entry;
        {
            // The slot is freed before the handler runs, so a handler can post even from a full
            // queue.
            const auto scope = fifo.read (1);
            auto& slot = scope.blockSize1 > 0 ? entries[(size_t) scope.startIndex1] : entries[(size_t) scope.startIndex2];
            entry = slot;
            slot.target = nullptr;
        }

        if (auto* target = entry.target.get())
        {
            entry.handler (*target, entry.command);
            ++count;
        }
    }

    return count;
}
