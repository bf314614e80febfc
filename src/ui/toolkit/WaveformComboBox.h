#pragma once

#include "dsp/WaveOscillator.h"
#include "ui/toolkit/QM_IconComboBox.h"

// The chooser of an oscillator's wave: six pictures (sine, falling saw, rising saw, triangle, square,
// random walk), drawn from the icon oscillator's skew, phase-angle target, pitch offset and stereo flag.
// Icon i is wave type i. Owners that change the icon oscillator call rebuildIcons.
class WaveformComboBox : public QM_IconComboBox
{
public:
    explicit WaveformComboBox (const juce::String& name);
    ~WaveformComboBox() override;

    // Draws the six icons afresh at the box's size; nothing on a box of no size.
    void rebuildIcons();

    void resized() override;

    WaveOscillator iconOscillator;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformComboBox)
};
