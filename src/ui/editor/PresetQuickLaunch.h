#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class InternalPlugin;

// The strip of favourite presets under the frame's top bar. For now it is an empty strip that the
// frame places and shows while its star is on.
class PresetQuickLaunch : public ColorShiftingComponent
{
public:
    explicit PresetQuickLaunch (InternalPlugin& processorToUse) : processor (processorToUse) {}

private:
    InternalPlugin& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetQuickLaunch)
};
