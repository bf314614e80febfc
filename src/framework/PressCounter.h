#pragma once

#include "ParameterValueObject.h"

#include <atomic>

// Counts the presses of one value object (changes from 0 to another value) on the thread that makes
// them, as its listener. A notification carries the value of the moment it is delivered, so a press
// released before then (a quick click, a press and release within one block) is in the count alone:
// the one that acts on the value takes the count and acts once per press.
class PressCounter : private ParameterValueObject::Listener
{
public:
    PressCounter() = default;
    ~PressCounter() override;

    // Message thread: counts the presses of this object from now on (nothing with nullptr).
    void watch (ParameterValueObject* valueObject);
    ParameterValueObject* getWatched() const noexcept { return watchedObject.load(); }

    // Any thread: the presses since the last take, forgotten from now on.
    int take() noexcept { return (int) presses.exchange (0); }

private:
    void parameterValueObjectChanged (ParameterValueObject*) override;

    ParameterValueObject::Ptr watched;
    std::atomic<ParameterValueObject*> watchedObject { nullptr };
    std::atomic<float> lastSeen { 0.0f };
    std::atomic<juce::uint32> presses { 0 };

    JUCE_DECLARE_NON_COPYABLE (PressCounter)
};
