#pragma once

#include <juce_core/juce_core.h>

// The program's own module file: the standalone executable, or the plug-in binary inside a host.
namespace ModuleFile
{
juce::File get();

// Test code only: get() answers this file instead; the empty file returns to the real one.
void setOverrideForTests (const juce::File& file);
} // namespace ModuleFile
