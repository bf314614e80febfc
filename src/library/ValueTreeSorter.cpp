/*
 * Turns a natural, case-blind text comparison of two trees into a sort result, whose sign is
 * flipped for a descending order.
 */
#include "library/ValueTreeSorter.h"

void ValueTreeSorter::setSortKey (const juce::String& propertyName, bool forwards)
{
    property = propertyName;
    ascending = forwards;
}

int ValueTreeSorter::compareElements (const juce::ValueTree& a, const juce::ValueTree& b) const
{
    if (! a.isValid() || ! b.isValid())
        return 0;

    int result = 0;

    if (property.isEmpty())
    {
        result = a.getType().toString().compareNatural (b.getType().toString(), false);
    }
    else
    {
        // A tree that has properties but lacks this one still takes part, reading as empty text.
        if (a.getNumProperties() == 0)
            return 0;

        const juce::Identifier key (property);
        result = a.getProperty (key).toString().compareNatural (b.getProperty (key).toString(), false);
    }

    return ascending ? result : -result;
}
