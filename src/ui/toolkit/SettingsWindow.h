#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A titled window holding one component. Every open one is listed process-wide, so the main processor
// can close them all when it goes. This form keeps the window as a plain component until the screen
// layer that shows it inside its overlay arrives.
class SettingsWindow : public juce::Component
{
public:
    SettingsWindow (const juce::String& title, std::unique_ptr<juce::Component> content);
    ~SettingsWindow() override;

    // Opens a window that the process-wide list owns until closeAll.
    static SettingsWindow& open (const juce::String& title, std::unique_ptr<juce::Component> content);
    static juce::Array<SettingsWindow*> getOpenWindows();
    static void closeAll();

    juce::String getWindowTitle() const { return title; }
    juce::Component* getContent() const noexcept { return content.get(); }

    void resized() override;

private:
    juce::String title;
    std::unique_ptr<juce::Component> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
