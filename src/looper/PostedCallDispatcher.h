#pragma once

#include "framework/DeferredUpdater.h"

#include <juce_events/juce_events.h>

#include <array>

class InternalPlugin;

// The one road from the audio thread to the message thread for the looper's posted calls: a bounded
// queue of (processor, command) pairs, run on the message thread in the order they were posted.
// Each entry holds its processor weakly, so a call for a processor that has gone is dropped.
//
// post() never blocks on the message thread and never allocates (it posts no message from the audio
// thread: the queue is looked at every few milliseconds); when the queue is full the call is dropped. Tests drain the queue themselves between blocks with drain().
class PostedCallDispatcher : private DeferredUpdater
{
public:
    using Handler = void (*) (InternalPlugin&, int command);

    static PostedCallDispatcher& getInstance();

    // Any thread. The target must already have handed out a weak reference once (see prime()).
    bool post (InternalPlugin& target, Handler handler, int command);

    // Message thread: runs every queued call in order; answers how many ran.
    int drain();

    int getNumPending() const noexcept { return fifo.getNumReady(); }

    // Creates the target's weak-reference block, so later posts from the audio thread do not allocate.
    static void prime (InternalPlugin& target);

    static constexpr int capacity = 1024;

private:
    PostedCallDispatcher() = default;
    void handleUpdate() override { drain(); }

    struct Entry
    {
        juce::WeakReference<InternalPlugin> target;
        Handler handler = nullptr;
        int command = 0;
    };

    juce::AbstractFifo fifo { capacity };
    std::array<Entry, capacity> entries;
    juce::SpinLock writeLock;
    bool draining = false;

    JUCE_DECLARE_NON_COPYABLE (PostedCallDispatcher)
};
