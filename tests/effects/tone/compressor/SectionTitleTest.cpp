#include "effects/tone/compressor/SectionTitle.h"

#include "support/JuceTest.h"

using rivetta::test::JuceTest;

class SectionTitleTest : public JuceTest
{
};

TEST_F (SectionTitleTest, PaintsAWashTheTitleAndAHalfTransparentRuleAlongTheBottom)
{
    juce::Component parent, panel;
    parent.addAndMakeVisible (panel);
    parent.setColour (10020, juce::Colours::red); // found on the parent
    panel.setColour (10001, juce::Colours::blue);
    panel.setColour (10008, juce::Colours::white);
    panel.setColour (10006, juce::Colour (0xff00ff00));

    juce::Image image (juce::Image::ARGB, 120, 40, true);
    {
        juce::Graphics g (image);
        drawSectionTitle (g, panel, "Dynamics", 10.0f, 5.0f, 100.0f, 20.0f);
    }

    // the rule: the text colour at half alpha, along y + h only
    for (int x = 10; x < 110; x += 7)
    {
        const auto rule = image.getPixelAt (x, 25);
        EXPECT_NEAR (rule.getAlpha(), 128, 2) << x;
        EXPECT_GT (rule.getGreen(), 250) << x;
        EXPECT_LT (rule.getRed(), 5) << x;
        EXPECT_EQ (image.getPixelAt (x, 26).getAlpha(), 0) << x;
    }

    // the wash: panel colour at the top centre, blending towards the corners
    const auto centre = image.getPixelAt (60, 5);
    EXPECT_GT (centre.getRed(), 240);
    EXPECT_LT (centre.getBlue(), 20);
    const auto corner = image.getPixelAt (10, 5);
    EXPECT_GT (corner.getBlue(), 200);
    EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0); // nothing outside the rectangle

    // the title in white somewhere in the middle band
    int white = 0;
    for (int y = 8; y < 22; ++y)
        for (int x = 20; x < 100; ++x)
            if (const auto p = image.getPixelAt (x, y); p.getRed() > 200 && p.getGreen() > 200 && p.getBlue() > 200)
                ++white;
    EXPECT_GT (white, 10);
}
