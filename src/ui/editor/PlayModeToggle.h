#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;
class SamplePlayer;

// The transport panel's play-mode switch: a glyph for the track's play mode (loop, one-shot arrow,
// gated bar, long track); a click steps the mode as the engine's own cycle does. It holds the track
// weakly and does nothing once the track has gone. Message thread.
class PlayModeToggle : public juce::Component, public juce::SettableTooltipClient, public juce::ChangeListener
{
public:
    explicit PlayModeToggle (SamplePlayer& player);
    ~PlayModeToggle() override;

    SamplePlayer* getPlayer() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    juce::WeakReference<InternalPlugin> player;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayModeToggle)
};
