#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

// The program's time source. Real by default; tests inject a time so that rules like "not within the first
// ten seconds of uptime" or reply ages can be checked without waiting. Reading is lock-free.
class Clock
{
public:
    // Milliseconds since the system started (JUCE's millisecond counter), or the injected time.
    static juce::uint32 getMillisecondCounter() noexcept;
    static double getMillisecondCounterHiRes() noexcept;
    // The system's uptime in milliseconds; the same source as the counter.
    static juce::int64 getUptimeMilliseconds() noexcept;
    // The processor time the calling thread has used, in milliseconds (never injected).
    static double getThreadCpuMilliseconds() noexcept;
    // The wall-clock time in milliseconds since 1970 (juce::Time::currentTimeMillis), or the injected one.
    static juce::int64 getCurrentTimeMillis() noexcept;

    // Freezes the clock at the given time (ms) until advance() or useSystemTime().
    static void setInjectedTime (juce::int64 milliseconds) noexcept;
    static void advance (juce::int64 milliseconds) noexcept;
    // Returns to the system clock, for the counter and the wall clock alike.
    static void useSystemTime() noexcept;
    static bool isInjected() noexcept;
    // Freezes the wall clock at the given time (ms since 1970) until useSystemTime(); the counter is
    // left alone.
    static void setInjectedWallTime (juce::int64 millisecondsSince1970) noexcept;

    // Injects a time for the lifetime of the object, then returns to the system clock.
    struct ScopedInjectedTime
    {
        explicit ScopedInjectedTime (juce::int64 milliseconds) { setInjectedTime (milliseconds); }
        ~ScopedInjectedTime() { useSystemTime(); }
        JUCE_DECLARE_NON_COPYABLE (ScopedInjectedTime)
    };

private:
    static std::atomic<bool> injected;
    static std::atomic<juce::int64> injectedTime;
    static std::atomic<bool> wallInjected;
    static std::atomic<juce::int64> injectedWallTime;
};
