#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class InternalPlugin;

// The processing-load meter of the frame's top bar. For now it only keeps its place (50 x 18).
class CPU_Monitor : public ColorShiftingComponent
{
public:
    explicit CPU_Monitor (InternalPlugin& processorToWatch) : processor (processorToWatch) { setSize (width, height); }

    static constexpr int width = 50, height = 18;

private:
    InternalPlugin& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CPU_Monitor)
};
