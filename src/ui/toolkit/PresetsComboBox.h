#pragma once

#include "framework/EngineContext.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class InternalPlugin;
class PluginReferencer;

// Shows the current preset of a processor ("*name*" while it has unsaved changes) and, on a click, a
// menu of its presets by pack that loads the chosen one; for a hosted plug-in its programs. Bound to a
// processor, or to an effect slot so that it follows whatever the slot holds. Menu ids are positions in
// the processor's preset list (or program numbers) plus 1. Message thread.
class PresetsComboBox : public ColorShiftingComponent, public juce::AudioProcessorListener, public juce::ChangeListener
{
public:
    explicit PresetsComboBox (PluginReferencer* slot, std::shared_ptr<EngineContext> context = EngineContext::getShared());
    explicit PresetsComboBox (juce::AudioProcessor* processor, std::shared_ptr<EngineContext> context = EngineContext::getShared());
    ~PresetsComboBox() override;

    // Rebuilds the menu and the text from the processor shown; disables the chooser when there is none.
    void rebuildMenu();
    const juce::PopupMenu& getMenu() const noexcept { return menu; }
    const juce::String& getDisplayText() const noexcept { return displayText; }
    // What choosing menu item r does (0: nothing).
    void handleMenuResult (int result);

    // The first scan of a processor's preset files, made for the first menu built for it.
    std::function<void (InternalPlugin&)> scanPresetFiles;

    static constexpr int packIcon = 41;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override { rebuildMenu(); }

private:
    // What a rebuild found in the slot or the bound processor.
    struct Shown;
    bool findShown (Shown& shown);
    void buildPresetMenu (InternalPlugin& plugin);
    juce::AudioProcessor* getShownProcessor();

    juce::PopupMenu menu;
    juce::AudioProcessor* processor = nullptr;
    juce::WeakReference<PluginReferencer> slot;
    juce::String displayText;
    std::shared_ptr<EngineContext> context;
    bool shownSomething = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsComboBox)
};
