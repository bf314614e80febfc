#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EffectsHost;

// A box that shows one control panel of a host, chosen by name, with a "load" button. This form keeps
// the host it is bound to and the button; choosing and showing panels arrive with the row screens.
class ControlsContainer : public juce::Component
{
public:
    explicit ControlsContainer (EffectsHost* hostToUse) : host (hostToUse)
    {
        setName ("Controls Container");
        addAndMakeVisible (loadButton);
        setSize (200, 120);
    }

    EffectsHost* getHost() const noexcept { return host; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }

    void resized() override { loadButton.setBounds (getLocalBounds().removeFromTop (20).removeFromLeft (50)); }

private:
    EffectsHost* host;
    juce::TextButton loadButton { "load" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlsContainer)
};
