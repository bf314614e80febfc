/*
 * Maps the requested kind to a window: the scan window joins its class's list of open windows,
 * while preset panels are handed over to a settings window together with their processor.
 */
#include "ui/library/LibraryWindows.h"

#include "framework/InternalPlugin.h"
#include "ui/toolkit/SettingsWindow.h"

void openLibraryWindow (StoreLink::LibraryWindow which, InternalPlugin& owner, LibraryManager* library)
{
    using Window = StoreLink::LibraryWindow;

    if (which == Window::scanForAudio)
        ScanForAudioWindow::getOpenWindows().add (new ScanForAudioWindow (library));
    else if (which == Window::presetSave)
        SettingsWindow::open ("Save Preset", std::make_unique<PresetSavePanel> (owner), &owner);
    else
        SettingsWindow::open (owner.getName() + " Presets", std::make_unique<PresetBrowserLayout> (&owner), &owner);
}
