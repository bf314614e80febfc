#pragma once

#include "framework/StoreLink.h"
#include "ui/library/PresetBrowserLayout.h"
#include "ui/library/PresetSavePanel.h"
#include "ui/library/ScanForAudioWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;
class LibraryManager;

// Opens one of the library's windows for a processor: "Scan for Audio" over the library, or the
// processor's preset browser or preset save panel in a settings window it owns. The application installs
// it as the library's window opener.
void openLibraryWindow (StoreLink::LibraryWindow which, InternalPlugin& owner, LibraryManager* library);
