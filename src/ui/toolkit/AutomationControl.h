#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;

// The automation editor of a processor's parameters. This form only keeps the processor whose
// parameter list it points at; the editor with its oscillator views replaces it.
class AutomationControl : public juce::Component
{
public:
    AutomationControl()
    {
        setName ("Automation");
        setSize (200, 120);
    }

    // Points the control's parameter list at the processor's.
    void setProcessor (InternalPlugin* processorToUse) noexcept { processor = processorToUse; }
    InternalPlugin* getProcessor() const noexcept { return processor; }

private:
    InternalPlugin* processor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationControl)
};
