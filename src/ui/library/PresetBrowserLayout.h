#pragma once

#include "ui/library/PropertiesBox.h"
#include "ui/library/SearchLayout.h"
#include "ui/toolkit/ColorShiftingComponent.h"

class InternalPlugin;

// The content of a processor's preset browser window ("<name> Presets", 450 x 700): its search page
// below a 30-pixel band, and a details pane and a "Load" button that the layout keeps hidden. Every
// 100 ms it hands the result last picked in the table to the pane. Message thread.
class PresetBrowserLayout : public ColorShiftingComponent, public juce::Button::Listener, public juce::DeletedAtShutdown, public juce::Timer
{
public:
    explicit PresetBrowserLayout (InternalPlugin* pluginToBrowse);
    ~PresetBrowserLayout() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void timerCallback() override;
    // "Load": the picked preset, or for audio clips the picked clip's file (fetched first when missing).
    void buttonClicked (juce::Button* button) override;

    juce::ValueTree presetTree { "preset" };
    InternalPlugin* const plugin;
    juce::TextButton loadButton { "Load" };
    SearchLayout searchLayout;
    PropertiesBox propertiesBox;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserLayout)
};
