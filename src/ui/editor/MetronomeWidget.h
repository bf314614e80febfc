#pragma once

#include "framework/EngineContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The beats of the current bar of the shared play head as a row of segments that fill up as the bar
// advances; blank while the tempo is 0. Redraws every 50 ms. Message thread.
class MetronomeDisplay : public juce::Component, private juce::Timer
{
public:
    explicit MetronomeDisplay (std::shared_ptr<EngineContext> context = EngineContext::getShared());
    ~MetronomeDisplay() override;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override { repaint(); }

    std::shared_ptr<EngineContext> context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeDisplay)
};

// The tempo widget of the main editor's top bar (130 x 18): the shared play head's tempo as an editable
// number, a "Tap" button that sets the tempo from two taps, and the beat display. Tempos are kept to
// 20..300. Message thread.
class MetronomeWidget : public juce::Component, public juce::Timer, public juce::Button::Listener, public juce::Label::Listener
{
public:
    explicit MetronomeWidget (std::shared_ptr<EngineContext> context = EngineContext::getShared());
    ~MetronomeWidget() override;

    static constexpr int width = 130, height = 18;
    static constexpr double minTempo = 20.0, maxTempo = 300.0;
    // A first tap waits this long for its second.
    static constexpr double tapTimeoutMs = 2000.0;

    juce::Label& getTempoLabel() noexcept { return tempoLabel; }
    juce::TextButton& getTapButton() noexcept { return tapButton; }
    MetronomeDisplay& getDisplay() noexcept { return display; }
    bool isTapPending() const noexcept { return tapStartMs != 0.0; }

    void buttonClicked (juce::Button*) override;
    void labelTextChanged (juce::Label*) override;
    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void setTempo (double bpm);
    void showTapIdle();

    juce::Label tempoLabel;
    juce::TextButton tapButton { "Tap" };
    MetronomeDisplay display;
    std::shared_ptr<EngineContext> context;
    double shownTempo = 120.0;
    double tapStartMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeWidget)
};
