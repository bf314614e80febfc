/*
 * Holds plain pointers in one shared list without owning or locking them, so a row has to remove
 * itself before it is destroyed; null and repeated adds change nothing.
 */
#include "fxchain/EffectRowRegistry.h"

namespace
{
juce::Array<RegisteredEffectRow*>& rows()
{
    static juce::Array<RegisteredEffectRow*> list;
    return list;
}
} // namespace

void EffectRowRegistry::add (RegisteredEffectRow* row)
{
    if (row != nullptr)
        rows().addIfNotAlreadyThere (row);
}

void EffectRowRegistry::remove (RegisteredEffectRow* row)
{
    rows().removeAllInstancesOf (row);
}

bool EffectRowRegistry::contains (RegisteredEffectRow* row)
{
    return rows().contains (row);
}

juce::Array<RegisteredEffectRow*> EffectRowRegistry::getRows()
{
    return rows();
}
