#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginReferencer;

// One effect slot shown as a row. This form only keeps the slot it is bound to; the drawn row replaces it.
class EffectRowUI : public juce::Component
{
public:
    explicit EffectRowUI (PluginReferencer& slotToShow) : slot (slotToShow)
    {
        setName ("Effect Row");
        setSize (200, 40);
    }

    PluginReferencer& getSlot() const noexcept { return slot; }

private:
    PluginReferencer& slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectRowUI)
};
