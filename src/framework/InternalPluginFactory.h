#pragma once

#include <functional>
#include <memory>

#include <juce_core/juce_core.h>

class InternalPlugin;

// Every built-in effect is known by one effect id, the unique id of its plug-in description. The
// factory turns an id back into a finished processor.
using InternalPluginCreator = std::function<std::unique_ptr<InternalPlugin>()>;

// A new, finished processor for a built-in effect id; null for an id the table does not make, or one
// whose class has not been registered.
std::unique_ptr<InternalPlugin> createInternalPlugin (int effectId);

// Makes a class known under its table id. Refused (false) for ids outside the table, for the ids of
// processors that are only ever embedded (9 "LFO", 33 "Impulse Tester") and for an id already taken.
bool registerInternalPluginType (int effectId, InternalPluginCreator creator);

// True for the ids the factory can make once their classes are registered.
bool isFactoryEffectId (int effectId);

// The processor name the table gives an id ("Gain" for 40); empty for ids outside it.
juce::String getEffectProcessorName (int effectId);

// Registers the built-in effect classes; defined with the effects (effects/BuiltInProcessorTypes.cpp),
// where each effect adds its line. Runs once, on the factory's first use.
void registerBuiltInProcessorTypes();
