#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class InternalPlugin;

// One row per built-in processor: the one place that knows its id, its names and how it is made. The
// factory (createInternalPlugin), the known plug-ins' built-in descriptions ("plugins.xml") and the effect
// menus all read it. A row whose effect has not been built yet has no creator: the factory makes nothing
// for it, but its description still reaches the plug-in list under its place.
struct BuiltInProcessor
{
    using Creator = std::unique_ptr<InternalPlugin> (*)();

    int id;
    // What the processor's getName answers.
    const char* processorName;
    // Its description's name in the known plug-in list; null when it has none there.
    const char* listName;
    // Its place among the listed descriptions, from 0; -1 when it is not listed.
    int listPosition;
    // The factory makes it and it may stand in an effect slot (false for processors that are only ever
    // members of others).
    bool slotEffect;
    // How long its output may keep sounding after its input has gone silent.
    double tailSeconds;
    Creator create;

    constexpr bool isListed() const noexcept { return listPosition >= 0; }
};

namespace BuiltInCatalogue
{
// The rows, for range-for.
struct Rows
{
    const BuiltInProcessor* first;
    size_t count;

    const BuiltInProcessor* begin() const noexcept { return first; }
    const BuiltInProcessor* end() const noexcept { return first + count; }
    size_t size() const noexcept { return count; }
};

// Every row, in id order.
Rows getRows() noexcept;
// The row of an id; null for an id outside the catalogue.
const BuiltInProcessor* find (int id) noexcept;

// The description the plug-in list holds for a built-in effect: format "custom", category "Native",
// manufacturer "Quillmarsh Software", not an instrument, stereo in and out.
juce::PluginDescription describe (const juce::String& name, int uid);

// Adds the descriptions of the listed rows to the list, in their listed order. An equal description
// already there is replaced, so the list never holds a built-in twice.
void addListedTypes (juce::KnownPluginList& list);
} // namespace BuiltInCatalogue

// The same two, under the names the rest of the program knows them by.
inline juce::PluginDescription describeBuiltInEffect (const juce::String& name, int uid)
{
    return BuiltInCatalogue::describe (name, uid);
}

inline void addBuiltInEffectTypes (juce::KnownPluginList& list) { BuiltInCatalogue::addListedTypes (list); }
