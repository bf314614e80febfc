#include "framework/DeferredUpdater.h"

#include <vector>

// Every updater, so the timer can find the raised ones; it outlives every message loop.
struct DeferredUpdater::Registry
{
    juce::CriticalSection lock;
    juce::Array<DeferredUpdater*> updaters;
    std::vector<std::function<void()>> afterUpdates;
    std::atomic<bool> anyRaised { false };

    // Under lock, on the message thread: the raised updates are posted, then the callbacks behind them.
    void postRaised()
    {
        for (auto* updater : updaters)
            updater->postIfRaised();

        for (auto& callback : afterUpdates)
            juce::MessageManager::callAsync (std::move (callback));

        afterUpdates.clear();
    }

    static Registry& get()
    {
        static auto* registry = new Registry(); // never destroyed: updaters may outlive static teardown
        return *registry;
    }
};

// One timer per message loop: it goes with the loop and is made again in the next one.
class DeferredUpdater::Poller : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    Poller() { startTimer (pollIntervalMs); }
    ~Poller() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON (Poller, false)

private:
    void timerCallback() override
    {
        auto& registry = Registry::get();

        if (! registry.anyRaised.exchange (false))
            return;

        const juce::ScopedLock sl (registry.lock);
        registry.postRaised();
    }
};

JUCE_IMPLEMENT_SINGLETON (DeferredUpdater::Poller)

//==============================================================================
DeferredUpdater::DeferredUpdater()
{
    {
        auto& registry = Registry::get();
        const juce::ScopedLock sl (registry.lock);
        registry.updaters.add (this);
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        ensurePolling();
}

DeferredUpdater::~DeferredUpdater()
{
    auto& registry = Registry::get();
    const juce::ScopedLock sl (registry.lock);
    registry.updaters.removeFirstMatchingValue (this);
    cancelPendingUpdate();
}

void DeferredUpdater::ensurePolling()
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        Poller::getInstance();
}

void DeferredUpdater::callAfterPendingUpdates (std::function<void()> callback)
{
    auto& registry = Registry::get();
    const juce::ScopedLock sl (registry.lock);

    if (juce::MessageManager::existsAndIsCurrentThread() || Poller::getInstanceWithoutCreating() == nullptr)
    {
        // nothing polls (or this is the poller's thread): the raised updates go now, the callback behind them
        registry.postRaised();
        juce::MessageManager::callAsync (std::move (callback));
        return;
    }

    registry.afterUpdates.push_back (std::move (callback));
    registry.anyRaised = true;
}

void DeferredUpdater::requestUpdate() noexcept
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        ensurePolling();
        raised = false;
        triggerAsyncUpdate();
        return;
    }

    if (! raised.exchange (true))
        Registry::get().anyRaised = true;
}

void DeferredUpdater::postIfRaised()
{
    if (raised.exchange (false))
        triggerAsyncUpdate();
}

void DeferredUpdater::cancelUpdate() noexcept
{
    raised = false;
    cancelPendingUpdate();
}

bool DeferredUpdater::isUpdatePending() const noexcept { return raised.load() || AsyncUpdater::isUpdatePending(); }

void DeferredUpdater::handleUpdateNowIfNeeded()
{
    if (raised.exchange (false))
        triggerAsyncUpdate();

    AsyncUpdater::handleUpdateNowIfNeeded();
}

void DeferredUpdater::handleAsyncUpdate() { handleUpdate(); }
