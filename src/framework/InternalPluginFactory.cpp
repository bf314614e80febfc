/*
 * Turns an effect id into a finished processor in two steps: a fixed table decides which ids exist
 * and what they are called, and a lock-guarded map holds the creator registered for each. Creation
 * checks the table, triggers the built-in registration if it has not been started, copies the
 * creator out of the map, then runs it and finishes the processor outside the lock.
 */
#include "framework/InternalPluginFactory.h"

#include "framework/InternalPlugin.h"

#include <map>

namespace
{
struct TableEntry
{
    int id;
    const char* className;
    const char* processorName;
};

// Ids have gaps, so an entry's position says nothing about its id: 8 sits at index 6. Lookup
// compares ids and the first match wins, so each id must stay unique.
constexpr TableEntry effectTable[] = {
    { 1, "EnvFollowerProcessor", "Envelope Follower" },
    { 2, "AutoFilterProcessor", "AutoFilter" },
    { 3, "MBandCompressorProcessor", "Multiband Compressor" },
    { 4, "DelayProcessor", "Delay" },
    { 5, "MultiBandEQProcessor", "MultiBand EQ" },
    { 6, "ParametricEQProcessor", "Parametric EQ" },
    { 8, "FlangerProcessor", "Flanger" },
    { 10, "ReverbProcessor", "Reverb" },
    { 11, "GlitchProcessor", "Glitch Machine" },
    { 12, "FFTProcessor", "FFT Processor" },
    { 14, "DynFilterProcessor", "Dynamic Filter" },
    { 15, "ChorusProcessor", "Chorus" },
    { 16, "LimiterProcessor", "Limiter" },
    { 17, "BitCrusherProcessor", "BitCrusher" },
    { 18, "OverdriveProcessor", "Overdrive 5" },
    { 20, "MadModProcessor", "MadMod" },
    { 28, "Vocoder", "Vocoder" },
    { 29, "GaterProcessor", "Chance Gate" },
    { 32, "RingModProcessor", "RingMod" },
    { 34, "TremoloProcessor", "Tremolo" },
    { 35, "VibratoProcessor", "Vibrato" },
    { 36, "EchoThiefProcessor", "EchoThief" },
    { 37, "CompressorProcessor", "Compressor" },
    { 38, "PicanteProcessor", "Picante" },
    { 39, "GraphicEQProcessor", "Graphic Equalizer" },
    { 40, "GainProcessor", "Gain" },
    { 49, "StutterProcessor", "Stutter" },
};

const TableEntry* findEntry (int id)
{
    for (const auto& entry : effectTable)
        if (entry.id == id)
            return &entry;

    return nullptr;
}

struct Registry
{
    juce::CriticalSection lock;
    std::map<int, InternalPluginCreator> creators;
    bool builtInsRegistered = false;
};

Registry& getRegistry()
{
    // Built on the first call, so registration works even from another file's static initialiser.
    static Registry registry;
    return registry;
}

void ensureBuiltInsRegistered()
{
    auto& registry = getRegistry();
    {
        const juce::ScopedLock sl (registry.lock);

        if (registry.builtInsRegistered)
            return;

        // Set before the registration runs, so a creation request made from inside it returns
        // early instead of starting it again.
        registry.builtInsRegistered = true;
    }

    registerBuiltInProcessorTypes();
}
} // namespace

bool isFactoryEffectId (int effectId)
{
    return findEntry (effectId) != nullptr;
}

juce::String getEffectProcessorName (int effectId)
{
    if (auto* entry = findEntry (effectId))
        return entry->processorName;

    return {};
}

bool registerInternalPluginType (int effectId, InternalPluginCreator creator)
{
    // An empty std::function is refused here because calling one later would throw.
    if (! isFactoryEffectId (effectId) || creator == nullptr)
        return false;

    auto& registry = getRegistry();
    const juce::ScopedLock sl (registry.lock);
    // emplace keeps the existing creator when the id is taken and reports false.
    return registry.creators.emplace (effectId, std::move (creator)).second;
}

std::unique_ptr<InternalPlugin> createInternalPlugin (int effectId)
{
    if (! isFactoryEffectId (effectId))
        return {};

    ensureBuiltInsRegistered();

    InternalPluginCreator creator;
    {
        auto& registry = getRegistry();
        const juce::ScopedLock sl (registry.lock);
        const auto found = registry.creators.find (effectId);

        if (found == registry.creators.end())
            return {};

        // Copied so that the creator runs without the lock, and a slow constructor does not hold
        // up other threads using the registry.
        creator = found->second;
    }

    auto processor = creator();

    if (processor == nullptr)
        return {};

    // A description made from the processor must name the id it is made under again.
    jassert (processor->effectId == effectId);
    // The table id wins in builds where the assertion is compiled out, and is in place before
    // finishConstruction runs.
    processor->effectId = effectId;
    processor->finishConstruction();
    return processor;
}
