#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EffectsHost;

// The "Effects Rack" panel of a host's slots. This form only keeps the host it is bound to; the rack
// with its slot views replaces it.
class EffectsRack : public juce::Component
{
public:
    explicit EffectsRack (EffectsHost& hostToShow) : host (hostToShow)
    {
        setName ("Effects Rack");
        setSize (300, 120);
    }

    EffectsHost& getHost() const noexcept { return host; }

private:
    EffectsHost& host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsRack)
};
