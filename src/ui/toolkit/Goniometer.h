#pragma once

#include "dsp/ScopeFifo.h"
#include "framework/EngineContext.h"
#include "framework/MidiParam.h"
#include "ui/toolkit/ColorShiftingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The stereo scope of the modulation editors, and an X-Y pad. Every 50 ms it plots the newest left and
// right samples its effect pushed (left across, right up) into an off-screen picture, strokes the line
// through them, and feeds the picture back into itself slightly zoomed and turned while it fades, so the
// figure trails and swirls. On the first beat of a bar the zoom, turn and fade drift a little. A drag
// sets two parameters of the effect; a small ring shows where they stand.
class Goniometer : public ColorShiftingComponent, public juce::Timer
{
public:
    Goniometer (ScopeFifo* left, ScopeFifo* right, std::shared_ptr<EngineContext> context = EngineContext::getShared());
    ~Goniometer() override;

    // The parameters the pad drives (normalised): x across, y upwards.
    void setXYParameters (MidiParam* x, MidiParam* y);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    const juce::Image& getImage() const noexcept { return image; }
    float getZoom() const noexcept { return zoom; }
    float getRotation() const noexcept { return rotation; }
    float getFade() const noexcept { return fade; }
    float getLoudness() const noexcept { return loudness; }

private:
    void replaceImage (juce::Image newImage);
    void driftOnTheFirstBeat();
    juce::Path plotSamples (int numSamples);
    void strokeTrail (const juce::Path& path);
    void feedBack();

    std::shared_ptr<EngineContext> context;
    ScopeFifo* leftSource;
    ScopeFifo* rightSource;
    juce::Array<float> leftSamples, rightSamples;
    float loudness = 0.0f;
    juce::Image image, feedbackCopy;
    std::unique_ptr<juce::Graphics> imageContext;
    MidiParam* xParam = nullptr;
    MidiParam* yParam = nullptr;
    float zoom = 1.05f, rotation = 0.0f, fade = 0.75f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Goniometer)
};
