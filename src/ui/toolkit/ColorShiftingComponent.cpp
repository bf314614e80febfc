#include "ColorShiftingComponent.h"

#include <cmath>

void ColorShiftingComponent::setShiftAmounts (float newBaseHueOffset, float newSaturationScale) noexcept
{
    baseHueOffset = newBaseHueOffset;
    saturationScale = newSaturationScale;
}

juce::Colour ColorShiftingComponent::shiftColour (juce::Colour colour, float extraHue, float amount) const
{
    const auto alpha = colour.getAlpha();
    auto wrap = [] (float hue) { return hue - std::floor (hue); };

    const auto first = juce::Colour::fromHSV (wrap (colour.getHue() + (extraHue + hueShift) * amount),
                                              colour.getSaturation(),
                                              colour.getBrightness(),
                                              1.0f)
                           .withAlpha (alpha);
    const auto second = juce::Colour::fromHSV (first.getHue(),
                                               juce::jmin (amount * saturationScale * first.getSaturation(), 1.0f),
                                               first.getBrightness(),
                                               1.0f)
                            .withAlpha (alpha);
    return second.withMultipliedBrightness (brightnessScale);
}

const juce::Array<int>& ColorShiftingComponent::getShiftedColourIds()
{
    static const juce::Array<int> ids { 10006,
                                        10001,
                                        10020,
                                        10000,
                                        10002,
                                        10005,
                                        10031,
                                        10032,
                                        juce::ComboBox::outlineColourId,
                                        juce::ComboBox::textColourId,
                                        juce::ListBox::backgroundColourId,
                                        juce::ListBox::outlineColourId,
                                        juce::ListBox::textColourId };
    return ids;
}

void ColorShiftingComponent::updateShiftedColours()
{
    const auto screen = getScreenPosition();
    const auto centre = juce::Point<int> (screen.x + getWidth() / 2, screen.y + getHeight() / 2);
    // Headless there is no display: the component then counts as sitting at the monitor's centre.
    juce::Rectangle<int> monitor;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
        monitor = display->userArea;

    if (monitor.getWidth() > 0)
    {
        const auto monitorCentre = juce::Point<int> (monitor.getX() + monitor.getWidth() / 2,
                                                     monitor.getY() + monitor.getHeight() / 2);
        const auto distance = (double) centre.toFloat().getDistanceFrom (monitorCentre.toFloat());
        hueShift = (float) (distance * 0.15 / (double) monitor.getWidth() + (double) baseHueOffset);
    }
    else
    {
        hueShift = baseHueOffset;
    }

    // Without a parent, the own look-and-feel stands in for the parent's colours.
    auto* parent = getParentComponent();
    auto& lookAndFeel = parent != nullptr ? parent->getLookAndFeel() : getLookAndFeel();

    for (const auto id : getShiftedColourIds())
    {
        juce::Colour source;
        if (parent != nullptr && parent->isColourSpecified (id))
            source = parent->findColour (id, false);
        else if (lookAndFeel.isColourSpecified (id))
            source = lookAndFeel.findColour (id);
        else
            continue;

        setColour (id, shiftColour (source, 0.0f, 1.0f));
    }
}
