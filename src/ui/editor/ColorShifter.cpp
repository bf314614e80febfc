/*
 * Turns slider positions into a seed colour and pushes it into the shared look. Slider changes and
 * mouse drags both end in applyColours, which reads the sliders afresh, hands the values to the
 * StyleSheet and then tells the whole window that its look changed. A timer polls the keyboard
 * focus and ends the panel's life, so the creator must give it the focus before the first tick.
 */
#include "ui/editor/ColorShifter.h"

#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

ColorShifter::ColorShifter (juce::Colour start)
{
    addMouseListener (this, true);

    for (auto* s : { &hueSlider, &contrastSlider, &saturationSlider, &brightnessSlider })
    {
        s->setSliderStyle (juce::Slider::LinearHorizontal);
        s->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    }

    hueSlider.setRange (0.0, 1.0, 0.0);
    hueSlider.setValue (start.getHue(), juce::dontSendNotification);
    addAndMakeVisible (hueSlider);

    const auto& laf = getLookAndFeel();
    // Contrast is not part of the start colour: it is read back as the saturation gap between two
    // of the look's colours, held within 0 to 0.25.
    contrastSlider.setRange (0.0, 0.25, 0.0);
    contrastSlider.setValue (laf.findColour (StyleSheet::blendColourId).getSaturation()
                                 - laf.findColour (StyleSheet::baseColourId).getSaturation(),
                             juce::dontSendNotification);
    addAndMakeVisible (contrastSlider);

    saturationSlider.setRange (0.0, 0.33, 0.0);
    saturationSlider.setValue (juce::jlimit (0.0f, 0.33f, start.getSaturation()), juce::dontSendNotification);
    addAndMakeVisible (saturationSlider);

    brightnessSlider.setRange (0.05, 0.65, 0.0);
    // The skew is worked out from the range, so the range has to be set first. It puts 0.25 at the
    // middle of the track, where an even scale would have 0.35.
    brightnessSlider.setSkewFactorFromMidPoint (0.25);
    brightnessSlider.setValue (start.getBrightness(), juce::dontSendNotification);
    addAndMakeVisible (brightnessSlider);

    // listening only now: setting the start values re-derives nothing
    for (auto* s : { &hueSlider, &contrastSlider, &saturationSlider, &brightnessSlider })
        s->addListener (this);

    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
    startTimer (timerIntervalMs);
}

ColorShifter::~ColorShifter()
{
    stopTimer();
    removeMouseListener (this);
    for (auto* s : { &hueSlider, &contrastSlider, &saturationSlider, &brightnessSlider })
        s->removeListener (this);
}

void ColorShifter::applyColours()
{
    const auto h = (float) hueSlider.getValue(), s = (float) saturationSlider.getValue();
    const auto c = (float) contrastSlider.getValue(), b = (float) brightnessSlider.getValue();

    // Full saturation here; the saturation slider's value travels separately, as the second
    // argument of setSeedColour.
    seedColour = juce::Colour::fromHSV (h, 1.0f, b, 1.0f);
    repaint();

    if (auto* style = dynamic_cast<StyleSheet*> (&getLookAndFeel()))
        style->setSeedColour (seedColour, s, c);

    getTopLevelComponent()->sendLookAndFeelChange();
}

void ColorShifter::sliderValueChanged (juce::Slider*) { applyColours(); }

void ColorShifter::mouseDrag (const juce::MouseEvent&) { applyColours(); }

void ColorShifter::timerCallback()
{
    // With no component focused the pointer is null and isParentOf gives false, so the panel
    // closes then too.
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == this || isParentOf (focused))
        return;

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    delete this;
}

void ColorShifter::resized()
{
    // Three equal rows inside a 4 pixel margin: at a height of 150, a is 47.33 and the rows start
    // at 4, 51 and 98.
    const auto a = (float) (getHeight() - 8) / 3.0f;
    const auto w = getWidth() - 8;

    hueSlider.setBounds (4, 4, w, (int) a);
    saturationSlider.setBounds (4, (int) (a + 4.0f), w, (int) a);
    brightnessSlider.setBounds (4, (int) (2.0f * a + 4.0f), w, (int) a);
    // Hidden, yet its value still feeds applyColours as the contrast.
    contrastSlider.setVisible (false);
    repaint();
}

void ColorShifter::paint (juce::Graphics& g)
{
    g.fillAll (findColour (StyleSheet::blendColourId));

    // the strip under the hue slider runs once round the colour wheel
    const juce::Colour red (0xffff0000);
    // Both ends are red, so without the nine stops between them the strip would be plain red; stop
    // 5, half way, is cyan.
    juce::ColourGradient wheel (red, 0.0f, 0.0f, red, (float) getWidth(), 0.0f, false);
    for (int i = 1; i < 10; ++i)
        wheel.addColour (i / 10.0, red.withRotatedHue ((float) i / 10.0f));
    g.setGradientFill (wheel);
    g.fillRect (hueSlider.getX() + 10, hueSlider.getBottom() - 14, hueSlider.getWidth() - 20, 4);

    g.setColour (findColour (StyleSheet::textColourId));
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    const auto label = [&] (const juce::Slider& s, const char* text) {
        g.drawText (text, s.getX(), s.getY() + 2, s.getWidth(), 12, juce::Justification::centred, true);
    };
    label (saturationSlider, "Saturation");
    label (brightnessSlider, "Brightness");
    label (hueSlider, "Color");

    paintRoundedPanel (g, *this);
}
