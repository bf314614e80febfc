#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MySharedData;

// "Available Plugins": a window over the shared list of known plug-ins, where the user scans for VST3
// plug-ins. Every request opens a new window; the window owns itself and goes when its close button is
// pressed (or at shutdown, if still open). Each change to the list reaches "plugins.xml" through the
// shared data object.
class PluginListWindow : public juce::DocumentWindow, private juce::DeletedAtShutdown
{
public:
    // Opens a new window on the desktop; it deletes itself.
    static PluginListWindow* open();

    ~PluginListWindow() override;

    void closeButtonPressed() override;

    juce::PluginListComponent* getListComponent() const;

    // The file in which the scanner notes the plug-in it is testing, so that one that crashes the scan is
    // skipped next time.
    static juce::File getCrashGuardFile();

    // Every plug-in list window now open, oldest first.
    static juce::Array<PluginListWindow*> getOpenWindows();

private:
    PluginListWindow();

    std::shared_ptr<MySharedData> sharedData;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListWindow)
};

// Makes the shared data's "Manage Plugins" command open a plug-in list window, unless something else
// already answers it.
void installPluginListCommand (MySharedData& data);
