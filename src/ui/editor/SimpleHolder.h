#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Owns one control panel and keeps it inset by 4 pixels; the holder starts at the panel's size.
class SimpleHolder : public juce::Component
{
public:
    explicit SimpleHolder (std::unique_ptr<juce::Component> childToHold) : child (std::move (childToHold))
    {
        if (child != nullptr)
        {
            addAndMakeVisible (*child);
            setSize (child->getWidth(), child->getHeight());
        }
    }

    juce::Component* getChild() const noexcept { return child.get(); }

    void resized() override
    {
        if (child != nullptr)
            child->setBounds (4, 4, (int) ((float) getWidth() - 8.0f), (int) ((float) getHeight() - 8.0f));
    }

private:
    std::unique_ptr<juce::Component> child;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleHolder)
};
