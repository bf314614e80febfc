/*
 * Answers screen-area questions from JUCE's display list, read afresh on each call, and falls back
 * to one fixed area when the list has nothing to offer. Pointers from JUCE's look-ups are tested
 * before use, since they are null without a display.
 */
#include "platform/DisplayGuard.h"

namespace DisplayGuard
{
bool hasDisplay() { return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty(); }

juce::Rectangle<int> getDefaultArea() noexcept { return { 0, 0, 1920, 1080 }; }

juce::Rectangle<int> userAreaFor (const juce::Component& component)
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (component.getScreenBounds()))
        return display->userArea;

    return getDefaultArea();
}

juce::Rectangle<int> mainUserArea()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (const auto* display = displays.getPrimaryDisplay())
        return display->userArea;

    // Displays may exist with none marked as main; the first one listed then stands in.
    return displays.displays.isEmpty() ? getDefaultArea() : displays.displays.getReference (0).userArea;
}

juce::Array<juce::Rectangle<int>> allUserAreas()
{
    juce::Array<juce::Rectangle<int>> areas;
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    if (const auto* main = displays.getPrimaryDisplay())
        areas.add (main->userArea);

    // The main display was added above, so skipping it here keeps it from appearing twice.
    for (const auto& display : displays.displays)
        if (! display.isMain)
            areas.add (display.userArea);

    if (areas.isEmpty())
        areas.add (getDefaultArea());

    return areas;
}
} // namespace DisplayGuard
