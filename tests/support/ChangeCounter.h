#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace rivetta::test
{
// Counts the change messages it receives, on whichever thread they come. Given a broadcaster, it listens to
// that one for its lifetime.
struct ChangeCounter : juce::ChangeListener
{
    ChangeCounter() = default;
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (&b) { b.addChangeListener (this); }

    ~ChangeCounter() override
    {
        if (broadcaster != nullptr)
            broadcaster->removeChangeListener (this);
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }

    juce::ChangeBroadcaster* const broadcaster = nullptr;
    std::atomic<int> count { 0 };
};
} // namespace rivetta::test
