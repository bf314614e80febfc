#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rivetta::test
{
// Counts a component's repaint requests without a window: JUCE hands every repaint of a visible
// component to its cached image first. Drawing still goes through the component's own paint.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    // Installs a counter in the (visible) component, which owns it from then on.
    static RepaintCounter& install (juce::Component& c)
    {
        auto* counter = new RepaintCounter (c);
        c.setVisible (true);
        c.setCachedComponentImage (counter);
        counter->count = counter->wholeCount = 0;
        return *counter;
    }

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, true); }
    bool invalidateAll() override
    {
        ++count;
        ++wholeCount;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}

    // Every request, and those for the whole component (children ask for their own area only).
    int count = 0, wholeCount = 0;

private:
    explicit RepaintCounter (juce::Component& c) : component (c) {}

    juce::Component& component;
};
} // namespace rivetta::test
