#pragma once

#include <juce_core/juce_core.h>

// The product's name and version as presets, requests and files carry them.

inline constexpr const char* applicationName = "QM Rivetta";

juce::String getShortProductName (const juce::String& appName = applicationName);
float getProductVersionNumber();
// The version with two decimals, "8.28".
juce::String getProductVersionText();
