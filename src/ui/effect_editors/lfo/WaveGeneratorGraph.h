#pragma once

#include "dsp/WaveOscillator.h"
#include "framework/EngineContext.h"
#include "framework/MidiParam.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/WaveformComboBox.h"

#include <memory>
#include <vector>

// The small scope of a running oscillator: its decimated wave from the display FIFO, a wave chooser that
// fades in over the graph while the mouse is on it, and, when bound to a generator's "Freq" and "Amp",
// dragging that sets frequency (across) and amplitude (up). The oscillator must outlive the graph.
class WaveGeneratorGraph : public ColorShiftingComponent, private juce::Timer, private juce::ChangeListener
{
public:
    explicit WaveGeneratorGraph (WaveOscillator* source);
    ~WaveGeneratorGraph() override;

    // Shows the source's wave in the chooser.
    void showSourceWave();
    void setSource (WaveOscillator* newSource);
    WaveOscillator* getSource() const noexcept { return source; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    // Takes what the source's display FIFO holds into the display; returns how many values came.
    int drainSource();

    const juce::Image& getCacheImage() const noexcept { return cacheImage; }
    const std::vector<float>& getDisplay() const noexcept { return display; }
    WaveformComboBox& getSelector() noexcept { return *selector; }
    int getTimerIntervalMs() const noexcept { return getTimerInterval(); }
    bool isTimerRunningNow() const noexcept { return isTimerRunning(); }

    WaveOscillator* source = nullptr;
    MidiParam* freqParam = nullptr;
    MidiParam* ampParam = nullptr;
    bool fadeSelector = true;

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* box) override;
    void setFromMouse (const juce::MouseEvent& e);
    void fadeSelectorTo (bool visible, int milliseconds);

    juce::Image cacheImage;
    std::unique_ptr<WaveformComboBox> selector;
    std::unique_ptr<juce::ComponentAnimator> animator;
    std::shared_ptr<EngineContext> sharedData;
    std::vector<float> display;
    int displayIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGeneratorGraph)
};
