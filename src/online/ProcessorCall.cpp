/*
 * Passes a function from a worker thread to the message thread and holds the worker until it has
 * run or the worker is told to exit.
 */
#include "online/ProcessorCall.h"

#include "framework/InternalPlugin.h"

#include <atomic>
#include <memory>

namespace rivetta
{
bool callWithProcessor (juce::Thread& worker, const juce::WeakReference<InternalPlugin>& target,
                        std::function<void (InternalPlugin&)> fn, int pollMs)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (auto* o = target.get())
            fn (*o);
        return target.get() != nullptr;
    }

    struct Call
    {
        juce::WaitableEvent done;
        std::atomic<bool> ran { false };
    };

    // Shared by both sides, as a worker told to exit returns while the posted call may still be
    // queued. That call can run fn later, so fn must own what it captures and not point into the
    // caller's stack.
    auto call = std::make_shared<Call>();

    if (! juce::MessageManager::callAsync ([call, target, fn]() mutable {
            if (auto* o = target.get())
            {
                fn (*o);
                call->ran = true;
            }
            call->done.signal();
        }))
        return false;

    while (! call->done.wait (juce::jmax (1, pollMs)))
        if (worker.threadShouldExit())
            return false;

    return call->ran;
}
} // namespace rivetta
