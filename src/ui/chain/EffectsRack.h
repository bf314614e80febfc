#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "fxchain/EffectsReferencer.h"
#include "fxchain/PluginReferencer.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class EffectsHost;
class EngineContext;

// The name of a slot's effect with the arrows of a chooser; a press opens the effect menu for the slot.
class EffectSelector : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    explicit EffectSelector (PluginReferencer* slot);
    ~EffectSelector() override;

    void setSlot (PluginReferencer* newSlot);
    PluginReferencer* getSlot() const noexcept { return slot.get(); }
    // " - " without a slot, "<load>" without a node, else the effect's name or "Effect".
    juce::String getDisplayText() const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }

private:
    PluginReferencer::Ptr slot;
    std::shared_ptr<EngineContext> engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectSelector)
};

// A pad that drives two parameters: across sets the first, up the second, inside one change gesture.
class XY_EffectPad : public ColorShiftingComponent
{
public:
    XY_EffectPad (MidiParam* x, MidiParam* y);

    void setParams (MidiParam* x, MidiParam* y);
    MidiParam* getParamX() const noexcept { return paramX; }
    MidiParam* getParamY() const noexcept { return paramY; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    void setFromPosition (juce::Point<float> position);

    MidiParam* paramX = nullptr;
    MidiParam* paramY = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XY_EffectPad)
};

// One slot of the rack: the effect selector, enable, view and preset buttons, up to four macro sliders
// (as a column), or an XY pad on the first two macros when the panel is about square; a thin panel
// shows only the selector and one macro knob. A known plug-in dropped on it loads into its slot.
class EffectPanel : public ColorShiftingComponent, public juce::ChangeListener, public juce::Button::Listener, public juce::DragAndDropTarget
{
public:
    // Takes its own counted reference on the slot.
    explicit EffectPanel (PluginReferencer* slot);
    ~EffectPanel() override;

    // Points the panel and all its controls at another slot.
    void setSlot (PluginReferencer* newSlot);
    PluginReferencer* getSlot() const noexcept { return slot.get(); }

    // Rebinds every control to the slot shown and follows whether it holds an effect.
    void refresh();

    EffectSelector& getSelector() noexcept { return selector; }
    QM_Button& getEnableButton() noexcept { return enableButton; }
    juce::DrawableButton& getViewButton() noexcept { return viewButton; }
    juce::DrawableButton& getBrowseButton() noexcept { return browseButton; }
    XY_EffectPad& getPad() noexcept { return pad; }
    const juce::OwnedArray<QM_Slider>& getMacroSliders() const noexcept { return macroSliders; }
    bool isDragActive() const { return (bool) getProperties()["dragActive"]; }

    void mouseDown (const juce::MouseEvent&) override { repaint(); }
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override {}
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails& details) override;

private:
    enum class Layout
    {
        none,
        compact,
        column,
        xy
    };

    // Slider i, made (and bound) when missing.
    QM_Slider& macroSlider (int i);
    void bindMacroSlider (QM_Slider& slider, int i);
    bool isLoaded() const;
    void setDragActive (bool active);

    PluginReferencer::Ptr slot;
    EffectSelector selector;
    juce::OwnedArray<QM_Slider> macroSliders;
    QM_Button enableButton;
    juce::DrawableButton viewButton { "viewPlugin", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton browseButton { "browse presets", juce::DrawableButton::ImageOnButtonBackground };
    std::shared_ptr<EngineContext> engine;
    XY_EffectPad pad;
    Layout layout = Layout::none;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPanel)
};

// The "Effects Rack": the first four slots of a chain as panels side by side. It adds slots until the
// host has four and follows the host's changes (slots swapped or added). Message thread.
class EffectsRack : public ColorShiftingComponent, public juce::TooltipClient, public juce::ChangeListener
{
public:
    static constexpr int numPanels = 4;

    explicit EffectsRack (EffectsHost* host);
    ~EffectsRack() override;

    // Binds panel i to slot i of the host, adding slots while they are missing.
    void refresh();

    EffectsHost* getHost() const;
    const juce::OwnedArray<EffectPanel>& getPanels() const noexcept { return panels; }

    void resized() override;
    juce::String getTooltip() override { return "Effects Rack\nQuick control of an effects chain"; }
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    EffectsReferencer::Ptr referencer;
    juce::OwnedArray<EffectPanel> panels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsRack)
};
