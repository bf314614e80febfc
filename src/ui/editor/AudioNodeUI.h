#pragma once

#include "framework/AudioNode.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The "Mixing" panel of a mixer node. This form only keeps what it is bound to; the drawn panel with its
// faders and meters replaces it.
class AudioNodeUI : public juce::Component
{
public:
    AudioNodeUI (AudioNode& nodeToShow, const juce::String& labelText)
        : node (nodeToShow), label (labelText)
    {
        setName ("Mixing");
        setSize (120, 200);
    }

    AudioNode& getNode() const noexcept { return node; }
    const juce::String& getLabel() const noexcept { return label; }

private:
    AudioNode& node;
    juce::String label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioNodeUI)
};
