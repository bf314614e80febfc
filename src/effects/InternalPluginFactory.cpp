/*
 * Makes finished processors from effect ids. A creator registered for an id is used first, and the
 * catalogue's own is the fallback. Making and registering both refuse ids that the catalogue does
 * not mark as slot effects. The registered creators are shared by the whole process and guarded by
 * one lock.
 */
#include "effects/InternalPluginFactory.h"

#include "effects/BuiltInCatalogue.h"
#include "framework/InternalPlugin.h"

#include <map>

namespace
{
struct Registry
{
    juce::CriticalSection lock;
    std::map<int, InternalPluginCreator> creators;
};

Registry& getRegistry()
{
    // Built on first use, so code that registers during static initialisation finds it ready.
    static Registry registry;
    return registry;
}
} // namespace

bool isFactoryEffectId (int effectId)
{
    const auto* row = BuiltInCatalogue::find (effectId);
    return row != nullptr && row->slotEffect;
}

juce::String getEffectProcessorName (int effectId)
{
    return isFactoryEffectId (effectId) ? juce::String (BuiltInCatalogue::find (effectId)->processorName) : juce::String();
}

bool registerInternalPluginType (int effectId, InternalPluginCreator creator)
{
    if (! isFactoryEffectId (effectId) || creator == nullptr)
        return false;

    auto& registry = getRegistry();
    const juce::ScopedLock sl (registry.lock);
    // An existing entry is kept: emplace then reports false and the new creator is dropped.
    return registry.creators.emplace (effectId, std::move (creator)).second;
}

void unregisterInternalPluginType (int effectId)
{
    auto& registry = getRegistry();
    const juce::ScopedLock sl (registry.lock);
    registry.creators.erase (effectId);
}

std::unique_ptr<InternalPlugin> createInternalPlugin (int effectId)
{
    if (! isFactoryEffectId (effectId))
        return {};

    // Copied out under the lock and called after it is released, so a slow constructor holds up no
    // other thread.
    InternalPluginCreator creator;
    {
        auto& registry = getRegistry();
        const juce::ScopedLock sl (registry.lock);

        if (const auto found = registry.creators.find (effectId); found != registry.creators.end())
            creator = found->second;
    }

    // The id test above proves the catalogue has a row, though its create may be null.
    if (creator == nullptr)
        creator = BuiltInCatalogue::find (effectId)->create;

    auto processor = creator != nullptr ? creator() : nullptr;

    if (processor == nullptr)
        return {};

    // A description made from the processor must name the id it is made under again.
    jassert (processor->effectId == effectId);
    processor->effectId = effectId;
    processor->finishConstruction();
    return processor;
}
