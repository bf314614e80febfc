#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

class InternalPlugin;

// The strip of up to ten favourite presets under the frame's top bar, shown while the frame's star is
// on. A click on an empty slot ("+") stores the processor's current preset, a click on a filled one
// loads it, and its "x" (the right 25 pixels) empties it. The slots are the processor's favourites
// list: read when the strip is made, written back when it goes. Message thread.
class PresetQuickLaunch : public ColorShiftingComponent
{
public:
    class PresetButton : public ColorShiftingComponent, public juce::AudioProcessorListener
    {
    public:
        PresetButton (InternalPlugin& processor, int slot);
        ~PresetButton() override;

        const juce::String& getPresetName() const noexcept { return presetName; }
        void setPresetName (const juce::String& name) { presetName = name; }
        int getPresetIndex() const noexcept { return presetIndex; }

        // The width of the "x" that empties a filled slot, at its right end.
        static constexpr int clearWidth = 25;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    private:
        InternalPlugin& processor;
        juce::String presetName;
        int presetIndex;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButton)
    };

    explicit PresetQuickLaunch (InternalPlugin& processorToUse);
    ~PresetQuickLaunch() override;

    static constexpr int numSlots = 10;

    PresetButton& getButton (int slot) const { return *buttons[slot]; }
    // How many slots a strip of that width shows.
    static int slotsFor (int width);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    InternalPlugin& processor;
    juce::OwnedArray<PresetButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetQuickLaunch)
};
