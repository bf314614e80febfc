#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

class InternalPlugin;

// The frame's overlay for downloads, uploads and loads of its processor. For now it stays hidden.
class NotificationScreen : public ColorShiftingComponent
{
public:
    explicit NotificationScreen (InternalPlugin& processorToWatch) : processor (processorToWatch)
    {
        setInterceptsMouseClicks (false, false);
    }

private:
    InternalPlugin& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationScreen)
};
