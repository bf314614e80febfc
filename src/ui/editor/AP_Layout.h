#pragma once

#include "framework/ParameterValueObject.h"
#include "ui/editor/MetronomeWidget.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class CPU_Monitor;
class InternalPlugin;
class NotificationScreen;
class PresetQuickLaunch;
class PresetsComboBox;
class QM_Button;

// The frame every processor's editor puts around the processor's own component: a 22-pixel top bar
// (power and "Live" for effects, the preset controls, the menu button, the metronome, the load meter
// and the debug button), an optional strip of quick-launch presets under it, and the component below
// with a 4-pixel margin. The frame sizes itself to the component, so the editor can scale it whole. It
// dims the component's area while the processor is switched off and lays a vignette over everything.
// Message thread.
class AP_Layout : public ColorShiftingComponent, public juce::Button::Listener, public juce::ComboBox::Listener, public juce::AudioProcessorListener, private ParameterValueObject::Listener
{
public:
    // Owns the content from now on.
    AP_Layout (std::unique_ptr<juce::Component> content, InternalPlugin& processor);
    ~AP_Layout() override;

    // Shows the preset chooser, its arrows, save, browse and the favourites star.
    void showTopBar();
    // Places a widget (not owned) in the top bar after the preset controls.
    void addTopBarComponent (juce::Component* component);
    // True once, after "Enabled" or "Live" changed on another thread: the editor's timer then repaints.
    bool takePendingRepaint() noexcept { return pendingRepaint.exchange (false); }

    juce::Component* getContent() const noexcept { return content.get(); }
    InternalPlugin& getProcessor() const noexcept { return processor; }
    // The account window for the frame's processor (the main menu's first item).
    void showAccountWindow();
    const juce::Array<juce::Component*>& getTopBarComponents() const noexcept { return topBarComponents; }
    MetronomeWidget& getMetronome() noexcept { return metronome; }
    CPU_Monitor& getCpuMonitor() const noexcept { return *cpuMonitor; }
    NotificationScreen& getNotificationScreen() const noexcept { return *notificationScreen; }
    PresetQuickLaunch& getQuickLaunch() const noexcept { return *quickLaunch; }
    PresetsComboBox& getPresetCombo() const noexcept { return *presetCombo; }
    QM_Button& getEnableButton() const noexcept { return *enableButton; }
    QM_Button& getLiveButton() const noexcept { return *liveButton; }
    juce::DrawableButton& getFavouritesButton() noexcept { return favouritesButton; }
    juce::TextButton& getNextPresetButton() noexcept { return nextPresetButton; }
    juce::TextButton& getPreviousPresetButton() noexcept { return previousPresetButton; }
    juce::DrawableButton& getMenuButton() noexcept { return menuButton; }
    juce::DrawableButton& getSaveButton() noexcept { return saveButton; }
    juce::DrawableButton& getBrowseButton() noexcept { return browseButton; }
    juce::TextButton& getDebugButton() noexcept { return debugButton; }

    static constexpr int topBarHeight = 22;
    static constexpr int margin = 4;
    static constexpr int stripHeight = 35;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    void parameterValueObjectChanged (ParameterValueObject*) override;
    bool isDebugShown() const;
    // The centre of the work area of the monitor the frame is on, minus the frame's centre on the screen.
    juce::Point<int> offsetToMonitorCentre() const;

    std::unique_ptr<juce::Component> content;
    std::unique_ptr<NotificationScreen> notificationScreen;
    MetronomeWidget metronome;
    std::unique_ptr<CPU_Monitor> cpuMonitor;
    std::unique_ptr<QM_Button> enableButton, liveButton;
    std::unique_ptr<PresetQuickLaunch> quickLaunch;
    juce::DrawableButton favouritesButton { "favorites", juce::DrawableButton::ImageFitted };
    juce::Array<juce::Component*> topBarComponents;
    InternalPlugin& processor;
    std::unique_ptr<PresetsComboBox> presetCombo;
    juce::TextButton nextPresetButton { ">" }, previousPresetButton { "<" };
    juce::DrawableButton menuButton { "menu", juce::DrawableButton::ImageFitted };
    juce::DrawableButton saveButton { "save program", juce::DrawableButton::ImageFitted };
    juce::DrawableButton browseButton { "browse presets", juce::DrawableButton::ImageFitted };
    juce::TextButton debugButton { "DEBUG" };
    float initialContentWidth = 0.0f, initialContentHeight = 0.0f;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    // "Enabled" and "Live", whose changes repaint the dimming.
    ParameterValueObject::Ptr enabledValue, liveValue;
    std::atomic<bool> pendingRepaint { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AP_Layout)
};
