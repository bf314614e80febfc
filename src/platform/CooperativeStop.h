#pragma once

#include <juce_core/juce_core.h>

#include <thread>

namespace rivetta
{
// Stops a worker thread the only safe way: asks it to exit, wakes it, and waits until run() has
// returned, however long that takes. A thread is never killed, because a killed thread leaves the
// locks it holds locked for good (JUCE's stopThread kills on time-out).
//
// If the wait passes reportAfterMs, one line naming the thread goes to the log and the wait goes on.
// Called on the thread itself it only signals (a thread cannot wait for its own end) and answers
// false; otherwise it answers true once the thread has ended (or was not running).
bool stopThreadCooperatively (juce::Thread& thread, int reportAfterMs = 3000);

// The same for a std::thread whose loop watches the given flag: sets the flag, then joins.
bool stopThreadCooperatively (std::thread& thread, std::atomic<bool>& exitFlag);

// A juce::Thread that stops itself cooperatively on destruction. Subclasses whose run() uses
// their own members must still call stopCooperatively() in their own destructor, before those
// members go.
class CooperativeThread : public juce::Thread
{
public:
    explicit CooperativeThread (const juce::String& name, size_t stackSize = 0)
        : juce::Thread (name, stackSize)
    {
    }

    ~CooperativeThread() override { stopCooperatively(); }

    bool stopCooperatively (int reportAfterMs = 3000) { return stopThreadCooperatively (*this, reportAfterMs); }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CooperativeThread)
};
} // namespace rivetta
