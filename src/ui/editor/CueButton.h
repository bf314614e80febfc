#pragma once

#include "ui/toolkit/QM_Button.h"

// A button of the cue panel: a parameter button that shows a highlight while its cue is set.
class CueButton : public QM_Button
{
public:
    using QM_Button::QM_Button;

    void setCueSet (bool isSet);
    bool isCueSet() const noexcept { return cueSet; }

    void paint (juce::Graphics& g) override;

private:
    bool cueSet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CueButton)
};
