/*
 * Answers time queries from the system or from two injected values, one for the counter and one
 * for the wall clock, each switched by its own flag. A setter stores the time and then raises the
 * flag with release order; a reader loads the flag with acquire order, so once it sees the flag it
 * also sees the time that belongs to it. The thread's processor time stays outside this scheme.
 */
#include "platform/Clock.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <ctime>
#endif

std::atomic<bool> Clock::injected { false };
std::atomic<juce::int64> Clock::injectedTime { 0 };
std::atomic<bool> Clock::wallInjected { false };
std::atomic<juce::int64> Clock::injectedWallTime { 0 };

juce::uint32 Clock::getMillisecondCounter() noexcept
{
    if (injected.load (std::memory_order_acquire))
        return (juce::uint32) injectedTime.load (std::memory_order_relaxed);
    return juce::Time::getMillisecondCounter();
}

double Clock::getMillisecondCounterHiRes() noexcept
{
    if (injected.load (std::memory_order_acquire))
        return (double) injectedTime.load (std::memory_order_relaxed);
    return juce::Time::getMillisecondCounterHiRes();
}

juce::int64 Clock::getUptimeMilliseconds() noexcept
{
    if (injected.load (std::memory_order_acquire))
        return injectedTime.load (std::memory_order_relaxed);
    return (juce::int64) juce::Time::getMillisecondCounterHiRes();
}

void Clock::setInjectedTime (juce::int64 milliseconds) noexcept
{
    // The time must be stored before the flag: the other way round, a reader could see the flag
    // and still get the previous time.
    injectedTime.store (milliseconds, std::memory_order_relaxed);
    injected.store (true, std::memory_order_release);
}

void Clock::advance (juce::int64 milliseconds) noexcept
{
    // Moves only the counter's stored time: it neither switches injection on nor touches the wall
    // clock.
    injectedTime.fetch_add (milliseconds, std::memory_order_relaxed);
}

void Clock::useSystemTime() noexcept
{
    injected.store (false, std::memory_order_release);
    wallInjected.store (false, std::memory_order_release);
}

juce::int64 Clock::getCurrentTimeMillis() noexcept
{
    if (wallInjected.load (std::memory_order_acquire))
        return injectedWallTime.load (std::memory_order_relaxed);
    return juce::Time::currentTimeMillis();
}

void Clock::setInjectedWallTime (juce::int64 millisecondsSince1970) noexcept
{
    injectedWallTime.store (millisecondsSince1970, std::memory_order_relaxed);
    wallInjected.store (true, std::memory_order_release);
}

// Speaks for the counter alone; with only the wall clock injected it answers false.
bool Clock::isInjected() noexcept { return injected.load (std::memory_order_acquire); }

double Clock::getThreadCpuMilliseconds() noexcept
{
#if JUCE_WINDOWS
    FILETIME created {}, exited {}, kernel {}, user {};
    if (! GetThreadTimes (GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0.0;
    // FILETIME counts 100-nanosecond ticks in two 32-bit halves, so 25000 ticks divided by 10000
    // give 2.5 ms.
    const auto ticks = [] (const FILETIME& t) { return ((juce::uint64) t.dwHighDateTime << 32) | t.dwLowDateTime; };
    return (double) (ticks (kernel) + ticks (user)) / 10000.0;
#else
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
#endif
}
