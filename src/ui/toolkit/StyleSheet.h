#pragma once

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
        baseColourId = 10000,  // derived from the seed; backgrounds, the colour pads start from
        blendColourId = 10001, // the colour pads blend toward
        outlineColourId = 10002,
        accentColourId = 10005, // a shade of the seed; window title text
        textColourId = 10006,   // every text colour
        panelColourId = 10020,
        seedTintColourId = 10021,
        seedColourId = 10022, // the seed itself
        listBackgroundColourId = 10034,
        muteColourId = 10028,
        soloColourId = 10029
    };

    // Icon indices by role (the whole set has numIcons entries).
    enum IconIndex
    {
        powerOffIcon = 0,
        powerOnIcon = 1,
        liveIcon = 2,
        recordIcon = 3,
        recordingIcon = 4,
        stackIcon = 7,
        playIcon = 8,
        playingIcon = 10,
        playInactiveIcon = 11,
        stopIcon = 13,
        nextIcon = 33,
        previousIcon = 35,
        muteIcon = 52,
        addIcon = 54,
        clearIcon = 21,
        loopIcon = 22,
        loopReadyIcon = 24,
        numIcons = 83
    };

    StyleSheet();
    ~StyleSheet() override;

    // Derives the whole palette from the seed and rebuilds the icons.
    void setSeedColour (juce::Colour seed, float saturation, float contrast);

    float getContrast() const noexcept { return contrast; }
    float getSaturation() const noexcept { return saturation; }

    // A copy of the outline of an icon; an empty path for an index outside the set.
    juce::Path getIconPath (int index) const;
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
