// The colour controls: their start values, the palette they derive, their labels, and how they go
// once the keyboard focus leaves them.
#include "ui/editor/ColorShifter.h"

#include "ui/toolkit/StyleSheet.h"

#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"

#include <cmath>

using namespace rivetta::test;

// Keeps a pointer to the shared style sheet, because the controls write their palette there and
// the tests read it back. The fixture never deletes the sheet.
class ColorShifterTest : public DataRootTest
{
protected:
    void SetUp() override { style = &StyleSheet::getOrCreate(); }

    StyleSheet* style = nullptr;
};

TEST_F (ColorShifterTest, StartValuesAndRanges)
{
    // saturation about 0.5 (held at 0.33), exactly 0.2, and none
    const std::pair<juce::uint32, double> saturations[] = { { 0xff4c2626, 0.33 }, { 0xffffcccc, 0.2 }, { 0xff4c4c4c, 0.0 } };
    for (const auto& [argb, expected] : saturations)
    {
        const juce::Colour start (argb);
        auto* shifter = new ColorShifter (start);
        EXPECT_NEAR (shifter->getSaturationSlider().getValue(), expected, 1e-6) << start.toDisplayString (true);
        EXPECT_NEAR (shifter->getHueSlider().getValue(), start.getHue(), 1e-6);
        // The start brightness is clamped, not scaled: 0x4c is 76 / 255, about 0.3, and passes
        // unchanged, while the 0xff of the second colour is 1.0 and is held at 0.65.
        EXPECT_NEAR (shifter->getBrightnessSlider().getValue(), juce::jlimit (0.05f, 0.65f, start.getBrightness()), 1e-6);
        delete shifter;
    }

    std::unique_ptr<ColorShifter> shifter (new ColorShifter (juce::Colour::fromHSV (0.0f, 0.1f, 0.9f, 1.0f)));
    auto& brightness = shifter->getBrightnessSlider();
    EXPECT_DOUBLE_EQ (brightness.getMinimum(), 0.05);
    EXPECT_DOUBLE_EQ (brightness.getMaximum(), 0.65);
    // The skew puts 0.25 at the middle of the slider. That value lies a third of the way through
    // the range, (0.25 - 0.05) / (0.65 - 0.05), and log 0.5 / log (1/3) is about 0.631.
    EXPECT_NEAR (brightness.getSkewFactor(), 0.631, 0.001);
    EXPECT_NEAR (brightness.valueToProportionOfLength (0.25), 0.5, 1e-6);
    EXPECT_DOUBLE_EQ (brightness.getValue(), 0.65) << "held in its range";
    EXPECT_DOUBLE_EQ (shifter->getContrastSlider().getMaximum(), 0.25);
    EXPECT_DOUBLE_EQ (shifter->getSaturationSlider().getMaximum(), 0.33);
    for (auto* s : { &shifter->getHueSlider(), &brightness, &shifter->getSaturationSlider(), &shifter->getContrastSlider() })
    {
        EXPECT_EQ (s->getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (s->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (s->getInterval(), 0.0);
    }

    // With the contrast slider hidden, three sliders share the height inside a 4-pixel border: 142
    // / 3 gives 47 whole pixels each, so they start at 4, 51 and 98.
    shifter->setSize (150, 150);
    EXPECT_FALSE (shifter->getContrastSlider().isVisible());
    EXPECT_EQ (shifter->getHueSlider().getBounds(), juce::Rectangle<int> (4, 4, 142, 47));
    EXPECT_EQ (shifter->getSaturationSlider().getBounds(), juce::Rectangle<int> (4, 51, 142, 47));
    EXPECT_EQ (shifter->getBrightnessSlider().getBounds(), juce::Rectangle<int> (4, 98, 142, 47));
}

TEST_F (ColorShifterTest, BrightnessSwitchesBetweenTheLightAndTheDarkPalette)
{
    std::unique_ptr<ColorShifter> shifter (new ColorShifter (juce::Colour::fromHSV (0.6f, 0.2f, 0.2f, 1.0f)));
    // Saturation and contrast are set silently, so the palette is derived once, by the brightness
    // change below, which has to pick up both values from their sliders.
    shifter->getSaturationSlider().setValue (0.25, juce::dontSendNotification);
    shifter->getContrastSlider().setValue (0.1, juce::dontSendNotification);

    shifter->getBrightnessSlider().setValue (0.6, juce::sendNotificationSync);
    EXPECT_EQ (style->findColour (StyleSheet::textColourId), juce::Colour (0xff000000)) << "light";
    // The seed takes its hue and brightness from the sliders but is fully saturated. The 0.25 of
    // the saturation slider goes to the style sheet as a separate value.
    EXPECT_NEAR (shifter->getSeedColour().getSaturation(), 1.0f, 1e-3f);
    EXPECT_NEAR (shifter->getSeedColour().getBrightness(), 0.6f, 1e-2f);
    EXPECT_NEAR (shifter->getSeedColour().getHue(), 0.6f, 1e-2f);
    EXPECT_FLOAT_EQ (style->getSaturation(), 0.25f);
    EXPECT_FLOAT_EQ (style->getContrast(), 0.1f);

    shifter->getBrightnessSlider().setValue (0.3, juce::sendNotificationSync);
    // One step of 255 is left for rounding, so near-white text passes as the dark palette.
    EXPECT_GE (style->findColour (StyleSheet::textColourId).getBrightness() * 255.0f, 254.0f) << "dark";
}

TEST_F (ColorShifterTest, LabelsSitAtTheTopOfTheirSliders)
{
    std::unique_ptr<ColorShifter> shifter (new ColorShifter (juce::Colour::fromHSV (0.6f, 0.2f, 0.2f, 1.0f)));
    shifter->setSize (150, 150);
    const auto labelled = render (*shifter);
    // Text in the blend colour vanishes into the background, so the two renders differ just where
    // label text was drawn.
    shifter->setColour (StyleSheet::textColourId, shifter->findColour (StyleSheet::blendColourId));
    const auto unlabelled = render (*shifter);

    for (auto* slider : { &shifter->getHueSlider(), &shifter->getSaturationSlider(), &shifter->getBrightnessSlider() })
    {
        const juce::Rectangle<int> line (slider->getX(), slider->getY() + 2, slider->getWidth(), 12);
        EXPECT_TRUE (rendersDiffer (labelled, unlabelled, line));
        // The label strip covers rows 2 to 13 of a slider. This area starts at row 15 and runs for
        // 47 - 16 = 31 rows, so text that slipped further down would show up here as a difference.
        EXPECT_TRUE (rendersEqual (labelled, unlabelled, line.withY (line.getBottom() + 1).withHeight (slider->getHeight() - 16)));
    }
}

TEST_F (ColorShifterTest, TheStripUnderTheHueSliderRunsOnceRoundTheWheel)
{
    std::unique_ptr<ColorShifter> shifter (new ColorShifter (juce::Colour::fromHSV (0.6f, 0.2f, 0.2f, 1.0f)));
    shifter->setSize (150, 150);
    const auto image = render (*shifter);
    const auto& hue = shifter->getHueSlider();
    const auto y = hue.getBottom() - 12;

    // Twelve pixels at either end are left out, and the probes run from x 16 to x 126.
    for (int x = hue.getX() + 12; x < hue.getRight() - 12; x += 10)
    {
        const auto pixel = image.getPixelAt (x, y);
        // The hue follows the position across the whole panel, not across the slider: x 76 of 150
        // should be about 0.51.
        const auto expected = (float) x / (float) shifter->getWidth();
        auto distance = std::abs (pixel.getHue() - expected);
        // Hue is a circle, so 0.99 and 0.01 are 0.02 apart, not 0.98. Without this step, probes
        // near red could fail on a correct colour.
        distance = juce::jmin (distance, 1.0f - distance);
        // The message is evaluated on failure alone, so the render is saved only when a probe is
        // off.
        EXPECT_LT (distance, 0.03f) << "x " << x << " " << describe (pixel) << "; render " << saveRender (image, "strip").getFullPathName();
        EXPECT_GT (pixel.getSaturation(), 0.9f) << x;
    }
}

TEST_F (ColorShifterTest, ThePanelGoesOnceTheFocusLeavesIt)
{
    juce::Component window;
    window.setSize (400, 300);
    juce::TextEditor elsewhere;
    window.addAndMakeVisible (elsewhere);
    elsewhere.setBounds (10, 200, 100, 20);
    // A component can take keyboard focus only while it is showing in a desktop window, so this
    // comes before the first grab.
    OnDesktop onDesktop (window);

    // The panel deletes itself, so the test holds a pointer that turns null at that moment and
    // never frees the panel.
    juce::Component::SafePointer<ColorShifter> shifter (new ColorShifter (juce::Colour::fromHSV (0.6f, 0.2f, 0.2f, 1.0f)));
    window.addAndMakeVisible (shifter.getComponent());
    shifter->setBounds (125, 0, 150, 150);
    shifter->getHueSlider().grabKeyboardFocus();
    // Passing true counts focus held by a child, here the hue slider.
    ASSERT_TRUE (shifter->hasKeyboardFocus (true));

    // focus inside keeps it
    pumpMessages (250);
    ASSERT_NE (shifter.getComponent(), nullptr);

    elsewhere.grabKeyboardFocus();
    ASSERT_TRUE (elsewhere.hasKeyboardFocus (false));
    // The panel goes while messages are pumped, not inside the focus change. The earlier wait of
    // 250 is longer than the 200 allowed here, so its survival there was not just a slow exit.
    EXPECT_TRUE (pumpUntil ([&] { return shifter.getComponent() == nullptr; }, 200));
    // The text editor is the one child left, so the deleted panel is out of its parent as well.
    EXPECT_EQ (window.getNumChildComponents(), 1);
}
