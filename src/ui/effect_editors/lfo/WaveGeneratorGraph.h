#pragma once

#include "dsp/WaveOscillator.h"
#include "framework/EngineContext.h"
#include "framework/MidiParam.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/WaveformComboBox.h"

#include <memory>
#include <vector>

// The small scope of a running oscillator: its decimated wave from the display FIFO scrolling from the
// right, a wave chooser that fades in over the graph while the mouse is on it, and, when bound to a
// generator's "Freq" and "Amp", dragging that sets frequency (across) and amplitude (up). Each paint
// draws only the columns that new values add to a history image and blits that image. The oscillator
// must outlive the graph. Message thread.
class WaveGeneratorGraph : public ColorShiftingComponent, private juce::Timer, private juce::ChangeListener
{
public:
    explicit WaveGeneratorGraph (WaveOscillator* source);
    ~WaveGeneratorGraph() override;

    // Shows the source's wave in the chooser.
    void showSourceWave();
    // Shows the chooser now, without waiting for the mouse; it fades with the mouse afterwards.
    void showWaveSelector();
    // Shows another oscillator (or none) and unbinds both parameters: the caller binds its own.
    void attachOscillator (WaveOscillator* newSource);
    WaveOscillator* getSource() const noexcept { return source; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    // Repaints while the graph is showing.
    void timerCallback() override;

    // Takes what the source's display FIFO holds into the display; returns how many values came.
    int drainSource();

    // The scrolled history, in the graph's size once laid out.
    const juce::Image& getCacheImage() const noexcept { return cacheImage; }
    const std::vector<float>& getDisplay() const noexcept { return display; }
    // The display entry the next value goes to.
    int getWriteIndex() const noexcept { return displayIndex; }
    // The row of the newest drawn value, where the next paint's line starts.
    float getLastY() const noexcept { return lastY; }
    WaveformComboBox& getSelector() noexcept { return *selector; }
    int getTimerIntervalMs() const noexcept { return getTimerInterval(); }
    bool isTimerRunningNow() const noexcept { return isTimerRunning(); }

    // Fewer waiting values than this are left for a later paint.
    static constexpr int minimumNewValues = 11;
    static constexpr int displaySize = 512;

    WaveOscillator* source = nullptr;
    // Set across (x) and up (y) by a press or a drag; both or neither.
    MidiParam* freqParam = nullptr;
    MidiParam* ampParam = nullptr;
    // Off: the chooser stays as it is whatever the mouse does.
    bool fadeSelector = true;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* box) override;
    void setFromMouse (const juce::MouseEvent& e, bool clamp);
    void fadeSelectorIn (int milliseconds);
    void fadeSelectorOut (int milliseconds);
    void drawNewValues();
    juce::Colour getBackground() const;

    juce::Image cacheImage;
    std::unique_ptr<WaveformComboBox> selector;
    std::unique_ptr<juce::ComponentAnimator> animator;
    std::shared_ptr<EngineContext> sharedData;
    std::vector<float> display;
    int displayIndex = 0;
    float lastY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveGeneratorGraph)
};
