#pragma once

#include <functional>
#include <memory>

#include <juce_core/juce_core.h>

class InternalPlugin;

// Every built-in effect is known by one effect id, the unique id of its plug-in description. The
// factory turns an id back into a finished processor, from the built-in catalogue.
using InternalPluginCreator = std::function<std::unique_ptr<InternalPlugin>()>;

// A new, finished processor for a built-in effect id; null for an id the catalogue does not make (ids
// outside it, the member-only 9 "LFO" and 33 "Impulse Tester", and effects not built yet).
std::unique_ptr<InternalPlugin> createInternalPlugin (int effectId);

// Makes another class known under a factory id, ahead of the catalogue's own (tests put their doubles
// into slots this way). Refused (false) for ids the factory does not make, for a null creator and for
// an id already registered.
bool registerInternalPluginType (int effectId, InternalPluginCreator creator);
// Forgets a registration, so the catalogue's own class is made for the id again.
void unregisterInternalPluginType (int effectId);

// True for the ids the factory can make once their classes exist.
bool isFactoryEffectId (int effectId);

// The processor name the catalogue gives a factory id ("Gain" for 40); empty for other ids.
juce::String getEffectProcessorName (int effectId);
