/*
 * Checks the multiband compressor's editor: the framed editor from the factory, its three knobs
 * and captions, and the meter, which both shows the bands' levels and sets their thresholds. A
 * drag on the meter picks a band by its row and takes the threshold from x, and the tests read the
 * result from the band's own compressor stage. The meter's geometry comes from static functions,
 * which are checked with plain numbers before the rendered picture is.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/tone/multibandcomp/MBandCompressorProcessor.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/multibandcomp/MBandCompressorUI.h"

#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;
using MB = MBandCompressorProcessor;
using R = juce::Rectangle<int>;

class MBandCompressorUITest : public DataRootTest
{
protected:
    // ui keeps ownership until the cast has worked; otherwise it deletes the component and the
    // caller gets null.
    std::unique_ptr<MBandCompressorUI> makeEditor()
    {
        std::unique_ptr<juce::Component> ui (multiband.createUI());
        auto* editor = dynamic_cast<MBandCompressorUI*> (ui.get());
        if (editor != nullptr)
            ui.release();
        return std::unique_ptr<MBandCompressorUI> (editor);
    }

    MBandCompressorProcessor multiband;
};

TEST_F (MBandCompressorUITest, TheProgramsEditorIsTheMultibandsAndItsLoRatioKnobMovesLoRatio)
{
    auto made = createInternalPlugin (MB::id);
    ASSERT_NE (made, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (made->createEditor());
    auto* frame = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (frame, nullptr);
    auto* ui = dynamic_cast<MBandCompressorUI*> (frame->getContent());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getWidth(), 400);
    EXPECT_EQ (ui->getHeight(), 200);

    auto* loRatio = made->getParam (MB::loThresholdIndex + MB::ratioEntry);
    // The index is a sum of two constants, so the name confirms that it lands on the right
    // parameter before the knob is dragged.
    ASSERT_EQ (loRatio->getName (100), "Lo Ratio");
    auto& knob = *ui->loRatioKnob;
    EXPECT_EQ (knob.getMidiParam(), loRatio);
    const auto before = loRatio->getNormalisedValue();
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    // Drags towards the farther end of the range, so the value can move whatever it starts from.
    const auto to = centre.translated (0.0f, before < 0.5f ? -120.0f : 120.0f);
    knob.mouseDown (mouseEvent (knob, centre));
    knob.mouseDrag (mouseEvent (knob, to, centre));
    knob.mouseUp (mouseEvent (knob, to, centre));
    EXPECT_NE (loRatio->getNormalisedValue(), before);
}

TEST_F (MBandCompressorUITest, KnobsMeterAndCaptionsAt400By200)
{
    auto ui = makeEditor();
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->midMixKnob->getBounds(), R (10, 20, 35, 35));
    EXPECT_EQ (ui->hiMixKnob->getBounds(), R (10, 60, 35, 35));
    EXPECT_EQ (ui->loRatioKnob->getBounds(), R (10, 100, 35, 35));
    EXPECT_EQ (ui->meter->getBounds(), R (50, 20, 260, 120));
    EXPECT_EQ (ui->midMixKnob->getMidiParam()->getName (100), "Mid Mix");
    EXPECT_EQ (ui->hiMixKnob->getMidiParam()->getName (100), "Hi Mix");

    // the captions, with the children out of the way
    ui->meter->setVisible (false);
    // The meter spans x 50 to 310 from y 20 down and would cover part of the first caption's area,
    // so it is hidden. The pixel at (200, 190) lies below the knobs and the meter and serves as
    // background.
    const auto image = render (*ui);
    EXPECT_TRUE (hasInk (image, R (300, 10, 30, 17), image.getPixelAt (200, 190)));
    EXPECT_TRUE (hasInk (image, R (345, 10, 40, 17), image.getPixelAt (200, 190)));
}

TEST_F (MBandCompressorUITest, ADragSetsTheThresholdOfTheBandInItsRow)
{
    auto ui = makeEditor();
    auto& meter = *ui->meter;
    auto* high = multiband.highBand.getParam (CompressorProcessor::thresholdIndex);
    auto* mid = multiband.midBand.getParam (CompressorProcessor::thresholdIndex);
    auto* low = multiband.lowBand.getParam (CompressorProcessor::thresholdIndex);

    // The threshold is x over the meter's width, so steps of 26 in 260 raise it by 0.1 from 0 to
    // 1. The loop leaves the high band at 1.0, which a later check relies on.
    for (float x = 0.0f; x <= 260.0f; x += 26.0f)
    {
        meter.mouseDrag (mouseEvent (meter, { x, 10.0f }, { 0.0f, 10.0f }));
        EXPECT_NEAR (high->getNormalisedValue(), x / 260.0f, 0.01f) << x;
    }
    // Rows are 120 / 3 = 40 pixels high, with high on top, then mid, then low. 65 / 260 = 0.25
    // and, further on, 195 / 260 = 0.75.
    meter.mouseDrag (mouseEvent (meter, { 65.0f, 60.0f }, { 0.0f, 60.0f }));
    EXPECT_NEAR (mid->getNormalisedValue(), 0.25f, 0.01f);
    meter.mouseDrag (mouseEvent (meter, { 195.0f, 110.0f }, { 0.0f, 110.0f }));
    EXPECT_NEAR (low->getNormalisedValue(), 0.75f, 0.01f);
    // the processor's band entries follow their stages
    EXPECT_NEAR (multiband.getBandParam (0, MB::thresholdEntry)->getNormalisedValue(), 0.75f, 0.01f);

    // below the meter, and on a meter too low to have rows, nothing changes
    const auto before = low->getNormalisedValue();
    // y 130 is past the height of 120. If it counted for the low band, x 10 would set it to 0.04.
    meter.mouseDrag (mouseEvent (meter, { 10.0f, 130.0f }, { 0.0f, 110.0f }));
    EXPECT_EQ (low->getNormalisedValue(), before);
    meter.setSize (260, 2);
    meter.mouseDrag (mouseEvent (meter, { 10.0f, 1.0f }, { 0.0f, 1.0f }));
    EXPECT_EQ (high->getNormalisedValue(), 1.0f);

    // Bands are numbered from the bottom up, against y. The height itself is already outside: y
    // 119 is still band 0, y 120 is none.
    EXPECT_EQ (BandedAudioLevelIndicators::bandAtY (10.0f, 120), 2);
    EXPECT_EQ (BandedAudioLevelIndicators::bandAtY (119.0f, 120), 0);
    EXPECT_EQ (BandedAudioLevelIndicators::bandAtY (120.0f, 120), -1);
    EXPECT_EQ (BandedAudioLevelIndicators::bandAtY (-45.0f, 120), -1);
    EXPECT_EQ (BandedAudioLevelIndicators::bandAtY (1.0f, 2), -1);
}

TEST_F (MBandCompressorUITest, BarsAndLevelLines)
{
    // The scale is in decibels, with 10 pixels kept free at both ends: 0.01 is -40 dB at x 10, and
    // 1.0 is 0 dB at 260 - 10 = 250. Silence ends at a negative x.
    EXPECT_FLOAT_EQ (BandedAudioLevelIndicators::levelLineEnd (0.01f, 260), 10.0f);
    EXPECT_FLOAT_EQ (BandedAudioLevelIndicators::levelLineEnd (1.0f, 260), 250.0f);
    EXPECT_LT (BandedAudioLevelIndicators::levelLineEnd (0.0f, 260), 0.0f);
    EXPECT_EQ (BandedAudioLevelIndicators::levelColour (0.5f), juce::Colour (0xFF008000));
    EXPECT_EQ (BandedAudioLevelIndicators::levelColour (1.0f), juce::Colour (0xFFFF0000));

    EXPECT_EQ (BandedAudioLevelIndicators::barArea (0.0f, 5.0f, 260), juce::Rectangle<float> (0.0f, 5.0f, 260.0f, 30.0f));
    EXPECT_EQ (BandedAudioLevelIndicators::barArea (1.0f, 5.0f, 260).getWidth(), 0.0f);
    EXPECT_FLOAT_EQ (BandedAudioLevelIndicators::fadeEnd (0.0f, 0.0f, 260), 261.0f);
    EXPECT_FLOAT_EQ (BandedAudioLevelIndicators::fadeEnd (0.5f, 1.0f, 260), 131.0f);

    // rendered: a level of 0.5 is pure green, -40 dB ends at x 10, 0 dB at w - 10
    auto ui = makeEditor();
    auto& meter = *ui->meter;
    // Written straight into the stages' meters, as no audio is processed here.
    multiband.highBand.meters.outputRms[0] = 0.5f;
    multiband.midBand.meters.outputRms[0] = 0.01f;
    multiband.lowBand.meters.outputRms[0] = 1.0f;
    const auto image = render (meter);
    // Rows 20, 60 and 100 are the middles of the three bands. The mid line is there at x 5 and
    // gone at 14, the low one there at 245 and gone at 254, which brackets the ends at 10 and 250.
    EXPECT_TRUE (colourAt (image, 100, 20, juce::Colour (0xFF008000)));
    EXPECT_TRUE (colourAt (image, 5, 60, juce::Colour (0xFF008000)));
    EXPECT_FALSE (coloursMatch (image.getPixelAt (14, 60), juce::Colour (0xFF008000), 30));
    EXPECT_TRUE (colourAt (image, 245, 100, juce::Colour (0xFFFF0000)));
    EXPECT_FALSE (coloursMatch (image.getPixelAt (254, 100), juce::Colour (0xFFFF0000), 60));
    saveRender (image, "multiband-meter");
}
