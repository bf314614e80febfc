#pragma once

#include "ui/toolkit/Screen.h"
#include "ui/toolkit/SettingsWindow.h"

// Finding and clearing the pop-ups a test opened.
namespace rivetta::test
{
// The settings windows shown inside the Screens on the desktop, oldest first.
inline juce::Array<SettingsWindow*> settingsWindowsOnScreens()
{
    juce::Array<SettingsWindow*> windows;
    for (auto* screen : Screen::getOpenScreens())
        if (auto* window = dynamic_cast<SettingsWindow*> (screen->getContent()))
            windows.add (window);
    return windows;
}

// The settings window of that title inside a Screen, or null.
inline SettingsWindow* findSettingsWindow (const juce::String& title)
{
    for (auto* window : settingsWindowsOnScreens())
        if (window->getWindowTitle() == title)
            return window;
    return nullptr;
}

// Deletes every Screen on the desktop (with what it shows) and every torn-off settings window.
inline void deleteOpenScreens()
{
    for (auto* screen : Screen::getOpenScreens())
        delete screen;
    SettingsWindow::deleteAllDesktopWindows();
}
} // namespace rivetta::test
