#pragma once

#include "ui/library/ValueTreeTable.h"
#include "ui/toolkit/ColorShiftingComponent.h"

class InternalPlugin;

// The browser page of a processor's presets. This form shows its results table and searches nothing;
// the searches arrive with the library's browser.
class SearchLayout : public ColorShiftingComponent
{
public:
    explicit SearchLayout (InternalPlugin* processorToBrowse);
    ~SearchLayout() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    InternalPlugin* const processor;
    ValueTreeTable resultsTable;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchLayout)
};
