#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The built-in Gain effect as a slot asks for it.
inline juce::PluginDescription gainDescription()
{
    juce::PluginDescription d;
    d.name = "Gain";
    d.fileOrIdentifier = "Gain";
    d.pluginFormatName = "custom";
    d.category = "Native";
    d.uniqueId = 40;
    return d;
}
