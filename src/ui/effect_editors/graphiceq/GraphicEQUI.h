#pragma once

#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class FFTGraphView;
class GraphicEQProcessor;

// The graphic equaliser's editor, 450 x 150: one thin bar per band across the whole editor over the
// live spectrum (without a trail). The user draws the curve: a press or drag anywhere over the editor,
// its bars or its spectrum sets the band under the pointer to the pointer's height. Picante's editor
// embeds it.
class GraphicEQUI : public ColorShiftingComponent
{
public:
    // A band bar: it grows from the bottom with its value, brightens and shifts its hue with it, and
    // leaves presses and drags to the editor.
    class EQSlider : public QM_Slider
    {
    public:
        using QM_Slider::QM_Slider;

        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent&) override {}
        void mouseDrag (const juce::MouseEvent&) override {}
    };

    // The layout and press arithmetic of an editor w x h with n sliders (the first two are not bands).
    // With fewer than three sliders there is no band: nothing is laid out and nothing is pressed.
    struct Layout
    {
        int w = 0, h = 0, n = 0;

        int numBands() const noexcept { return juce::jmax (0, n - 2); }
        juce::Rectangle<int> analyserBounds() const noexcept { return { 4, 4, w - 8, h - 8 }; }
        // Band k's bar (slider k + 2); empty when there is no such band.
        juce::Rectangle<int> bandBounds (int band) const noexcept;
        // The band under x, clamped to the bands; -1 when there are none.
        int bandAt (float x) const noexcept;
        // The value a press at y gives, 1 at the top and 0 at the bottom.
        float valueAt (float y) const noexcept;
    };

    explicit GraphicEQUI (GraphicEQProcessor* processorToEdit);
    ~GraphicEQUI() override;

    Layout getLayout() const noexcept { return { getWidth(), getHeight(), sliders.size() }; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    GraphicEQProcessor* const processor;
    juce::OwnedArray<EQSlider> sliders;
    std::unique_ptr<FFTGraphView> analyser;

private:
    void setBandFromMouse (const juce::MouseEvent& e);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicEQUI)
};
