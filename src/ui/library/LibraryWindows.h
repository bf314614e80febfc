#pragma once

#include "framework/StoreLink.h"
#include "ui/library/PresetBrowserLayout.h"
#include "ui/library/ScanForAudioWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class InternalPlugin;
class LibraryManager;

// The panel that saves and shares a processor's preset. This form only names its processor; the panel
// arrives with the library's preset screens.
class PresetSavePanel : public juce::Component
{
public:
    explicit PresetSavePanel (juce::AudioProcessor& processorToUse) : processor (processorToUse)
    {
        setName ("Save Preset");
        setSize (400, 300);
    }

    juce::AudioProcessor& processor;
};

// Opens one of the library's windows for a processor: "Scan for Audio" over the library, or the
// processor's preset browser or preset save panel in a settings window it owns. The application installs
// it as the library's window opener.
void openLibraryWindow (StoreLink::LibraryWindow which, InternalPlugin& owner, LibraryManager* library);
