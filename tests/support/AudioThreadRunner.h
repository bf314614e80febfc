#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <thread>

namespace rivetta::test
{
// Runs calls one at a time on a thread of its own, as a host's audio thread runs blocks. A processor's
// deferred notifications are then only flagged there, as in a program; run on the message thread they
// would be posted at once, and the message queue grow inside the block.
class AudioThreadRunner
{
public:
    AudioThreadRunner() : thread ([this] { loop(); }) {}

    ~AudioThreadRunner()
    {
        quit = true;
        go.signal();
        thread.join();
    }

    // Returns once fn has run on the thread.
    void run (const std::function<void()>& fn)
    {
        job = &fn;
        go.signal();
        done.wait (-1);
    }

private:
    void loop()
    {
        for (;;)
        {
            go.wait (-1);
            if (quit)
                return;

            (*job)();
            done.signal();
        }
    }

    juce::WaitableEvent go, done;
    std::atomic<bool> quit { false };
    const std::function<void()>* job = nullptr;
    std::thread thread; // last: it starts once the rest is there
};
} // namespace rivetta::test
