/*
 * Checks that a cooperative stop signals a thread, wakes it and then waits until it has really
 * ended, however long that takes. Small threads stand for the cases: one that ignores the signal,
 * one that sleeps until woken, one that stops itself and a plain std::thread.
 */
#include "platform/CooperativeStop.h"

#include <gtest/gtest.h>

namespace
{
// Works for a fixed time holding a lock, without looking at threadShouldExit: the worst case
// for a stop that kills on time-out.
class StubbornJob final : public juce::Thread
{
public:
    StubbornJob (juce::CriticalSection& l, int ms) : juce::Thread ("Stubborn Job"), lock (l), jobMs (ms) {}
    // Runs before the members go, so run() cannot touch a destroyed flag.
    ~StubbornJob() override { rivetta::stopThreadCooperatively (*this); }

    void run() override
    {
        const juce::ScopedLock sl (lock);
        // Set once the lock is held, so whoever sees it knows the lock is taken.
        started = true;
        juce::Thread::sleep (jobMs);
        finished = true;
    }

    juce::CriticalSection& lock;
    int jobMs;
    std::atomic<bool> started { false }, finished { false };
};

// Sleeps in wait() until woken, then exits if asked.
class WaitingWorker final : public rivetta::CooperativeThread
{
public:
    WaitingWorker() : rivetta::CooperativeThread ("Waiting Worker") {}
    ~WaitingWorker() override { stopCooperatively(); }

    void run() override
    {
        // Checks the flag again after each wake-up, as a wake-up alone is no request to exit.
        while (! threadShouldExit())
            wait (-1);
        exitedCleanly = true;
    }

    std::atomic<bool> exitedCleanly { false };
};

// Asks for its own stop from inside run(), where waiting for the end would mean waiting for
// itself. The answer starts at -1, so that "not asked yet" differs from false (0) and true (1).
class SelfStopper final : public juce::Thread
{
public:
    SelfStopper() : juce::Thread ("Self Stopper") {}
    ~SelfStopper() override { rivetta::stopThreadCooperatively (*this); }

    void run() override { selfAnswer = rivetta::stopThreadCooperatively (*this) ? 1 : 0; }

    std::atomic<int> selfAnswer { -1 };
};
} // namespace

TEST (CooperativeStop, WaitsPastTheReportTimeUntilTheJobHasEndedAndLeavesTheLockFree)
{
    juce::CriticalSection lock;
    StubbornJob job (lock, 1200);
    job.startThread();
    while (! job.started)
        juce::Thread::sleep (1);

    // The job needs 1200 ms, so the 100 ms pass long before it is done, and the answer is still
    // true.
    EXPECT_TRUE (rivetta::stopThreadCooperatively (job, 100));

    EXPECT_TRUE (job.finished.load());
    EXPECT_FALSE (job.isThreadRunning());
    EXPECT_TRUE (lock.tryEnter()); // a killed job would have left it held
    lock.exit();
}

TEST (CooperativeStop, WakesAThreadWaitingForeverAndAnswersTrueForOneNotRunning)
{
    WaitingWorker worker;
    EXPECT_TRUE (worker.stopCooperatively()); // never started

    worker.startThread();
    // Gives the worker time to reach its wait.
    juce::Thread::sleep (20);
    EXPECT_TRUE (worker.stopCooperatively());
    EXPECT_TRUE (worker.exitedCleanly.load());
    EXPECT_FALSE (worker.isThreadRunning());
}

TEST (CooperativeStop, OnTheThreadItselfOnlySignals)
{
    SelfStopper thread;
    thread.startThread();
    EXPECT_TRUE (thread.waitForThreadToExit (5000));
    EXPECT_EQ (thread.selfAnswer.load(), 0);
}

TEST (CooperativeStop, StdThreadIsFlaggedAndJoined)
{
    std::atomic<bool> exit { false }, done { false };
    std::thread t ([&] {
        while (! exit)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        done = true;
    });

    EXPECT_TRUE (rivetta::stopThreadCooperatively (t, exit));
    EXPECT_TRUE (done.load());
    EXPECT_FALSE (t.joinable());
    // Joining a std::thread twice would throw, so this must answer without a join.
    EXPECT_TRUE (rivetta::stopThreadCooperatively (t, exit)); // already joined
}
