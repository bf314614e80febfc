/*
 * Builds the compressor's editor and keeps its controls in step with the processor. Clicks write
 * to the processor's parameters or atomic fields; for the mode and stereo buttons updateButtons()
 * then reads the state back, so what is lit comes from the processor and not from the click. The
 * meters, the LED and the level labels hold pointers into the processor's meters, so the processor
 * must outlive the editor. resized() picks a full or a compact layout by size, and paint() adds
 * section titles placed from the bounds that the full layout has set.
 */
#include "ui/effect_editors/compressor/CompressorUI.h"

#include "effects/tone/compressor/CompressorProcessor.h"
#include "effects/tone/compressor/SectionTitle.h"
#include "ui/toolkit/StyleSheet.h"

namespace
{
using CP = CompressorProcessor;

const juce::Colour shaperGold (0xFFFFD700);

// A default-constructed colour means "leave the look-and-feel's own", which is what the callers
// passing {} get. The edges mark the sides on which a button joins its neighbour.
void styleTextButton (juce::TextButton& b, juce::Colour colour, bool toggles, int edges, const juce::String& tooltip)
{
    if (colour != juce::Colour())
        b.setColour (juce::TextButton::buttonColourId, colour);
    b.setClickingTogglesState (toggles);
    b.setConnectedEdges (edges);
    b.setTooltip (tooltip);
}

// Sets the same colour under both ids; a button that needs two different ones must override one
// after this call.
void styleParamButton (QM_Button& b, int style, juce::Colour colour, const juce::String& tooltip)
{
    b.setStyle (style);
    b.setColour (juce::TextButton::buttonColourId, colour);
    b.setColour (StyleSheet::panelColourId, colour);
    b.setTooltip (tooltip);
}

juce::Rectangle<int> box (float x, float y, float w, float h)
{
    return { (int) x, (int) y, (int) w, (int) h };
}
} // namespace

//==============================================================================
CompressorUI::ShaperLED::ShaperLED (const std::atomic<float>* activity) : source (activity)
{
    startTimer (50);
}

void CompressorUI::ShaperLED::paint (juce::Graphics& g)
{
    // A missing source counts as no activity. The level becomes the brightness of the accent
    // colour, tinted a third of the way to light green: 0 is black, 1 or more is full brightness,
    // and a NaN or infinite reading is shown as 0.
    const auto activity = source != nullptr ? source->load() : 0.0f;
    const auto c = findColour (StyleSheet::accentColourId, true)
                       .interpolatedWith (juce::Colour (0xFF90EE90), 0.33f)
                       .withBrightness (juce::jlimit (0.0f, 1.0f, std::isfinite (activity) ? activity : 0.0f));
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (c);
    g.fillEllipse (0.0f, 0.0f, w, h);
    g.setColour (findColour (StyleSheet::textColourId, true).withAlpha ((juce::uint8) 128));
    g.drawEllipse (1.0f, 1.0f, w - 2.0f, h - 2.0f, 1.2f);
}

//==============================================================================
CompressorUI::RMSLabel::RMSLabel (const juce::String& caption, const std::atomic<float>* first, const std::atomic<float>* second)
    : juce::Component (caption), values { first, second }
{
    startTimer (50);
}

juce::String CompressorUI::RMSLabel::format (float level)
{
    // Takes a linear level and shows it in decibels with one decimal.
    return juce::String (DynamicsCurveGraph::toDb (level), 1);
}

juce::String CompressorUI::RMSLabel::getFirstText() const
{
    return format (values[0] != nullptr ? values[0]->load() : 0.0f);
}

juce::String CompressorUI::RMSLabel::getSecondText() const
{
    return format (values[1] != nullptr ? values[1]->load() : 0.0f);
}

void CompressorUI::RMSLabel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // Four quarters: caption, first value, second value, unit. At a width of 80, q is 20, the
    // inner field runs from 16 to 64, the values fill 20 to 40 and 40 to 60, and the divider
    // stands at 40.
    const auto q = w / 4;

    g.fillAll (findColour (StyleSheet::blendColourId, true));
    g.setColour (findColour (StyleSheet::baseColourId, true));
    g.fillRect (q - 4, 0, 2 * q + 8, h);

    g.setFont (juce::Font (8.0f, juce::Font::plain));
    g.setColour (findColour (StyleSheet::panelColourId, true));
    g.drawText (getName(), 4, 0, q, h, juce::Justification::centredLeft, true);
    // The divider is inset 4 pixels at top and bottom, so it needs a height above 8 to have any
    // length.
    if (h - 4 > 4)
        g.fillRect (w / 2, 4, 1, h - 8);
    g.drawText ("dB", 3 * q, 0, q - 4, h, juce::Justification::centredRight, true);

    g.setColour (findColour (StyleSheet::textColourId, true));
    g.drawText (getFirstText(), q, 0, q, h, juce::Justification::centredLeft, true);
    g.drawText (getSecondText(), 2 * q, 0, q, h, juce::Justification::centredRight, true);
}

//==============================================================================
CompressorUI::CompressorUI (CompressorProcessor* compressorToEdit)
    : compressor (compressorToEdit),
      history (compressorToEdit),
      inputMeter (&compressorToEdit->meters.inputRms[0], &compressorToEdit->meters.inputRms[1]),
      outputMeter (&compressorToEdit->meters.outputRms[0], &compressorToEdit->meters.outputRms[1]),
      autoReleaseButton (compressorToEdit->getParam (CP::autoReleaseIndex)),
      feedbackButton (compressorToEdit->getParam (CP::feedbackModeIndex)),
      peakButton (compressorToEdit->getParam (CP::usePeakIndex)),
      filterButton (compressorToEdit->getParam (CP::filterEnabledIndex)),
      makeupButton (compressorToEdit->getParam (CP::autoMakeupIndex)),
      shaperLED (&compressorToEdit->meters.saturationChange),
      inLabel ("in", &compressorToEdit->meters.inputRms[0], &compressorToEdit->meters.inputRms[1]),
      outLabel ("out", &compressorToEdit->meters.outputRms[0], &compressorToEdit->meters.outputRms[1]),
      grLabel ("GR", &compressorToEdit->meters.envelope[0], &compressorToEdit->meters.envelope[1]),
      thinRatio (compressorToEdit->getParam (CP::ratioIndex)),
      thinThreshold (compressorToEdit->getParam (CP::thresholdIndex))
{
    // A processor is required for the editor's whole life: the initialisers take pointers into its
    // meters and parameters, and the click handlers use it without a null test.
    jassert (compressor != nullptr);

    inputMeter.setName ("In");
    outputMeter.setName ("Out");

    filterChart = std::make_unique<BrickWallChart> (&compressor->sidechainFilter);

    // One slider for each parameter, in index order, so that position and parameter index agree.
    // Those that no layout places keep empty bounds and stay out of sight.
    for (int i = 0; i < compressor->getParameters().size(); ++i)
        sliders.add (new QM_Slider (compressor->getParam (i)));

    curveGraph = std::make_unique<DynamicsCurveGraph> (compressor);

    // Later children lie in front of earlier ones, so the sliders and the curve graph added below
    // cover these where they overlap. layOutFull() changes the order for the history and the
    // filter switch.
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &history, &inputMeter, &outputMeter, &autoReleaseButton, &feedbackButton, &peakButton, &filterButton, &makeupButton,
             &softButton, &tradButton, &tapeButton, &compressButton, &expandButton, &upButton, &downButton, &midMButton, &midSButton,
             &sideMButton, &sideSButton, &stereoButton, &shaperLED, &inLabel, &outLabel, &grLabel, &auditionButton, &thinRatio,
             &thinThreshold, &detectorInput, filterChart.get() })
        addAndMakeVisible (child);

    for (auto* slider : sliders)
        addAndMakeVisible (slider);

    addAndMakeVisible (*curveGraph);

    // text buttons
    styleTextButton (compressButton, juce::Colour (0xFF008000), false, 0, {});
    styleTextButton (expandButton, juce::Colour (0xFF008080), false, 0, {});
    styleTextButton (upButton, juce::Colour (0xFFFFA500), false, 0, {});
    styleTextButton (downButton, juce::Colour (0xFFA52A2A), false, 0, {});
    for (auto* b : { &compressButton, &expandButton, &upButton, &downButton })
        b->getProperties().set ("square", true);

    styleTextButton (midMButton, {}, true, juce::Button::ConnectedOnBottom, "Use Mid to compress Mid");
    styleTextButton (midSButton, {}, true, juce::Button::ConnectedOnBottom, "Use Side to compress Mid");
    styleTextButton (sideMButton, {}, true, juce::Button::ConnectedOnTop, "Use Mid to compress Side");
    styleTextButton (sideSButton, {}, true, juce::Button::ConnectedOnTop, "Use Side to compress Side");

    styleTextButton (stereoButton, {}, true, 0, {});
    stereoButton.getProperties().set ("square", true);
    stereoButton.getProperties().set ("alwaysOn", true);

    const auto sides = juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight;
    styleTextButton (softButton, shaperGold, true, sides, "Soft Clip\nClip the output to avoid distortion");
    styleTextButton (tradButton, shaperGold, true, sides, "Saturate\nEnable Traditional saturation");
    styleTextButton (tapeButton, shaperGold, true, sides, "Saturate\nEnable tape saturation");
    for (auto* b : { &softButton, &tradButton, &tapeButton })
        b->setColour (StyleSheet::panelColourId, shaperGold);

    styleTextButton (auditionButton, {}, true, 0, {});

    // These four buttons don't toggle by themselves, so inside a handler they still show the mode
    // from before the click. Each handler fixes its own half of the mode and takes the other half
    // from the lit button of the other pair: with Compress and Down lit, pressing Up gives
    // compressUpwards.
    compressButton.onClick = [this] { setMode (downButton.getToggleState() ? CP::compressDownwards : CP::compressUpwards); };
    expandButton.onClick = [this] { setMode (downButton.getToggleState() ? CP::expandDownwards : CP::expandUpwards); };
    upButton.onClick = [this] { setMode (compressButton.getToggleState() ? CP::compressUpwards : CP::expandUpwards); };
    downButton.onClick = [this] { setMode (compressButton.getToggleState() ? CP::compressDownwards : CP::expandDownwards); };

    // These toggle before onClick runs, so the handler sees the new state. 0 stands for mid, 1 for
    // side and 2 for neither. With M lit, pressing S stores 1 and updateButtons() puts M out;
    // pressing S again stores 2 and both are dark.
    midMButton.onClick = [this] {
        compressor->midCompBy = midMButton.getToggleState() ? 0 : 2;
        updateButtons();
    };
    midSButton.onClick = [this] {
        compressor->midCompBy = midSButton.getToggleState() ? 1 : 2;
        updateButtons();
    };
    sideMButton.onClick = [this] {
        compressor->sideCompBy = sideMButton.getToggleState() ? 0 : 2;
        updateButtons();
    };
    sideSButton.onClick = [this] {
        compressor->sideCompBy = sideSButton.getToggleState() ? 1 : 2;
        updateButtons();
    };
    stereoButton.onClick = [this] {
        compressor->useMidSideMode = stereoButton.getToggleState();
        updateButtons();
    };

    softButton.onClick = [this] { setShaperStage (CP::softClipIndex, softButton.getToggleState()); };
    tradButton.onClick = [this] { setShaperStage (CP::saturationIndex, tradButton.getToggleState()); };
    tapeButton.onClick = [this] { setShaperStage (CP::tanhSaturationIndex, tapeButton.getToggleState()); };
    auditionButton.onClick = [this] { compressor->listenToDetector = auditionButton.getToggleState(); };

    // The opening state of the three shaper buttons is read here, since updateButtons() doesn't
    // set them. dontSendNotification matters: a notification would run onClick and write to the
    // parameter just by opening the editor.
    auto heldOrInGesture = [this] (int index) { return param (index) != nullptr && param (index)->isHeldOrInGesture(); };
    softButton.setToggleState (heldOrInGesture (CP::softClipIndex), juce::dontSendNotification);
    tradButton.setToggleState (heldOrInGesture (CP::saturationIndex), juce::dontSendNotification);
    tapeButton.setToggleState (heldOrInGesture (CP::tanhSaturationIndex), juce::dontSendNotification);
    auditionButton.setToggleState (compressor->listenToDetector.load(), juce::dontSendNotification);

    // switches bound to parameters
    filterButton.setColour (StyleSheet::panelColourId, juce::Colour (0xFF9ACD32));
    filterButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    filterButton.setTooltip ("Enable EQ in the detector");
    styleParamButton (autoReleaseButton, 3, juce::Colour (0xFF0000FF), "Auto Release Mode\nAutomatically scale release time (avoids pumping)");
    styleParamButton (makeupButton, 3, juce::Colour (0xFF800080), "Auto Makeup \nAutomatically adjust output gain");
    styleParamButton (feedbackButton, 3, juce::Colour (0xFF008000), "Enable Feedback Mode\nUse detection feedback");
    styleParamButton (peakButton, 3, juce::Colour (0xFF8B0000).withSaturation (0.1f), "Peak Mode\nChoose to use Peak or RMS as the trigger");
    // Must follow styleParamButton(), which has just set this id to the red used for the button
    // colour.
    peakButton.setColour (StyleSheet::panelColourId, juce::Colour (0xFF808080));

    // the detector's input
    detectorInput.addItem ("Main (1 & 2)", 1);
    detectorInput.addItem ("Sidechain (3 & 4)", 2);
    const auto* sidechain = param (CP::sidechainIndex);
    // Item ids start at 1 because a ComboBox uses 0 for "nothing selected". Any value other than 0
    // selects the sidechain, a missing parameter the main input; onChange writes back 1 or 0.
    detectorInput.setSelectedId (sidechain != nullptr && sidechain->getValue() != 0.0f ? 2 : 1, juce::dontSendNotification);
    detectorInput.onChange = [this] {
        if (auto* p = param (CP::sidechainIndex))
            p->setValue (detectorInput.getSelectedId() == 2 ? 1.0f : 0.0f);
    };

    for (int i : { CP::attackIndex, CP::releaseIndex, CP::mixIndex })
        if (auto* slider = getSlider (i))
            slider->forceKnob = true;

    if (auto* ratio = param (CP::ratioIndex))
        ratio->setDisplayFormat (":1");

    inputMeter.attachGainSlider (param (CP::preGainIndex), false);
    outputMeter.attachGainSlider (param (CP::postGainIndex), false);

    // The destructor must undo each of these registrations, or a later change message would reach
    // a deleted editor.
    compressor->addChangeListener (this);
    // the switches that enable knobs
    for (int i : { CP::autoReleaseIndex, CP::filterEnabledIndex })
        if (auto* p = param (i))
            p->addChangeListener (this);

    // The order counts: setSize() calls resized() at once, which uses the chart, the graph and the
    // sliders, so it has to stay behind their creation. 600 x 500 selects the full layout.
    updateButtons();
    setSize (600, 500);
}

CompressorUI::~CompressorUI()
{
    // Deregisters from the same two parameters as the constructor, before anything is torn down,
    // so that no change message arrives at a half-destroyed editor. The chart and the graph, which
    // were built on the processor, go next.
    for (int i : { CP::autoReleaseIndex, CP::filterEnabledIndex })
        if (auto* p = param (i))
            p->removeChangeListener (this);
    compressor->removeChangeListener (this);

    filterChart.reset();
    curveGraph.reset();
    sliders.clear();
}

MidiParam* CompressorUI::param (int index) const
{
    return compressor->getParam (index);
}

void CompressorUI::setMode (int mode)
{
    // The mode is written first, because updateButtons() reads it back from the processor to
    // decide which two buttons are lit.
    compressor->setCompressorMode (mode);
    compressor->curveDirty = true;
    updateButtons();
}

void CompressorUI::setShaperStage (int index, bool on)
{
    // held is the stage's switch and the value its amount: on runs it at full, off keeps the amount
    if (auto* p = param (index))
    {
        p->setHeld (on);
        p->setNormalisedValue (1.0f, true, 0.0);
    }
}

// Copies the processor's state to the controls, so it can be called after any change. The toggles
// are set without notification; otherwise they would run the click handlers, which call this
// method again.
void CompressorUI::updateButtons()
{
    // A missing parameter counts as off: Release then stays usable, while the filter's two knobs
    // are disabled.
    auto isOff = [this] (int index) { return param (index) == nullptr || param (index)->getValue() == 0.0f; };

    if (auto* release = getSlider (CP::releaseIndex))
        release->setDisabledByOwner (! isOff (CP::autoReleaseIndex));

    for (int i : { CP::filterFreqIndex, CP::filterResIndex })
        if (auto* slider = getSlider (i))
            slider->setDisabledByOwner (isOff (CP::filterEnabledIndex));

    // One mode lights one button of each pair: expandUpwards makes compressing false and upwards
    // true, so Expand and Up are lit.
    const auto mode = compressor->getCompressorMode();
    const bool compressing = mode == CP::compressDownwards || mode == CP::compressUpwards;
    const bool upwards = mode == CP::compressUpwards || mode == CP::expandUpwards;
    compressButton.setToggleState (compressing, juce::dontSendNotification);
    expandButton.setToggleState (! compressing, juce::dontSendNotification);
    upButton.setToggleState (upwards, juce::dontSendNotification);
    downButton.setToggleState (! upwards, juce::dontSendNotification);

    const bool midSide = compressor->useMidSideMode.load();
    stereoButton.setToggleState (midSide, juce::dontSendNotification);
    for (auto* b : { &midMButton, &midSButton, &sideMButton, &sideSButton })
        b->setVisible (midSide);

    // Both buttons of a pair come from one value, so at most one is lit, and 2 leaves both dark.
    const auto mid = compressor->midCompBy.load(), side = compressor->sideCompBy.load();
    midMButton.setToggleState (mid == 0, juce::dontSendNotification);
    midSButton.setToggleState (mid == 1, juce::dontSendNotification);
    sideMButton.setToggleState (side == 0, juce::dontSendNotification);
    sideSButton.setToggleState (side == 1, juce::dontSendNotification);

    // The link slider and the four mid/side buttons share the same place under the stereo button,
    // so one must be hidden whenever the other shows.
    if (auto* link = getSlider (CP::stereoLinkIndex))
        link->setVisible (! midSide);

    // The text holds bytes outside ASCII, so it needs the CharPointer_UTF8 wrapper; juce::String
    // expects plain ASCII from a bare char pointer.
    stereoButton.setButtonText (midSide ? juce::String (juce::CharPointer_UTF8 ("Mid \xe2\x80\xa2 Side"))
                                        : juce::String (juce::CharPointer_UTF8 ("Left \xe2\x80\xa2 Right")));
    // The editor itself draws the "M ->" and "S ->" captions, and hiding a button doesn't remove
    // those.
    repaint();
}

//==============================================================================
void CompressorUI::place (int sliderIndex, juce::Rectangle<int> bounds)
{
    if (auto* slider = getSlider (sliderIndex))
        slider->setBounds (bounds);
}

void CompressorUI::resized()
{
    const auto W = getWidth(), H = getHeight();

    // Below this size the children keep the bounds they had.
    if (W < 150 || H < 100)
        return;

    // Both sides must reach 300: an editor of 800 x 250 is wide enough but still gets the compact
    // layout.
    if (W >= 300 && H >= 300)
        layOutFull();
    else
        layOutCompact();
}

void CompressorUI::layOutFull()
{
    // Two zones split at about 0.67 of the height: meters, history and main knobs above, detector,
    // charts and limiter below. The numbers in the comments that follow are for 600 x 500.
    const auto W = getWidth(), H = getHeight();

    inputMeter.setBounds (10, 4, 40, H / 3);
    // The gap of 54 pixels leaves room for the "Mode" title, which paint() draws in the 12 pixels
    // above this button. The meter ends at 170, so c is 224.
    const auto c = inputMeter.getBottom() + 54;
    compressButton.setBounds (0, c, 56, 15);
    expandButton.setBounds (0, c + 15, 56, 15);
    downButton.setBounds (0, c + 34, 28, 15);
    upButton.setBounds (28, c + 34, 28, 15);

    outputMeter.setBounds (W - 46, 4, 40, H / 3);
    makeupButton.setBounds (W - 56, outputMeter.getBottom() + 4, 56, 25);
    place (CP::mixIndex, { makeupButton.getX(), makeupButton.getBottom() + 4, 60, 50 });

    history.setBounds (60, 0, W - 120, (int) ((float) H * 0.67f - 4.0f));
    // The knobs placed next overlap the lower part of the history, so it goes behind them and is
    // drawn half transparent to keep them readable.
    history.toBack();
    history.setAlpha (0.5f);

    // Two knob pairs mirrored about the centre of the history. With the centre at 300, threshold
    // and ratio span 121.5 to 291.5, attack and release 308.5 to 478.5, which leaves 17 pixels
    // between the pairs. Slim controls 15 to 17 pixels high sit below the knobs.
    const auto u = (float) (history.getWidth() / 2 + history.getX()) - 178.5f;
    const auto v = (float) (history.getBottom() - 110);
    place (CP::thresholdIndex, box (u, v, 85, 90));
    place (CP::ratioIndex, box (u + 85, v, 85, 90));
    place (CP::kneeIndex, box (u + 4, v + 90, 77, 15));
    place (CP::windowIndex, box (u + 89, v + 90, 77, 15));

    const auto f = (float) (history.getWidth() / 2 + history.getX()) + 8.5f;
    place (CP::attackIndex, box (f, v, 85, 90));
    place (CP::releaseIndex, box (f + 85, v, 85, 90));
    place (CP::lookaheadIndex, box (f + 4, v + 90, 77, 15));
    autoReleaseButton.setBounds (box (f + 93, v + 90, 69, 17));

    // g is the top of the lower zone, 350, and i the width of its left column, 100. The column is
    // built downwards, each row from the bottom of the one before, with larger gaps where paint()
    // puts a title.
    const auto g = (int) ((float) H * 0.67f + 15.0f);
    const auto i = W / 6;
    detectorInput.setBounds (0, g, i, 15);
    auditionButton.setBounds (0, detectorInput.getBottom(), i, 15);
    stereoButton.setBounds (0, auditionButton.getBottom() + 23, i, 15);
    place (CP::stereoLinkIndex, { 0, stereoButton.getBottom() + 4, i, 15 });

    // Thirds of the column: the first stays free for the captions that paint() draws, the other
    // two hold the M and S buttons, here at x = 33 and 66.
    const auto n = i / 3, o = 2 * i / 3;
    midMButton.setBounds (n, stereoButton.getBottom() + 4, n, 15);
    midSButton.setBounds (o, stereoButton.getBottom() + 4, n, 15);
    sideMButton.setBounds (n, stereoButton.getBottom() + 19, n, 15);
    sideSButton.setBounds (o, stereoButton.getBottom() + 19, n, 15);

    const auto p = sideMButton.getBottom() + 16;
    peakButton.setBounds (0, p, i / 2, 15);
    feedbackButton.setBounds (i / 2, p, i / 2, 15);

    // The height leaves exactly 15 pixels below the charts, one of gap and 14 for the slim slider:
    // 350 + 135 + 1 + 14 = 500. The sliders on the left edges are 14 wide with the same gap.
    const auto r = W / 3 - 23, s = H - g - 15;
    filterChart->setBounds (W / 6 + 19, g, r, s);
    filterButton.setBounds (filterChart->getX() + 5, filterChart->getY() + 5, 15, 15);
    // The switch lies inside the chart, which was added after it and would otherwise cover it.
    // false leaves the keyboard focus alone.
    filterButton.toFront (false);
    place (CP::filterResIndex, { filterChart->getX() - 15, filterChart->getY(), 14, filterChart->getHeight() });
    place (CP::filterFreqIndex, { filterChart->getX(), filterChart->getBottom() + 1, filterChart->getWidth(), 14 });

    curveGraph->setBounds (W / 2 + 17, g, r, s);
    thinThreshold.setBounds (curveGraph->getX() - 15, curveGraph->getY(), 14, curveGraph->getHeight());
    thinRatio.setBounds (curveGraph->getX(), curveGraph->getBottom() + 1, curveGraph->getWidth(), 14);

    const auto z = curveGraph->getRight() + 4;
    // Three equal buttons in what is left beside the curve graph: z is 498, so each is 34 wide.
    const auto a = (W - z) / 3;
    softButton.setBounds (z, g, a, 20);
    tradButton.setBounds (softButton.getRight(), g, a, 20);
    tapeButton.setBounds (tradButton.getRight(), g, a, 20);
    shaperLED.setBounds (W - 12, softButton.getY() - 13, 9, 9);

    int k = 0;
    // Rows 20 pixels apart, counted from the bottom edge: 420, 440 and 460.
    for (auto* label : { &inLabel, &outLabel, &grLabel })
        label->setBounds (z, H - 80 + 20 * k++, W - z, 15);
}

void CompressorUI::layOutCompact()
{
    const auto W = getWidth(), H = getHeight();

    // wider than 2.5 : 1 becomes 2.5 : 1, which lays out again
    if ((float) W > 2.5f * (float) H)
    {
        // setSize() runs resized() again before it returns, so leaving at once keeps the old W and
        // H from overwriting that layout. 800 x 250 becomes 625 x 250, which no longer exceeds the
        // ratio, so the nesting ends there.
        setSize ((int) (2.5f * (float) H), H);
        return;
    }

    inputMeter.setBounds (0, 0, 20, H);
    place (CP::thresholdIndex, { 24, 0, 45, H / 2 });
    place (CP::ratioIndex, { 69, 0, 45, H / 2 });
    place (CP::attackIndex, { 24, H / 2, 45, H / 2 });
    place (CP::releaseIndex, { 69, H / 2, 45, H / 2 });
    // Fixed columns on both sides, the history takes the rest: it runs from 118 to W - 24, and
    // after a gap of 4 the output meter fills the last 20 pixels.
    history.setBounds (118, 4, W - 142, H);
    outputMeter.setBounds (history.getRight() + 4, 0, 20, H);
}

void CompressorUI::paint (juce::Graphics& g)
{
    const auto W = getWidth(), H = getHeight();

    // The same limits as in resized(): the titles are placed from bounds that layOutFull() sets,
    // so they belong to that layout alone.
    if (W < 300 || H < 300)
        return;

    const auto chart = filterChart->getBounds();
    const auto curve = curveGraph->getBounds();
    auto title = [&] (const juce::String& text, int x, int y, int w, int h) {
        drawSectionTitle (g, *this, text, (float) x, (float) y, (float) w, (float) h);
    };

    title ("Mode", compressButton.getX(), compressButton.getY() - 12, compressButton.getWidth(), 12);
    title ("Input", 0, chart.getY() - 14, stereoButton.getWidth(), 12);
    // Starts 15 pixels further left than the chart, so the title also spans the slim slider on its
    // edge.
    title ("Filter", chart.getX() - 15, chart.getY() - 14, chart.getWidth() + 15, 12);
    title ("Response", curve.getX() - 15, chart.getY() - 14, curve.getWidth() + 15, 12);
    title ("Limiter", curve.getRight() + 4, chart.getY() - 14, W - (curve.getRight() + 4), 12);
    title ("Stereo", stereoButton.getX(), stereoButton.getY() - 12, stereoButton.getWidth(), 12);
    title ("Options", peakButton.getX(), peakButton.getY() - 12, stereoButton.getWidth(), 12);

    // The buttons' visibility stands for mid/side mode here, so captions and buttons appear
    // together. Each caption fills the free third to the left of its row.
    if (midMButton.isVisible())
    {
        const auto w = midMButton.getWidth();
        g.setColour (findColour (StyleSheet::textColourId));
        g.drawText ("M -> ", midMButton.getX() - w, midMButton.getY(), w, 15, juce::Justification::centred);
        g.drawText ("S  -> ", sideMButton.getX() - w, sideMButton.getY(), w, 15, juce::Justification::centred);
    }
}
