/*
 * Tests the compressor's editor against its processor: mode and routing buttons, switches that
 * disable knobs, stages that hold a parameter, the detector chooser, both layouts, and the texts.
 * The usual path is a click or drag on a control followed by a look at the processor, or a value
 * set on the processor followed by a look at the control. Button clicks and some parameter changes
 * are delivered by messages, so the tests pump the queue in between. Where an editor must start
 * from existing state, that state is set before the editor is built.
 */
#include "effects/InternalPluginFactory.h"
#include "effects/tone/compressor/CompressorProcessor.h"
#include "framework/EngineContext.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/compressor/CompressorUI.h"

#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;
using CP = CompressorProcessor;
using R = juce::Rectangle<int>;

namespace
{
// Counts a parameter's host gestures.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Values are ignored; the override is there because the listener interface declares it pure
    // virtual.
    void parameterValueChanged (int, float) override {}
    // Only the start is counted, so a complete gesture, start and end, adds one.
    void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
    int gestures = 0;
};

// triggerClick only posts a message, so without the pumping a caller would look before the click
// had happened.
void clickOn (juce::Button& b)
{
    b.triggerClick();
    pumpMessages (20);
}

// Drags 120 pixels up from the middle of the slider. The events carry the starting point as well,
// since a drag is measured from where the press was made. Returns the slider so that calls can be
// chained.
QM_Slider& dragUp (QM_Slider& slider)
{
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    const auto to = centre.translated (0.0f, -120.0f);
    slider.mouseDown (mouseEvent (slider, centre));
    slider.mouseDrag (mouseEvent (slider, to, centre));
    slider.mouseUp (mouseEvent (slider, to, centre));
    return slider;
}
} // namespace

class CompressorUITest : public DataRootTest
{
protected:
    // Runs once the fixture's compressor has been constructed but before the test body, so editors
    // are built with the rate and block size already set.
    void SetUp() override { EngineContext::getShared()->deviceSetup.set (44100.0, 512); }

    CompressorProcessor compressor;
};

TEST_F (CompressorUITest, TheProgramsEditorIsTheCompressorsAndItsAttackKnobMovesAttack)
{
    auto made = createInternalPlugin (CP::id);
    ASSERT_NE (made, nullptr);
    // The editor is declared after the processor and therefore destroyed before it, as a JUCE
    // editor must not outlive its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (made->createEditor());
    auto* frame = dynamic_cast<AP_Editor*> (editor.get());
    ASSERT_NE (frame, nullptr);
    auto* ui = dynamic_cast<CompressorUI*> (frame->getContent());
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getWidth(), 600);
    EXPECT_EQ (ui->getHeight(), 500);
    ASSERT_EQ (ui->sliders.size(), (int) CP::numParams);

    auto* attack = made->getParam (CP::attackIndex);
    const auto before = attack->getNormalisedValue();
    // An upward drag proves nothing on a knob already near its end, hence the check for room
    // above.
    ASSERT_LT (before, 0.9f);
    dragUp (*ui->getSlider (CP::attackIndex));
    EXPECT_GT (attack->getNormalisedValue(), before);
    for (int i : { CP::attackIndex, CP::releaseIndex, CP::mixIndex })
        EXPECT_TRUE (ui->getSlider (i)->forceKnob) << i;
}

TEST_F (CompressorUITest, ModeButtonsWorkAsTwoRadioPairs)
{
    // Chosen before the editor exists, so the button states below come from what it reads when it
    // is built.
    compressor.setCompressorMode (CP::expandUpwards);
    CompressorUI ui (&compressor);
    EXPECT_TRUE (ui.expandButton.getToggleState());
    EXPECT_TRUE (ui.upButton.getToggleState());
    EXPECT_FALSE (ui.compressButton.getToggleState());
    EXPECT_FALSE (ui.downButton.getToggleState());

    // Cleared first, so the flag found after the click was set by that click and not by the mode
    // chosen above.
    compressor.curveDirty = false;
    // Mode is one value made of two choices. This click changes only compress or expand, so
    // expanding upwards becomes compressing upwards and the "up" button stays lit.
    clickOn (ui.compressButton);
    EXPECT_EQ (compressor.getCompressorMode(), CP::compressUpwards);
    EXPECT_TRUE (compressor.curveDirty.load());
    EXPECT_TRUE (ui.compressButton.getToggleState());
    EXPECT_TRUE (ui.upButton.getToggleState());
    EXPECT_FALSE (ui.expandButton.getToggleState());

    // a click on a lit button keeps it lit
    clickOn (ui.compressButton);
    // The second click must not switch the button off, because each pair needs one lit button to
    // stand for a valid mode.
    EXPECT_TRUE (ui.compressButton.getToggleState());

    clickOn (ui.downButton);
    EXPECT_EQ (compressor.getCompressorMode(), CP::compressDownwards);
    clickOn (ui.expandButton);
    EXPECT_EQ (compressor.getCompressorMode(), CP::expandDownwards);
    EXPECT_TRUE (ui.downButton.getToggleState());
}

TEST_F (CompressorUITest, MidSideRoutingAndTheStereoSwitch)
{
    compressor.useMidSideMode = true;
    // 1 means that the side signal drives the compression of mid, which lights the button for side
    // in the mid row.
    compressor.midCompBy = 1;
    CompressorUI ui (&compressor);
    // The bullet is not ASCII, so the bytes have to go through CharPointer_UTF8; juce::String's
    // plain char constructor expects ASCII.
    EXPECT_EQ (ui.stereoButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("Mid \xe2\x80\xa2 Side")));
    EXPECT_TRUE (ui.midSButton.getToggleState());
    EXPECT_FALSE (ui.getSlider (CP::stereoLinkIndex)->isVisible());

    clickOn (ui.midSButton);
    // Unlike the mode buttons, a lit routing button can be switched off. The value then becomes 2,
    // for neither source, and both buttons of the row go dark.
    EXPECT_EQ (compressor.midCompBy.load(), 2);
    EXPECT_FALSE (ui.midSButton.getToggleState());
    EXPECT_FALSE (ui.midMButton.getToggleState());

    clickOn (ui.sideMButton);
    // 0 selects mid as the source, here for the side row.
    EXPECT_EQ (compressor.sideCompBy.load(), 0);

    clickOn (ui.stereoButton);
    EXPECT_FALSE (compressor.useMidSideMode.load());
    EXPECT_EQ (ui.stereoButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("Left \xe2\x80\xa2 Right")));
    for (auto* b : { &ui.midMButton, &ui.midSButton, &ui.sideMButton, &ui.sideSButton })
        EXPECT_FALSE (b->isVisible());
    // The stereo link slider shares the upper routing row's place in the layout, so one is shown
    // only while the other is hidden.
    EXPECT_TRUE (ui.getSlider (CP::stereoLinkIndex)->isVisible());
    EXPECT_TRUE (ui.stereoButton.getProperties()["alwaysOn"]);
}

TEST_F (CompressorUITest, SwitchesDisableTheKnobsTheyOverride)
{
    compressor.getParam (CP::filterEnabledIndex)->setValueNotifyingHost (1.0f);
    compressor.getParam (CP::autoReleaseIndex)->setValueNotifyingHost (0.0f);
    // Lets these changes be delivered before the editor is built, so that it starts from settled
    // values.
    pumpMessages (20);
    CompressorUI ui (&compressor);
    EXPECT_FALSE (ui.getSlider (CP::releaseIndex)->isDisabledByOwner());
    EXPECT_FALSE (ui.getSlider (CP::filterFreqIndex)->isDisabledByOwner());

    compressor.getParam (CP::autoReleaseIndex)->setValueNotifyingHost (1.0f);
    compressor.getParam (CP::filterEnabledIndex)->setValueNotifyingHost (0.0f);
    pumpMessages (50);
    // The two switches work in opposite senses: automatic release disables its knob when on, the
    // filter disables its two when off.
    EXPECT_TRUE (ui.getSlider (CP::releaseIndex)->isDisabledByOwner());
    EXPECT_FALSE (ui.getSlider (CP::releaseIndex)->isEnabled());
    EXPECT_TRUE (ui.getSlider (CP::filterFreqIndex)->isDisabledByOwner());
    EXPECT_TRUE (ui.getSlider (CP::filterResIndex)->isDisabledByOwner());
    // a slider's own refresh leaves it disabled
    ui.getSlider (CP::releaseIndex)->refresh();
    EXPECT_FALSE (ui.getSlider (CP::releaseIndex)->isEnabled());
}

TEST_F (CompressorUITest, ShaperButtonsHoldTheirStageAndKeepItsAmount)
{
    auto* soft = compressor.getParam (CP::softClipIndex);
    // Starts from nothing, so the full amount after the click is known to come from the button.
    soft->setNormalisedValue (0.0f, true, 0.0);
    CompressorUI ui (&compressor);
    EXPECT_FALSE (ui.softButton.getToggleState());

    clickOn (ui.softButton);
    // The button holds the parameter as a hand on the control would, and that hold, not the
    // amount, is what lights it.
    EXPECT_TRUE (soft->isHeldOrInGesture());
    EXPECT_FLOAT_EQ (soft->getNormalisedValue(), 1.0f);

    clickOn (ui.softButton);
    EXPECT_FALSE (soft->isHeldOrInGesture());
    // The second click ends the hold but leaves the amount at 1, so a stage that is off can still
    // have a value other than 0.
    EXPECT_FLOAT_EQ (soft->getNormalisedValue(), 1.0f);

    // a second editor starts from the held flag
    soft->setHeld (true);
    // The flag lives in the parameter, so an editor opened later can show a hold that it did not
    // start itself.
    CompressorUI second (&compressor);
    EXPECT_TRUE (second.softButton.getToggleState());
    soft->setHeld (false);
}

TEST_F (CompressorUITest, RatioReadsAsToOneAndTheChooserSetsTheSidechainWithoutAGesture)
{
    CompressorUI ui (&compressor);
    EXPECT_EQ (compressor.getParam (CP::ratioIndex)->getDisplayFormat(), ":1");

    ASSERT_EQ (ui.detectorInput.getNumItems(), 2);
    EXPECT_EQ (ui.detectorInput.getItemText (0), "Main (1 & 2)");
    // JUCE keeps id 0 for "nothing selected", so ids start at 1 and are one more than the
    // parameter's value: 0 is main, id 1, and 1 is the sidechain, id 2.
    EXPECT_EQ (ui.detectorInput.getItemId (0), 1);
    EXPECT_EQ (ui.detectorInput.getItemText (1), "Sidechain (3 & 4)");
    EXPECT_EQ (ui.detectorInput.getItemId (1), 2);
    EXPECT_EQ (ui.detectorInput.getSelectedId(), 1);

    auto* sidechain = compressor.getParam (CP::sidechainIndex);
    GestureCounter counter;
    sidechain->addListener (&counter);
    // The synchronous notification runs the chooser's handler before the call returns, so the
    // parameter can be read on the next line without pumping.
    ui.detectorInput.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (sidechain->getValue(), 1.0f);
    ui.detectorInput.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (sidechain->getValue(), 0.0f);
    // Two changes and no gesture: choosing an input writes the value alone, which a host does not
    // see as a touch of the control.
    EXPECT_EQ (counter.gestures, 0);
    // The counter is a local object, so it must be taken off the parameter, which lives on in the
    // fixture, before it goes out of scope.
    sidechain->removeListener (&counter);

    sidechain->setValue (1.0f);
    CompressorUI second (&compressor);
    EXPECT_EQ (second.detectorInput.getSelectedId(), 2);
}

TEST_F (CompressorUITest, TheFullLayoutAt600By500)
{
    CompressorUI ui (&compressor);
    ASSERT_EQ (ui.getBounds(), R (0, 0, 600, 500));

    // Bars are placed one pixel off the graph they serve. The curve graph covers x 317 to 494 and
    // y 350 to 485, with the threshold bar ending at 316 on its left and the ratio bar starting at
    // 486 below. The filter chart is framed the same way by resonance and frequency.
    const std::vector<std::pair<juce::Component*, R>> table {
        { &ui.history, R (60, 0, 480, 331) },
        { &ui.inputMeter, R (10, 4, 40, 166) },
        { &ui.outputMeter, R (554, 4, 40, 166) },
        { &ui.compressButton, R (0, 224, 56, 15) },
        { &ui.expandButton, R (0, 239, 56, 15) },
        { &ui.downButton, R (0, 258, 28, 15) },
        { &ui.upButton, R (28, 258, 28, 15) },
        { &ui.makeupButton, R (544, 174, 56, 25) },
        { ui.getSlider (CP::mixIndex), R (544, 203, 60, 50) },
        { ui.getSlider (CP::thresholdIndex), R (121, 221, 85, 90) },
        { ui.getSlider (CP::ratioIndex), R (206, 221, 85, 90) },
        { ui.getSlider (CP::kneeIndex), R (125, 311, 77, 15) },
        { ui.getSlider (CP::windowIndex), R (210, 311, 77, 15) },
        { ui.getSlider (CP::attackIndex), R (308, 221, 85, 90) },
        { ui.getSlider (CP::releaseIndex), R (393, 221, 85, 90) },
        { ui.getSlider (CP::lookaheadIndex), R (312, 311, 77, 15) },
        { &ui.autoReleaseButton, R (401, 311, 69, 17) },
        { &ui.detectorInput, R (0, 350, 100, 15) },
        { &ui.auditionButton, R (0, 365, 100, 15) },
        { &ui.stereoButton, R (0, 403, 100, 15) },
        { ui.getSlider (CP::stereoLinkIndex), R (0, 422, 100, 15) },
        { &ui.midMButton, R (33, 422, 33, 15) },
        { &ui.midSButton, R (66, 422, 33, 15) },
        { &ui.sideMButton, R (33, 437, 33, 15) },
        { &ui.sideSButton, R (66, 437, 33, 15) },
        { &ui.peakButton, R (0, 468, 50, 15) },
        { &ui.feedbackButton, R (50, 468, 50, 15) },
        { ui.filterChart.get(), R (119, 350, 177, 135) },
        { &ui.filterButton, R (124, 355, 15, 15) },
        { ui.getSlider (CP::filterResIndex), R (104, 350, 14, 135) },
        { ui.getSlider (CP::filterFreqIndex), R (119, 486, 177, 14) },
        { ui.curveGraph.get(), R (317, 350, 177, 135) },
        { &ui.thinThreshold, R (302, 350, 14, 135) },
        { &ui.thinRatio, R (317, 486, 177, 14) },
        { &ui.softButton, R (498, 350, 34, 20) },
        { &ui.tradButton, R (532, 350, 34, 20) },
        { &ui.tapeButton, R (566, 350, 34, 20) },
        { &ui.shaperLED, R (588, 337, 9, 9) },
        { &ui.inLabel, R (498, 420, 102, 15) },
        { &ui.outLabel, R (498, 440, 102, 15) },
        { &ui.grLabel, R (498, 460, 102, 15) },
    };
    for (const auto& [child, bounds] : table)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName() << " " << child->getBounds().toString();

    // Sliders without a place in this layout keep empty bounds, which leaves them undrawn and out
    // of reach of the mouse.
    for (int i : { 0, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19 })
        EXPECT_TRUE (ui.getSlider (i)->getBounds().isEmpty()) << i;

    // Child 0 is the rearmost in JUCE. The history reaches down to y 331, behind knobs that start
    // at 221, and would cover them if it came later in the order.
    EXPECT_EQ (ui.getChildComponent (0), &ui.history);
    // JUCE stores a component's alpha in 8 bits, so 0.5 comes back as about 0.498 or 0.502.
    EXPECT_NEAR (ui.history.getAlpha(), 0.5f, 0.005f);
    EXPECT_EQ (ui.inputMeter.getName(), "In");
    EXPECT_EQ (ui.outputMeter.getName(), "Out");
    // Input and output gain are set on the meters, whose built-in sliders must reach the same
    // parameters as the processor's own.
    EXPECT_EQ (ui.inputMeter.getGainSlider()->getMidiParam(), compressor.getParam (CP::preGainIndex));
    EXPECT_EQ (ui.outputMeter.getGainSlider()->getMidiParam(), compressor.getParam (CP::postGainIndex));
    // The thin bars beside the curve graph are second controls for ratio and threshold; the knobs
    // act on the same parameters.
    EXPECT_EQ (ui.thinRatio.getMidiParam(), compressor.getParam (CP::ratioIndex));
    EXPECT_EQ (ui.thinThreshold.getMidiParam(), compressor.getParam (CP::thresholdIndex));

    const auto image = render (ui);
    // The headings are not among the children listed above, so they can only be checked as painted
    // pixels.
    EXPECT_TRUE (hasInk (image, R (0, 212, 56, 12)));    // "Mode"
    EXPECT_TRUE (hasInk (image, R (104, 336, 192, 12))); // "Filter"
    saveRender (image, "compressor-editor");
}

TEST_F (CompressorUITest, NarrowedItKeepsTwoAndAHalfToOneAndLaysOutTheCompactSet)
{
    CompressorUI ui (&compressor);
    ui.setSize (280, 100);
    // The width is held to two and a half times the height, 2.5 * 100 = 250, so the 30 pixels
    // beyond that are given up.
    EXPECT_EQ (ui.getWidth(), 250);
    EXPECT_EQ (ui.getHeight(), 100);
    EXPECT_EQ (ui.inputMeter.getBounds(), R (0, 0, 20, 100));
    EXPECT_EQ (ui.getSlider (CP::thresholdIndex)->getBounds(), R (24, 0, 45, 50));
    EXPECT_EQ (ui.getSlider (CP::ratioIndex)->getBounds(), R (69, 0, 45, 50));
    EXPECT_EQ (ui.getSlider (CP::attackIndex)->getBounds(), R (24, 50, 45, 50));
    EXPECT_EQ (ui.getSlider (CP::releaseIndex)->getBounds(), R (69, 50, 45, 50));
    // The history takes what is left between the knobs and the output meter, 4 pixels clear of
    // both: 114 + 4 = 118, and 230 - 4 - 118 = 108 wide.
    EXPECT_EQ (ui.history.getBounds(), R (118, 4, 108, 100));
    EXPECT_EQ (ui.outputMeter.getBounds(), R (230, 0, 20, 100));

    // below 150 x 100 nothing moves
    ui.setSize (140, 90);
    // The children keep the bounds of the previous size, so shrinking further leaves the compact
    // layout as it was.
    EXPECT_EQ (ui.history.getBounds(), R (118, 4, 108, 100));
}

TEST_F (CompressorUITest, TooltipsAndReadouts)
{
    CompressorUI ui (&compressor);
    const std::vector<std::pair<juce::SettableTooltipClient*, juce::String>> tips {
        { &ui.midMButton, "Use Mid to compress Mid" },
        { &ui.midSButton, "Use Side to compress Mid" },
        { &ui.sideMButton, "Use Mid to compress Side" },
        { &ui.sideSButton, "Use Side to compress Side" },
        { &ui.softButton, "Soft Clip\nClip the output to avoid distortion" },
        { &ui.tradButton, "Saturate\nEnable Traditional saturation" },
        { &ui.tapeButton, "Saturate\nEnable tape saturation" },
        { &ui.filterButton, "Enable EQ in the detector" },
        { &ui.autoReleaseButton, "Auto Release Mode\nAutomatically scale release time (avoids pumping)" },
        { &ui.makeupButton, "Auto Makeup \nAutomatically adjust output gain" },
        { &ui.feedbackButton, "Enable Feedback Mode\nUse detection feedback" },
        { &ui.peakButton, "Peak Mode\nChoose to use Peak or RMS as the trigger" },
    };
    for (const auto& [client, tip] : tips)
        EXPECT_EQ (client->getTooltip(), tip);
    // Here the expected tooltip is none, so that a text added by mistake is noticed.
    for (auto* b : { &ui.compressButton, &ui.expandButton, &ui.upButton, &ui.downButton, &ui.stereoButton, &ui.auditionButton })
        EXPECT_TRUE (b->getTooltip().isEmpty()) << b->getButtonText();

    // The level is 20 * log10 of the gain: 0.5 gives -6.02, shown as "-6.0". Zero has no
    // logarithm, so it and negative input read as the floor of -100.
    EXPECT_EQ (CompressorUI::RMSLabel::format (0.0f), "-100.0");
    EXPECT_EQ (CompressorUI::RMSLabel::format (0.5f), "-6.0");
    EXPECT_EQ (CompressorUI::RMSLabel::format (-1.0f), "-100.0");
    EXPECT_EQ (ui.inLabel.getName(), "in");
    EXPECT_EQ (ui.grLabel.getName(), "GR");
    // The two envelope entries feed the label's first and second text. Both are worked out when
    // asked for, with no timer tick needed in between, and a gain of 1 reads as no reduction,
    // "0.0".
    compressor.meters.envelope[0] = 0.5f;
    compressor.meters.envelope[1] = 1.0f;
    EXPECT_EQ (ui.grLabel.getFirstText(), "-6.0");
    EXPECT_EQ (ui.grLabel.getSecondText(), "0.0");
    EXPECT_TRUE (hasInk (render (ui.grLabel), ui.grLabel.getLocalBounds()));
}
