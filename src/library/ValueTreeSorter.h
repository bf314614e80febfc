#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Orders value trees by one property's text, naturally and ignoring case ("Loop 2" before "Loop 10"), or by
// their type names when the property name is empty. For juce::ValueTree::sort, which does not keep the order
// of equal items.
class ValueTreeSorter
{
public:
    ValueTreeSorter() = default;
    ValueTreeSorter (const juce::String& propertyName, bool forwards) { setSortKey (propertyName, forwards); }

    void setSortKey (const juce::String& propertyName, bool forwards);

    // Negative, 0 or positive; 0 when either tree is invalid or the first has no properties at all.
    int compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const;

private:
    juce::String property;
    bool ascending = true;
};
