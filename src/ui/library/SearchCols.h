#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;

// The column view of a search's results: pack tiles on the left, the selected pack's entries on the
// right. The search page owns the results tree, hands it over through `results` and adds the columns as
// a listener of its own tree object. Message thread.
class SearchCols : public ColorShiftingComponent, public juce::ScrollBar::Listener, public juce::ValueTree::Listener
{
public:
    explicit SearchCols (InternalPlugin* pluginToBrowse);
    ~SearchCols() override;

    void resized() override;

    InternalPlugin* const plugin;
    juce::ValueTree results;

private:
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchCols)
};
