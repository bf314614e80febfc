/*
 * Ends a worker by request and then waits for it, with one overload for juce::Thread and one for
 * std::thread; both signal before they check for a call from the thread itself, so even that call
 * leaves the exit request behind.
 */
#include "platform/CooperativeStop.h"

namespace rivetta
{
bool stopThreadCooperatively (juce::Thread& thread, int reportAfterMs)
{
    thread.signalThreadShouldExit();
    thread.notify();

    if (juce::Thread::getCurrentThread() == &thread)
        return false;

    // Zero or a negative value skips the report; passed on, a negative time-out would make JUCE
    // wait here without end.
    if (reportAfterMs > 0 && ! thread.waitForThreadToExit (reportAfterMs))
        juce::Logger::writeToLog ("Still waiting for thread \"" + thread.getThreadName() + "\" to finish");

    while (! thread.waitForThreadToExit (100))
        thread.notify(); // a thread that went back to wait() after the first wake-up needs another

    return true;
}

bool stopThreadCooperatively (std::thread& thread, std::atomic<bool>& exitFlag)
{
    exitFlag.store (true);

    if (! thread.joinable())
        return true;

    // Joining itself would make std::thread throw.
    if (thread.get_id() == std::this_thread::get_id())
        return false;

    thread.join();
    return true;
}
} // namespace rivetta
