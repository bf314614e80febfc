#pragma once

#include "ui/effect_editors/multibandcomp/BandedAudioLevelIndicators.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/QM_Slider.h"

#include <memory>

class MBandCompressorProcessor;

// The multiband compressor's editor (400 x 200, sized by its processor): knobs for "Mid Mix", "Hi Mix"
// and "Lo Ratio" and the band meter on which a drag sets a band's threshold. Message thread.
class MBandCompressorUI : public ColorShiftingComponent
{
public:
    explicit MBandCompressorUI (MBandCompressorProcessor* processorToEdit);
    ~MBandCompressorUI() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    MBandCompressorProcessor* const processor;
    std::unique_ptr<BandedAudioLevelIndicators> meter;
    std::unique_ptr<QM_Slider> midMixKnob, hiMixKnob, loRatioKnob;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MBandCompressorUI)
};
