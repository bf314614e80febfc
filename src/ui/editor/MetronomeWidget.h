#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

// The tempo and beat widget of the main editor's top bar. For now it only keeps its place (130 x 18)
// in the frame; the frame shows it only where its owner makes it visible.
class MetronomeWidget : public ColorShiftingComponent
{
public:
    MetronomeWidget() { setSize (width, height); }

    static constexpr int width = 130, height = 18;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeWidget)
};
