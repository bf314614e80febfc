#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A desktop window showing a hosted processor's editor, at most one per processor. Every open window is
// listed in one process-wide list (message thread only); deleting a window takes it off the list.
// Processors must outlive their windows: whoever releases a processor closes its windows first.
class PluginWindow : public juce::DocumentWindow
{
public:
    // Shows the editor (owned) of the processor, always on top, brought to the front.
    PluginWindow (juce::Component* editor, juce::AudioProcessor* processor);
    // A listed window without content or processor, not placed on the desktop.
    explicit PluginWindow (const juce::String& title);
    ~PluginWindow() override;

    // The processor's open window brought to the front, else a new one with its own editor or, when it
    // has none, a generic editor of its parameters.
    static PluginWindow* getWindowFor (juce::AudioProcessor* processor);
    // Deletes every open window of the processor, the last opened first.
    static void closeWindowsFor (juce::AudioProcessor* processor);
    // Deletes every open window, the last opened first.
    static void closeAllWindows();
    static void deleteAllWindows() { closeAllWindows(); }

    static int getNumOpenWindows();
    static int getNumWindowsFor (const juce::AudioProcessor* processor);

    juce::AudioProcessor* getProcessor() const noexcept { return processor; }

    void closeButtonPressed() override;

private:
    juce::AudioProcessor* processor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
