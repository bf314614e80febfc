#pragma once

#include <juce_events/juce_events.h>

// The update checker. Constructing it starts nothing; the update check itself arrives with the online
// services.
class AutoUpdater : public juce::Thread
{
public:
    AutoUpdater();
    ~AutoUpdater() override;

    const juce::String& getProductName() const noexcept { return productName; }

private:
    void run() override {}

    juce::String productName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdater)
};
