#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class ReverbProcessor;

// The reverb's editor, 400 x 200: "Size", "Damping", "Width" and "PreDelay" as four square knobs on the
// left, the filter member's own editor in the middle and the "Mix" bar on the right. Its "Freeze" button
// stays hidden.
class Reverb_Editor : public ColorShiftingComponent
{
public:
    explicit Reverb_Editor (ReverbProcessor& processorToEdit);
    ~Reverb_Editor() override;

    void resized() override;

    // The control of a parameter index (every one but "Freeze"), or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    ReverbProcessor& processor;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<juce::Component> filterEditor;
    juce::TextButton freezeButton { "Freeze" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Reverb_Editor)
};
