#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_core/juce_core.h>

class InternalPlugin;

// The frame's overlay while its processor's web client downloads (with a progress bar) or the processor
// loads (" Uploading " then, when the client is busy with an upload): it darkens the whole frame and
// shows an animated notice in a centred box. It lets every click through and hides itself when nothing
// is going on. Looks every 100 ms. Message thread.
class NotificationScreen : public ColorShiftingComponent, private juce::Timer
{
public:
    explicit NotificationScreen (InternalPlugin& processorToWatch);
    ~NotificationScreen() override;

    int getPhase() const noexcept { return phase; }
    // The notice shown now, dots included; empty while idle.
    juce::String getNoticeText() const;
    // The notice box for a parent of that size.
    static juce::Rectangle<int> boxFor (int parentWidth, int parentHeight);

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override { fitToParent(); }

private:
    void fitToParent();

    juce::WeakReference<InternalPlugin> processor;
    int phase = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationScreen)
};
