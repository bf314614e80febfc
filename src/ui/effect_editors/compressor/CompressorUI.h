#pragma once

#include "ui/effect_editors/compressor/DynamicsCurveGraph.h"
#include "ui/effect_editors/compressor/HistoryGraph.h"
#include "ui/effect_editors/filters/BrickWallChart.h"
#include "ui/toolkit/AudioLevelIndicator.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/QM_Slider.h"

#include <atomic>
#include <memory>

class CompressorProcessor;

// The compressor's editor, 600 x 500: the level history behind the main knobs, the transfer curve, the
// detector filter's chart, input and output meters with their gain sliders, three level readouts, the
// shaper light, and the buttons for mode, stereo and mid/side routing, options and shaper stages. Mode,
// routing, stereo mode and audition are plain fields of the compressor that the buttons write; a
// compressor or switch change brings every button in line again. Below 300 in either direction it
// lays out only the meters, four knobs and the history. Message thread.
class CompressorUI : public ColorShiftingComponent, public juce::ChangeListener
{
public:
    // A light whose brightness follows the level drop across the shaper stages.
    class ShaperLED : public juce::Component, private juce::Timer
    {
    public:
        explicit ShaperLED (const std::atomic<float>* activity);
        ~ShaperLED() override { stopTimer(); }

        void paint (juce::Graphics&) override;

    private:
        void timerCallback() override { repaint(); }

        const std::atomic<float>* const source;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShaperLED)
    };

    // A readout of a linear level pair in dB, its caption being its component name.
    class RMSLabel : public juce::Component, private juce::Timer
    {
    public:
        RMSLabel (const juce::String& caption, const std::atomic<float>* first, const std::atomic<float>* second);
        ~RMSLabel() override { stopTimer(); }

        // A level as the readout shows it: dB with one decimal, -100.0 at or below 1e-5.
        static juce::String format (float level);
        juce::String getFirstText() const;
        juce::String getSecondText() const;

        void paint (juce::Graphics&) override;

    private:
        void timerCallback() override { repaint(); }

        const std::atomic<float>* const values[2];

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RMSLabel)
    };

    explicit CompressorUI (CompressorProcessor* compressorToEdit);
    ~CompressorUI() override;

    // Brings every button, slider state and text in line with the compressor.
    void updateButtons();

    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateButtons(); }
    void paint (juce::Graphics&) override;
    void resized() override;

    // The slider of a parameter index, or null.
    QM_Slider* getSlider (int index) const { return sliders[index]; }

    CompressorProcessor* const compressor;

    HistoryGraph history;
    AudioLevelIndicator inputMeter, outputMeter;
    QM_Button autoReleaseButton, feedbackButton, peakButton, filterButton, makeupButton;
    juce::TextButton softButton { "Soft" }, tradButton { "Trad" }, tapeButton { "Tape" };
    juce::TextButton compressButton { "Compress" }, expandButton { "Expand" }, upButton { "Up" }, downButton { "Down" };
    juce::TextButton midMButton { "M" }, midSButton { "S" }, sideMButton { "M" }, sideSButton { "S" };
    juce::TextButton stereoButton;
    ShaperLED shaperLED;
    RMSLabel inLabel, outLabel, grLabel;
    juce::TextButton auditionButton { "audition" };
    QM_Slider thinRatio, thinThreshold;
    juce::ComboBox detectorInput;
    std::unique_ptr<BrickWallChart> filterChart;
    juce::OwnedArray<QM_Slider> sliders;
    std::unique_ptr<DynamicsCurveGraph> curveGraph;

private:
    MidiParam* param (int index) const;
    void setMode (int mode);
    void setShaperStage (int index, bool on);
    void layOutFull();
    void layOutCompact();
    void place (int sliderIndex, juce::Rectangle<int> bounds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorUI)
};
