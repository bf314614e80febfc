#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_IconComboBox.h"

#include <memory>
#include <vector>

class AutoFilterProcessor;
class MidiParam;

namespace Dsp
{
class Filter;
}

// The response chart of an auto filter: the magnitude of its current design over the live spectrum of
// its analyser, a handle that drags the cutoff (across) and "Res" (up) in one gesture, and a filter-type
// chooser that fades in while the mouse is over the chart. Showing the processor never changes its type:
// only a user's pick does. The processor must outlive the chart. Message thread only.
class BrickWallChart : public ColorShiftingComponent, public juce::Timer, public juce::ChangeListener
{
public:
    explicit BrickWallChart (AutoFilterProcessor* processorToShow);
    ~BrickWallChart() override;

    // Shows the chooser from now on (presses hide it, releases bring it back) with the current type.
    void showTypeSelector();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // The chooser's index of a filter type (1 low pass ... 8 band shelf), -1 for a type it has no icon
    // for (3, 9 and any other); and the type an index stands for, 0 for none.
    static int indexForType (int filterType) noexcept;
    static int typeForIndex (int index) noexcept;

    // The curve before it is fitted to the chart: (p, |H|) for each of max (0, width - 6) columns, p on
    // the cutoff range's own scale, evaluated at f / sampleRate; then the two range points (1, 0.5) and
    // (1, 1.5). A response that is not a number, or no sample rate, leaves only the range points.
    static std::vector<juce::Point<float>> computeResponsePoints (const Dsp::Filter* design,
                                                                  const juce::NormalisableRange<float>& range,
                                                                  double sampleRate,
                                                                  int width);
    // Stretches curve bounds over a w x h chart less 4 pixels on each side, larger values upwards.
    static juce::AffineTransform getCurveTransform (juce::Rectangle<float> bounds, float w, float h) noexcept;

    AutoFilterProcessor* const processor;
    MidiParam* xParam = nullptr;
    MidiParam* yParam = nullptr;

    juce::Component* getAnalyserView() const noexcept { return analyserView.get(); }
    QM_IconComboBox& getTypeSelector() noexcept { return *typeSelector; }
    bool isTypeSelectorShown() const noexcept { return typeSelectorShown; }
    const juce::Path& getResponsePath() const noexcept { return responsePath; }
    juce::ComponentAnimator& getAnimator() noexcept { return *animator; }

    // Rebuilds the curve in pixels for the current size, as a paint does.
    void rebuildResponsePath();

protected:
    // A user's pick of a type reaches the processor here.
    virtual void applyFilterType (int filterType);

private:
    void showProcessorType();
    void fadeSelectorIn (int milliseconds);
    void fadeSelectorOut (int milliseconds);

    juce::Path responsePath;
    std::unique_ptr<juce::Component> analyserView;
    bool typeSelectorShown = false;
    std::unique_ptr<QM_IconComboBox> typeSelector;
    std::unique_ptr<juce::ComponentAnimator> animator;
    // the index the chart put in the chooser itself, whose echo is no user's pick
    int shownIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrickWallChart)
};
