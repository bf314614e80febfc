#include "platform/Clock.h"

std::atomic<bool> Clock::injected { false };
std::atomic<juce::int64> Clock::injectedTime { 0 };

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
    injectedTime.store (milliseconds, std::memory_order_relaxed);
    injected.store (true, std::memory_order_release);
}

void Clock::advance (juce::int64 milliseconds) noexcept
{
    injectedTime.fetch_add (milliseconds, std::memory_order_relaxed);
}

void Clock::useSystemTime() noexcept { injected.store (false, std::memory_order_release); }

bool Clock::isInjected() noexcept { return injected.load (std::memory_order_acquire); }
