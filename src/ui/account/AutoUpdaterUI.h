#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class AutoUpdater;

// The update window's content, 500 x 550: the maker's products with their installed versions, read
// from the user-data tree. This form lists what is installed; the version table with its downloads
// takes its place.
class AutoUpdaterUI : public ColorShiftingComponent, public juce::DeletedAtShutdown
{
public:
    AutoUpdaterUI (AutoUpdater* updater, juce::ValueTree userData);
    ~AutoUpdaterUI() override;

    AutoUpdater* getUpdater() const noexcept { return updater; }
    const juce::ValueTree& getUserData() const noexcept { return userData; }

    static constexpr int width = 500, height = 550;

    void paint (juce::Graphics&) override;

private:
    AutoUpdater* updater = nullptr;
    juce::ValueTree userData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdaterUI)
};
