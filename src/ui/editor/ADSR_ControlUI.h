#pragma once

#include "effects/motion/envelope/ADSR_Generator.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The envelope panel. This form only keeps the envelope it is bound to; the drawn panel replaces it.
class ADSR_ControlUI : public juce::Component
{
public:
    explicit ADSR_ControlUI (ADSR_Generator& envelopeToShow) : envelope (envelopeToShow)
    {
        setName ("ADSR");
        setSize (200, 120);
    }

    ADSR_Generator& getEnvelope() const noexcept { return envelope; }

private:
    ADSR_Generator& envelope;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ADSR_ControlUI)
};
