#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A desktop window showing a hosted processor's editor. Every open window is listed in one
// process-wide list (message thread only); deleting a window takes it off the list.
class PluginWindow : public juce::DocumentWindow
{
public:
    explicit PluginWindow (const juce::String& title);
    ~PluginWindow() override;

    void closeButtonPressed() override;

    static int getNumOpenWindows();
    // Deletes every open window, the last opened first.
    static void deleteAllWindows();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
