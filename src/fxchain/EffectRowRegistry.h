#pragma once

#include <juce_core/juce_core.h>

class PluginReferencer;

// What a slot's effect node needs of an effect row that embeds a built-in effect's editor, so that it
// can take the editor down before the effect goes.
class RegisteredEffectRow
{
public:
    virtual ~RegisteredEffectRow() = default;

    // The slot the row shows (may be null).
    virtual juce::ReferenceCountedObjectPtr<PluginReferencer> getRegisteredSlot() = 0;
    virtual void switchLoadToggleOff() = 0;
    virtual void dropEmbeddedEditor() = 0;
    virtual void refreshRow() = 0;
};

// The process-wide list of rows that embed an editor, in the order they registered. Message thread only.
namespace EffectRowRegistry
{
void add (RegisteredEffectRow* row);
void remove (RegisteredEffectRow* row);
bool contains (RegisteredEffectRow* row);
juce::Array<RegisteredEffectRow*> getRows();
} // namespace EffectRowRegistry
