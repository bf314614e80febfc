/*
 * Turns a fixed table of effect names and ids into stereo "Native" plug-in descriptions and adds
 * them to the list the caller passes in.
 */
#include "effects/BuiltInEffects.h"

juce::PluginDescription describeBuiltInEffect (const juce::String& name, int uid)
{
    juce::PluginDescription d;
    d.name = name;
    d.descriptiveName = name;
    d.fileOrIdentifier = name;
    // The same id goes back to createInternalPlugin to make the processor, so it must match the
    // effect's id there.
    d.uniqueId = uid;
    d.manufacturerName = "Quillmarsh Software";
    d.pluginFormatName = "custom";
    d.category = "Native";
    d.isInstrument = false;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
    return d;
}

void addBuiltInEffectTypes (juce::KnownPluginList& list)
{
    struct Entry
    {
        const char* name;
        int uid;
    };
    // The uids are effect ids, not positions, so rows may be reordered freely but a uid must stay
    // with its effect.
    static constexpr Entry entries[] = {
        { "AutoFilter", 2 },
        { "Multi Band EQ", 5 },
        { "Compressor", 37 },
        { "Reverb", 10 },
        { "Flanger", 8 },
        { "Tremolo", 34 },
        { "Vibrato", 35 },
        { "EchoThief", 36 },
        { "BitCrusher", 17 },
        { "Chorus", 15 },
        { "Limiter", 16 },
        { "Delay", 4 },
        { "MadMod", 20 },
        { "Glitch Machine", 11 },
        { "RingMod", 32 },
        { "Overdrive 5", 18 },
        { "Gain", 40 },
        { "Graphic Equalizer", 39 },
        { "Picante", 38 },
        { "Stutter", 49 },
    };

    // The list puts each new description first, so adding from the end leaves them in table order.
    for (auto it = std::rbegin (entries); it != std::rend (entries); ++it)
    {
        const auto& e = *it;
        // KnownPluginList matches entries by identifier and uid, so a second call replaces these
        // descriptions instead of doubling them.
        list.addType (describeBuiltInEffect (e.name, e.uid));
    }
}
