/*
 * Tints a component according to where it is on screen: the further its centre is from the centre
 * of the display area, the more its hues turn. updateShiftedColours() works out the turn, takes
 * each listed colour from the parent or a look-and-feel, runs it through shiftColour() and stores
 * the result on the component. The component's own earlier result is never the input, so repeated
 * calls do not add up. setShiftAmounts() only stores its values; they show after the next update.
 */
#include "ColorShiftingComponent.h"

#include "platform/DisplayGuard.h"

void ColorShiftingComponent::setShiftAmounts (float newBaseHueOffset, float newSaturationScale) noexcept
{
    baseHueOffset = newBaseHueOffset;
    saturationScale = newSaturationScale;
}

juce::Colour ColorShiftingComponent::shiftColour (juce::Colour colour, float extraHue, float amount) const
{
    // Each step builds an 8-bit colour and the next reads its HSB back.
    const auto alpha = colour.getAlpha();
    // A hue outside 0..1 wraps round the wheel, so negative turns work: 0.05 turned by -0.1
    // becomes 0.95.
    const juce::Colour turned (colour.getHue() + (extraHue + hueShift) * amount,
                               colour.getSaturation(),
                               colour.getBrightness(),
                               alpha);
    // The amount scales the saturation as well as the turn, so 0.5 also halves the saturation and
    // 0 gives grey. The cap matters for scales above 1: 1.05 times 0.98 would be 1.029.
    const juce::Colour saturated (turned.getHue(),
                                  juce::jmin (amount * saturationScale * turned.getSaturation(), 1.0f),
                                  turned.getBrightness(),
                                  alpha);
    return saturated.withMultipliedBrightness (brightnessScale);
}

const juce::Array<int>& ColorShiftingComponent::getShiftedColourIds()
{
    // Only ids in this list are shifted; others are looked up in the usual way.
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
    const juce::Point<int> centre (screen.x + getWidth() / 2, screen.y + getHeight() / 2);
    const auto monitor = DisplayGuard::userAreaFor (*this);
    const juce::Point<int> monitorCentre (monitor.getX() + monitor.getWidth() / 2, monitor.getY() + monitor.getHeight() / 2);
    const auto distance = (double) centre.toFloat().getDistanceFrom (monitorCentre.toFloat());
    // On an area 1920 wide, a centre 640 pixels away gives 640 * 0.15 / 1920 = 0.05 of a turn,
    // plus the base offset. The lower bound of 1 prevents a division by zero for an empty area.
    hueShift = (float) (distance * 0.15 / (double) juce::jmax (1, monitor.getWidth()) + (double) baseHueOffset);

    // The parent's own setting, else its look-and-feel's, never its ancestors': each level shifts
    // once. Without a parent the component's own look-and-feel stands in.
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
            continue; // an id the look-and-feel does not know has nothing to shift

        // Stored as an explicit colour, which is what isColourSpecified() finds when a child of
        // this component runs its own update.
        setColour (id, shiftColour (source, 0.0f, 1.0f));
    }
}
