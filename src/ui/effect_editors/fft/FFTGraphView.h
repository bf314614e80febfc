#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FFTProcessor;

// The spectrum display of an analyser: its mel-band curve is drawn into an off-screen image about twenty
// times a second while older curves drift up and to the right and fade, leaving a trail. Clicks pass
// through to the component below.
class FFTGraphView : public juce::Component, public juce::Timer
{
public:
    // The analyser must outlive the view.
    explicit FFTGraphView (FFTProcessor* analyserToShow);
    ~FFTGraphView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    // Fades the curve in while audio reaches the analyser (it processed within the last 100 ms), out
    // otherwise; the timer calls it every 50 ms while the view is showing.
    void timerCallback() override;

    FFTProcessor* const processor;

    juce::Image trailImage { juce::Image::ARGB, 500, 300, true };
    juce::Path curve;
    juce::ColourGradient curveFill;
    float fadeLevel = 0.0f, fadeMax = 100.0f;
    bool isActive = false;
    // Alpha factor applied to the whole trail on every paint; 0 leaves only the newest curve.
    float trailDecay = 0.85f;
    // Bands in the curve last built.
    int numBandsDrawn = 0;

private:
    void buildCurve();
    void updateTimer();

    std::unique_ptr<juce::Graphics> imageGraphics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTGraphView)
};
