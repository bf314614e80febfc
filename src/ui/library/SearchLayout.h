#pragma once

#include "ui/library/ValueTreeTable.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <memory>

class InternalPlugin;
class ScreenContext;

// The browser page of a processor's presets. This form shows its results table and searches nothing;
// the searches arrive with the library's browser.
class SearchLayout : public ColorShiftingComponent
{
public:
    explicit SearchLayout (InternalPlugin* processorToBrowse);
    ~SearchLayout() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Fills a pack node just added to the results from the library's stored pack of its name; any thread.
    void fillPackFromLibrary (juce::ValueTree pack);

    InternalPlugin* const processor;
    std::shared_ptr<ScreenContext> context;
    juce::ValueTree results { "results" };
    ValueTreeTable resultsTable { results };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchLayout)
};
