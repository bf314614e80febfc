/*
 * Tests how the style sheet draws labels, buttons, sliders, tree triangles and icons, mostly by
 * rendering small components and comparing pixels. Where possible, the expected picture is itself
 * rendered, for instance a label that really holds stars, so no stored images are needed. Equal
 * pictures prove little if both are blank, so such comparisons are often paired with a check that
 * something was drawn.
 */
#include "ui/toolkit/StyleSheet.h"

#include "support/RenderTestSupport.h"
#include "ui/toolkit/QM_Label.h"

using namespace rivetta::test;

class StyleSheetDrawingTest : public JuceTest
{
protected:
    StyleSheet& sheet = StyleSheet::getOrCreate();

    // Gives each label the same size, so that two renders can be compared pixel by pixel.
    static juce::Image renderLabel (juce::Label& label)
    {
        label.setSize (140, 24);
        return render (label);
    }
};

TEST_F (StyleSheetDrawingTest, PasswordLabelsAlwaysShowStars)
{
    // "abcdefg" has seven characters, hence seven stars in the label it is compared with.
    juce::Label plainStars ("plain", "*******"), masked ("passwordBox", "abcdefg");
    const auto stars = renderLabel (plainStars);
    EXPECT_TRUE (hasInk (stars, stars.getBounds()));
    EXPECT_TRUE (rendersEqual (renderLabel (masked), stars, 0));

    // Even a text that itself holds the word stays hidden.
    juce::Label elevenStars ("plain", juce::String::repeatedString ("*", 11)), spelledOut ("PASSWORD field", "mypassword1");
    EXPECT_TRUE (rendersEqual (renderLabel (spelledOut), renderLabel (elevenStars), 0));

    // While edited, the program's label masks what is typed.
    auto typed = [] (const juce::String& text) {
        QM_Label label ("passwordBox", {});
        label.setSize (140, 24);
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        EXPECT_NE (editor, nullptr);
        // A fatal assertion cannot be used in a lambda that returns a value, so a missing editor
        // is reported above and ends here with an empty image.
        if (editor == nullptr)
            return juce::Image();
        EXPECT_EQ (editor->getPasswordCharacter(), (juce::juce_wchar) '*');
        // A caret caught in different blink phases would make otherwise equal pictures differ.
        editor->setCaretVisible (false);
        editor->insertTextAtCaret (text);
        return render (label);
    };
    const auto abc = typed ("abc");
    // Leaves out 3 pixels on each side, so that a border alone does not count as typed text.
    EXPECT_TRUE (hasInk (abc, abc.getBounds().reduced (3)));
    // Both texts have three characters, so once masked they must look the same.
    EXPECT_TRUE (rendersEqual (abc, typed ("xyz"), 0));
}

TEST_F (StyleSheetDrawingTest, APasswordFieldShowsItsTextOnlyWhileFlaggedAsShowingItsPrompt)
{
    // Both labels hold the same text; only the name of the second marks it as a password field.
    // This shows that the name decides, not the content.
    juce::Label plain ("name", "password"), field ("password2", "password");
    EXPECT_EQ (StyleSheet::getDrawnLabelText (plain), "password");
    EXPECT_EQ (StyleSheet::getDrawnLabelText (field), "********");

    field.getProperties().set (StyleSheet::promptFlag, true);
    EXPECT_EQ (StyleSheet::getDrawnLabelText (field), "password");
    EXPECT_TRUE (rendersEqual (renderLabel (field), renderLabel (plain), 0));

    // The flag's value counts, not its presence: set to false, it hides the text again.
    field.getProperties().set (StyleSheet::promptFlag, false);
    EXPECT_EQ (StyleSheet::getDrawnLabelText (field), "********");
}

TEST_F (StyleSheetDrawingTest, ButtonsSlidersAndTriangles)
{
    // A text button needs more than 11 pixels for its text and 10 for its body.
    juce::TextButton go ("Go"), blank;
    go.setButtonText ("Go");
    go.setSize (60, 11);
    blank.setSize (60, 11);
    // At a height of 11 the body is drawn but the text is not, so this button must match the blank
    // one.
    const auto goImage = render (go);
    EXPECT_TRUE (hasInk (goImage, goImage.getBounds(), {}, 0));
    EXPECT_TRUE (rendersEqual (goImage, render (blank), 0));
    go.setSize (60, 9);
    EXPECT_TRUE (isFullyTransparent (render (go)));

    // A toggle that is on is outlined in gold whatever the palette.
    for (const auto seed : { juce::Colour (0xff102030), juce::Colour (0xffe0e8f0) })
    {
        sheet.setSeedColour (seed, 0.2f, 0.0f);
        juce::ToggleButton toggle;
        toggle.setSize (80, 30);
        toggle.setToggleState (true, juce::dontSendNotification);
        const auto image = render (toggle);
        // Starts out fully transparent, so the first visible pixel replaces it. The scan along the
        // middle row keeps the most opaque pixel, where the outline colour is least diluted by
        // smoothing.
        juce::Colour strongest;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, 15).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, 15);
        ASSERT_GT (strongest.getAlpha(), 0);
        EXPECT_NEAR (strongest.getHue(), juce::Colour (0xffffd700).getHue(), 0.02f);
    }

    juce::Slider rotary (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    rotary.setSize (60, 60);
    EXPECT_TRUE (isFullyTransparent (render (rotary)));

    // A horizontal thumb at position 2 of a slider 20 high is held a quarter of the height in: centre 5.
    juce::Slider across (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    across.setSize (100, 20);
    const auto thumb = renderWith (100, 20, [&] (juce::Graphics& g) {
        sheet.drawLinearSliderThumb (g, 0, 0, 100, 20, 2.0f, 0.0f, 100.0f, juce::Slider::LinearHorizontal, across);
    });
    EXPECT_TRUE (hasInk (thumb, { 0, 0, 10, 20 }));
    EXPECT_TRUE (inkOnlyInside (thumb, { 0, 0, 11, 20 }, {}, 0));

    // Tree items: a triangle pointing right when closed, down when open.
    auto triangle = [&] (bool open) {
        return renderWith (20, 20, [&] (juce::Graphics& g) {
            sheet.drawTreeviewPlusMinusBox (g, { 0.0f, 0.0f, 20.0f, 20.0f }, juce::Colours::black, open, false);
        });
    };
    const auto closed = triangle (false), opened = triangle (true);
    // The closed triangle is wide at the left and narrows to the right, so 6, 10 is inside it and
    // 14, 6 lies above its tip. The open one is wide at the top, so 10, 6 is inside and 6, 13 lies
    // left of its tip.
    EXPECT_GT (closed.getPixelAt (6, 10).getAlpha(), 0);
    EXPECT_EQ (closed.getPixelAt (14, 6).getAlpha(), 0);
    EXPECT_GT (opened.getPixelAt (10, 6).getAlpha(), 0);
    EXPECT_EQ (opened.getPixelAt (6, 13).getAlpha(), 0);
}

TEST_F (StyleSheetDrawingTest, DrawableButtonsRestyleTheirIcon)
{
    juce::DrawableButton button ("icon", juce::DrawableButton::ImageFitted);
    button.setImages (sheet.getIcon (StyleSheet::pauseIcon));
    button.setSize (40, 40);
    // The restyling happens while the button is drawn, so the image is discarded and the button's
    // own icon is inspected afterwards.
    render (button);

    auto* shape = dynamic_cast<juce::DrawableShape*> (button.getNormalImage());
    ASSERT_NE (shape, nullptr);
    // The brightness is raised by 0.33 and wraps past 1: 0.8 would become 0.13, and the stroke
    // would then have 0.13 * 0.8 + 0.2 = 0.304.
    const auto base = std::fmod (sheet.findColour (StyleSheet::baseColourId).getBrightness() + 0.33f, 1.0f);
    EXPECT_NEAR (shape->getStrokeFill().colour.getBrightness(), base * 0.8f + 0.2f, 0.01f);
    EXPECT_EQ (shape->getStrokeType().getStrokeThickness(), 1.5f);
}

TEST_F (StyleSheetDrawingTest, PureResults)
{
    EXPECT_EQ (StyleSheet::capitaliseFirst (""), "");
    EXPECT_EQ (StyleSheet::capitaliseFirst ("level"), "Level");
    // Only the part before the underscore is kept, with its first letter capitalised.
    EXPECT_EQ (StyleSheet::getTableHeaderText ("user_Name"), "User");
    EXPECT_EQ (StyleSheet::getTableHeaderText ("level"), "Level");
    EXPECT_EQ (sheet.getDefaultScrollbarWidth(), 10);
    EXPECT_NEAR (StyleSheet::getPopupMenuHueOffset (200, 100), 0.022f, 1.0e-6f);
}
