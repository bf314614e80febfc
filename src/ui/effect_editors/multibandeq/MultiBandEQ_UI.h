#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class FFTGraphView;
class MultiBandEQProcessor;

// The four-band equaliser's editor ("Three Band EQ"), 450 x 150: the live spectrum with the equaliser's
// response curve in the top 60 % and the four band gains in a row below, all at fixed proportions of
// the editor, so it keeps its shape wherever it is embedded (the overdrive, the convolution reverb).
class MultiBandEQ_UI : public ColorShiftingComponent
{
public:
    explicit MultiBandEQ_UI (MultiBandEQProcessor* processorToEdit);
    ~MultiBandEQ_UI() override;

    // The response curve of r (n linear magnitudes) for an editor w x h: spread across the width less 10
    // pixels a side, a magnitude of 1 at y 10 and 0 at h / 2; the range widens when r goes beyond them.
    // Empty when there is nothing to spread.
    static juce::Path makeResponsePath (const float* r, int n, int w, int h);

    void paint (juce::Graphics& g) override;
    void resized() override;

    MultiBandEQProcessor* const processor;
    // made in the order "Hi", "Mid", "Mid Hi", "Low"
    QM_Slider hiSlider, midSlider, midHiSlider, lowSlider;
    std::unique_ptr<FFTGraphView> analyser;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiBandEQ_UI)
};
