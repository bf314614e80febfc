#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace rivetta::test
{
// The bound for a call that must not wait on something held (a stalled service, a parser that would never
// end): waiting, it takes a request's whole timeout (5 s) or for ever, while a call that does not wait
// stays far inside it on a machine loaded by every other test. It tells waiting from not waiting; it is
// no measure of speed.
constexpr double returnsAtOnceMs = 1000.0;

// Runs the message loop on the calling (message) thread for the given time.
inline void pumpMessages (int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Pumps messages until the condition holds or the time runs out; answers the condition.
template <typename Condition>
bool pumpUntil (Condition&& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();
        pumpMessages (5);
    }
    return true;
}

// Fixture base: gives every test a message manager.
class JuceTest : public testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace rivetta::test
