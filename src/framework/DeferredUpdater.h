#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// An asynchronous update that any thread may ask for without posting a message. On the message thread
// the request posts one at once, as juce::AsyncUpdater does; on any other thread (the audio thread
// above all) it only raises a flag, which a message-thread timer turns into the update a few
// milliseconds later. So the audio thread never grows the message queue (an allocation) nor waits on
// its lock, whatever it announces.
//
// Requests made while one is pending are merged into it. The object must be destroyed on a thread that
// no longer requests updates from it; a pending update is then dropped.
class DeferredUpdater : private juce::AsyncUpdater
{
public:
    DeferredUpdater();
    ~DeferredUpdater() override;

    // Any thread; never allocates, never waits off the message thread.
    void requestUpdate() noexcept;
    void cancelUpdate() noexcept;
    bool isUpdatePending() const noexcept;
    // Message thread: runs a pending update now.
    void handleUpdateNowIfNeeded();

    // How often the timer looks for raised flags.
    static constexpr int pollIntervalMs = 5;

    // Message thread: makes sure the timer runs in the current message loop (a processor made after
    // the loop restarted calls it through its updaters' construction).
    static void ensurePolling();

    // Any thread but the audio thread: runs the callback on the message thread after every update
    // asked for before this call has been delivered.
    static void callAfterPendingUpdates (std::function<void()> callback);

protected:
    virtual void handleUpdate() = 0;

private:
    class Poller;
    struct Registry;

    void handleAsyncUpdate() override;
    void postIfRaised();

    std::atomic<bool> raised { false };

    JUCE_DECLARE_NON_COPYABLE (DeferredUpdater)
};

// Sends a broadcaster's change message from any thread: at once on the message thread, deferred as
// above anywhere else.
class DeferredChangeMessage : private DeferredUpdater
{
public:
    explicit DeferredChangeMessage (juce::ChangeBroadcaster& source) : broadcaster (source) {}

    void send() noexcept
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            broadcaster.sendChangeMessage();
        else
            requestUpdate();
    }

private:
    void handleUpdate() override { broadcaster.sendChangeMessage(); }

    juce::ChangeBroadcaster& broadcaster;
};
