#pragma once

#include "fxchain/EffectRowRegistry.h"
#include "fxchain/PluginReferencer.h"
#include "ui/chain/DynamicControl.h"
#include "ui/toolkit/AudioLevelIndicator.h"
#include "ui/toolkit/AutomationControl.h"
#include "ui/toolkit/PresetsComboBox.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class ScreenContext;

// A resizable panel bound to one effect slot; it follows the slot's change messages for its whole life.
// An instrument in the slot paints the panel as a gradient box.
class PluginRow : public DynamicControl, public juce::ChangeListener
{
public:
    PluginRow (const juce::String& name, PluginReferencer* slot);
    ~PluginRow() override;

    // The host that owns the slot's node; null without a node.
    EffectsHost* getHost() override;
    PluginReferencer* getSlot() const noexcept { return slot.get(); }

    virtual void refresh() {}

    void paint (juce::Graphics& g) override;
    void resized() override { DynamicControl::resized(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }
    juce::String getTooltip() override { return "Plugin Row"; }

protected:
    juce::String name;
    PluginReferencer::Ptr slot;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginRow)
};

// The row of one effect slot: empty, it shows a large load button that opens the effect menu; with a
// built-in effect it embeds the effect's editor (and joins the effect-row registry while it does) with
// an automation editor that opens beside it; with an external plug-in it shows a grid of sliders on the
// plug-in's parameters. Presets, the plug-in window, enable, mix and a meter sit around the body.
// Message thread; reads the slot node's processor without the node's lock.
class EffectRowUI : public PluginRow, public RegisteredEffectRow, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    explicit EffectRowUI (PluginReferencer* slot);
    ~EffectRowUI() override;

    static constexpr int automationWidth = 250;

    // Empties the slot (when it holds an effect) and shows the row empty.
    void unloadEffect();

    void refresh() override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override { DynamicControl::mouseDown (e); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    using PluginRow::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    juce::String getTooltip() override;

    // The effect-row registry's view of the row.
    juce::ReferenceCountedObjectPtr<PluginReferencer> getRegisteredSlot() override { return slot; }
    void switchLoadToggleOff() override { loadButton.setToggleState (false, juce::dontSendNotification); }
    void dropEmbeddedEditor() override;
    void refreshRow() override;

    juce::Component* getEditor() const noexcept { return editor.get(); }
    // Where the embedded editor is shown: an editor larger than its room scrolls in it.
    juce::Viewport& getEditorView() noexcept { return editorView; }
    AutomationControl& getAutomation() noexcept { return automation; }
    AudioLevelIndicator& getMeter() noexcept { return *meter; }
    PresetsComboBox& getPresets() noexcept { return presets; }
    QM_Slider& getMixSlider() noexcept { return mixSlider; }
    juce::DrawableButton& getLoadButton() noexcept { return loadButton; }
    juce::DrawableButton& getViewButton() noexcept { return viewButton; }
    juce::DrawableButton& getAutomationButton() noexcept { return automationButton; }
    juce::DrawableButton& getSaveButton() noexcept { return saveButton; }
    juce::DrawableButton& getBrowseButton() noexcept { return browseButton; }
    const juce::OwnedArray<QM_Slider>& getParamSliders() const noexcept { return paramSliders; }

protected:
    // Whether the row holds the keyboard focus itself; the Delete key acts only then.
    virtual bool holdsKeyboardFocus() { return hasKeyboardFocus (false); }

private:
    bool isLoaded() const;
    InternalPlugin* getNativeEffect() const;
    void removeEditor();
    // Lays the external plug-in's slider grid; false when it has no parameters and the layout stops.
    bool layoutParamSliders (juce::AudioProcessor& plugin);
    void openPresetWindow (bool save);

    std::unique_ptr<juce::Component> editor;
    juce::Viewport editorView { "editor view" };
    // The editor's size when it was made: it is never squeezed below it, its room scrolls instead.
    juce::Rectangle<int> editorNaturalSize;
    AutomationControl automation;
    std::unique_ptr<AudioLevelIndicator> meter;
    PresetsComboBox presets;
    QM_Slider mixSlider;
    juce::DrawableButton loadButton { "load", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton viewButton { "view", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton automationButton { "automation", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton saveButton { "save", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton browseButton { "browse presets", juce::DrawableButton::ImageOnButtonBackground };
    juce::OwnedArray<QM_Slider> paramSliders;
    std::shared_ptr<ScreenContext> screen;
    PluginReferencer* slotRef = nullptr;
    // Set while the slot's processor is being released: its editor must not be embedded again before
    // the slot announces what it holds next.
    bool processorLeaving = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectRowUI)
};
