/*
 * Assembles the multiband compressor's editor from three knobs and the band meter, and draws the
 * captions at its right. The children are made in the constructor whether or not there is a
 * processor, so resized() uses them without null tests. The size is left to the owner.
 */
#include "ui/effect_editors/multibandcomp/MBandCompressorUI.h"

#include "effects/tone/multibandcomp/MBandCompressorProcessor.h"
#include "ui/toolkit/StyleSheet.h"

MBandCompressorUI::MBandCompressorUI (MBandCompressorProcessor* processorToEdit) : processor (processorToEdit)
{
    meter = std::make_unique<BandedAudioLevelIndicators> (processor);
    addAndMakeVisible (*meter);

    auto knobFor = [this] (int index) {
        // a missing parameter gives a knob on a placeholder
        return std::make_unique<QM_Slider> (processor != nullptr ? processor->getParam (index) : nullptr);
    };

    midMixKnob = knobFor (MBandCompressorProcessor::midMixIndex);
    hiMixKnob = knobFor (MBandCompressorProcessor::hiMixIndex);
    // The ratio is addressed as an offset from the low band's threshold parameter.
    loRatioKnob = knobFor (MBandCompressorProcessor::loThresholdIndex + MBandCompressorProcessor::ratioEntry);

    for (auto* knob : { midMixKnob.get(), hiMixKnob.get(), loRatioKnob.get() })
        addAndMakeVisible (knob);
}

MBandCompressorUI::~MBandCompressorUI()
{
    midMixKnob.reset();
    hiMixKnob.reset();
    loRatioKnob.reset();
    meter.reset();
}

void MBandCompressorUI::resized()
{
    midMixKnob->setBounds (10, 20, 35, 35);
    hiMixKnob->setBounds (10, 60, 35, 35);
    loRatioKnob->setBounds (10, 100, 35, 35);
    // Leaves 50 pixels on the left for the knobs and 90 on the right. The height of 120 gives the
    // meter three rows of 40, in step with its fixed bar positions.
    meter->setBounds (50, 20, getWidth() - 140, 120);
}

void MBandCompressorUI::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = getWidth();
    g.fillAll (findColour (StyleSheet::baseColourId));
    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.drawText ("slope", w - 100, 10, 70, 17, juce::Justification::centred, false);
    g.drawText ("thres", w - 70, 10, 70, 17, juce::Justification::centred, false);
}
