#pragma once

#include "framework/EngineContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A row of the preset chooser's menu: the preset's name (and version, with the debug flag) on a
// background tinted green when the user may use the preset (free or owned).
class PresetMenuItem : public juce::PopupMenu::CustomComponent, private juce::ValueTree::Listener
{
public:
    explicit PresetMenuItem (juce::ValueTree presetTree, std::shared_ptr<EngineContext> context = EngineContext::getShared());
    ~PresetMenuItem() override;

    // The row's colour: a grey tinted by its place on the screen, 25 % toward green when usable.
    juce::Colour getBaseColour() const;
    // The name, and " : " with the version while the debug flag is set.
    juce::String getText() const;

    void paint (juce::Graphics&) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

private:
    juce::ValueTree preset;
    std::shared_ptr<EngineContext> context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenuItem)
};
