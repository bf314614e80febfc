#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace rivetta::test
{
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
