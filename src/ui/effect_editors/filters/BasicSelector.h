#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

// A column of text rows, 17 pixels each, one of them selected and drawn open towards the right. A click
// selects the row under it (a click below the last row gives an index without an item) and broadcasts.
class BasicSelector : public ColorShiftingComponent, public juce::ChangeBroadcaster
{
public:
    BasicSelector() = default;

    void addItem (const juce::String& text) { items.add (text); }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static constexpr int rowHeight = 17;

    juce::StringArray items;
    // -1 until something is chosen
    int selectedIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BasicSelector)
};
