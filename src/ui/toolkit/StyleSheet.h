#pragma once

#include "framework/ThemeIds.h"

class ParameterValueObject;

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>

// The program's look-and-feel: a palette derived from one seed colour, and the program's icons.
// There is normally one per process, made the default look-and-feel by the shared data object.
class StyleSheet : public juce::LookAndFeel_V4, public juce::DeletedAtShutdown
{
public:
    // Palette colour ids, looked up with findColour.
    enum ColourIds
    {
        baseColourId = ThemeIds::baseColourId,   // derived from the seed; backgrounds, the colour pads start from
        blendColourId = ThemeIds::blendColourId, // the colour pads blend toward
        outlineColourId = ThemeIds::outlineColourId,
        accentColourId = ThemeIds::accentColourId, // a shade of the seed; window title text
        textColourId = ThemeIds::textColourId,     // every text colour
        panelColourId = ThemeIds::panelColourId,
        seedTintColourId = ThemeIds::seedTintColourId,
        seedColourId = ThemeIds::seedColourId, // the seed itself
        listBackgroundColourId = ThemeIds::listBackgroundColourId,
        muteColourId = ThemeIds::muteColourId,
        soloColourId = ThemeIds::soloColourId
    };

    // Icon indices by role (the whole set has numIcons entries).
    enum IconIndex
    {
        powerOffIcon = ThemeIds::powerOffIcon,
        powerOnIcon = ThemeIds::powerOnIcon,
        liveIcon = ThemeIds::liveIcon,
        recordIcon = ThemeIds::recordIcon,
        recordingIcon = ThemeIds::recordingIcon,
        stackIcon = ThemeIds::stackIcon,
        playIcon = ThemeIds::playIcon,
        playingIcon = ThemeIds::playingIcon,
        playInactiveIcon = ThemeIds::playInactiveIcon,
        stopIcon = ThemeIds::stopIcon,
        nextIcon = ThemeIds::nextIcon,
        previousIcon = ThemeIds::previousIcon,
        muteIcon = ThemeIds::muteIcon,
        addIcon = ThemeIds::addIcon,
        clearIcon = ThemeIds::clearIcon,
        loopIcon = ThemeIds::loopIcon,
        loopReadyIcon = ThemeIds::loopReadyIcon,
        numIcons = ThemeIds::numIcons
    };

    StyleSheet();
    ~StyleSheet() override;

    // Derives the whole palette from the seed and rebuilds the icons.
    void setSeedColour (juce::Colour seed, float saturation, float contrast);

    float getContrast() const noexcept { return contrast; }
    float getSaturation() const noexcept { return saturation; }

    // A copy of the outline of an icon; an empty path for an index outside the set.
    juce::Path getIconPath (int index) const;
    // The icon a parameter shows off (first) or on (second): its processor's own path, else the set's
    // icon of its id; empty when it has neither.
    juce::Path getParameterIcon (const ParameterValueObject& value, bool second) const;
    const juce::DrawablePath* getIcon (int index) const;

    // The default look-and-feel when it is a StyleSheet, else null.
    static StyleSheet* getCurrent();
    // The default StyleSheet, made the default first when the default is something else. Message thread.
    static StyleSheet& getOrCreate();

    // The default seed: sky-blue hue and saturation at brightness 0.1.
    static juce::Colour getDefaultSeed();

private:
    void rebuildIcons();

    float contrast = 0.0f;
    float saturation = 0.0f;
    std::array<juce::DrawablePath, numIcons> icons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSheet)
};
