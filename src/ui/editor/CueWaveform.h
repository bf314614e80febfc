#pragma once

#include "ui/editor/WaveformViewer.h"

class SamplePlayer;

// The waveform of the cue panel: the clip's level mirrored about the middle on a 15-octave scale, the
// play position, the place last clicked and the cue markers. A click on the waveform chooses a place
// (without moving the read head), "+" puts the first free cue there, a click on a marker selects its
// cue and "-" clears it; each cue change is broadcast by the track. Message thread.
class CueWaveform : public WaveformViewer
{
public:
    explicit CueWaveform (SamplePlayer* player);
    ~CueWaveform() override;

    // The clip sample of the last click on the waveform itself, -1 when none.
    float getPendingCue() const noexcept { return pendingCue; }
    // The cue slot of the last clicked marker, -1 when none.
    int getSelectedCue() const noexcept { return selectedCue; }
    juce::TextButton& getPlusButton() noexcept { return plusButton; }
    juce::TextButton& getMinusButton() noexcept { return minusButton; }

    // The height at which the buttons show and the full drawing replaces the compact strip.
    static constexpr int compactHeight = 30;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

protected:
    void timerCallback() override { repaint(); }

private:
    // Presses that begin on a child reach the view through this: a marker's selects its cue.
    struct ChildPresses : public juce::MouseListener
    {
        explicit ChildPresses (CueWaveform& v) : view (v) {}
        void mouseDown (const juce::MouseEvent& e) override;
        CueWaveform& view;
    };

    juce::Path buildLevelPath() const;
    void paintCompactStrip (juce::Graphics& g);

    float pendingCue = -1.0f;
    int selectedCue = -1;
    juce::TextButton plusButton { "+" };
    juce::TextButton minusButton { "-" };
    ChildPresses childPresses { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueWaveform)
};
