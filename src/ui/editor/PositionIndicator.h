#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SamplePlayer;

// The marker of one cue slot over a track's waveform view: it stands at the cue's place and shows the
// cue's number, dragging moves the cue, and Delete or Backspace (without Shift, Ctrl or Alt) unsets it.
// Its parent is the waveform view, whose visible range places it. Message thread.
class PositionIndicator : public juce::Component, public juce::KeyListener
{
public:
    PositionIndicator (SamplePlayer* player, int cueIndex);
    ~PositionIndicator() override;

    // Places the marker for the visible range (fractions of the clip): shown while its cue is set,
    // inside the range and the track does not record; hidden otherwise.
    void updatePosition (float viewStart, float viewLength);

    int getCueIndex() const noexcept { return cueIndex; }
    // Green for the first cue, each next one a twelfth of the colour circle further, at brightness 0.6.
    static juce::Colour colourFor (int cueIndex);

    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;
    using juce::Component::keyPressed;

private:
    SamplePlayer* player = nullptr;
    const int cueIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PositionIndicator)
};
