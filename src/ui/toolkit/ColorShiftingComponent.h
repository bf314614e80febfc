#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Base component of the program's screens and controls. When a subclass paints it first calls
// updateShiftedColours, which takes a fixed set of colours from the parent, tints them by a hue
// offset that grows with the distance from the monitor's centre, and stores them as its own, so
// nested components come out in slightly different shades.
class ColorShiftingComponent : public juce::Component
{
public:
    ColorShiftingComponent() = default;

    void setShiftAmounts (float newBaseHueOffset, float newSaturationScale) noexcept;

    // One colour tinted by (extraHue + hueShift) x amount, saturation scaled, brightness lowered.
    juce::Colour shiftColour (juce::Colour colour, float extraHue, float amount) const;

    // Recomputes the hue offset from the distance to the centre of the component's monitor (its user
    // area through the display guard) and rewrites the shifted colours from the parent's, or from the
    // component's own look-and-feel when it has no parent. Subclasses call it first in paint.
    void updateShiftedColours();

    // The ids updateShiftedColours writes, in order.
    static const juce::Array<int>& getShiftedColourIds();

    float getHueShift() const noexcept { return hueShift; }
    float getBaseHueOffset() const noexcept { return baseHueOffset; }
    float getSaturationScale() const noexcept { return saturationScale; }

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void childrenChanged() override {}

protected:
    float hueShift = 0.01f;
    float saturationScale = 1.01f;
    float brightnessScale = 0.95f;
    float baseHueOffset = 0.02f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorShiftingComponent)
};
