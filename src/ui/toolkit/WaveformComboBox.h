#pragma once

#include "dsp/WaveOscillator.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The chooser of an oscillator's wave: one picture per shape (sine, falling saw, rising saw, triangle,
// square), drawn with its own icon oscillator. Item index i is wave type i. Owners that change the icon
// oscillator call rebuildIcons.
class WaveformComboBox : public juce::ComboBox
{
public:
    explicit WaveformComboBox (const juce::String& name);
    ~WaveformComboBox() override;

    static constexpr int numWaves = 5;

    // Draws the icons afresh and puts them on the items, keeping the selection.
    void rebuildIcons();
    const juce::Image& getIcon (int waveType) const { return icons[juce::jlimit (0, numWaves - 1, waveType)]; }

    WaveOscillator iconOscillator;

private:
    juce::Image icons[numWaves];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComboBox)
};
