#pragma once

// The ids by which the engine names the look it asks for: icons that parameters and tracks show, and
// the palette colours they are tinted from. The screens' style sheet resolves them when it paints.
namespace ThemeIds
{
enum Icon
{
    noIcon = -1,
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
    clearIcon = 21,
    loopIcon = 22,
    loopReadyIcon = 24,
    nextIcon = 33,
    previousIcon = 35,
    muteIcon = 52,
    addIcon = 54,
    numIcons = 83
};

// Look-and-feel colour ids of the palette.
enum Colour
{
    baseColourId = 10000,
    blendColourId = 10001,
    outlineColourId = 10002,
    accentColourId = 10005,
    textColourId = 10006,
    panelColourId = 10020,
    seedTintColourId = 10021,
    seedColourId = 10022,
    muteColourId = 10028,
    soloColourId = 10029,
    listBackgroundColourId = 10034
};
} // namespace ThemeIds
