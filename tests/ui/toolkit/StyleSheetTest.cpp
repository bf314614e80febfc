/*
 * Exercises the shared sheet from getOrCreate through its named colour ids and its icon paths. A
 * call to setSeedColour changes that one instance in place, so each check depends on the latest
 * seed set before it.
 */
#include "ui/toolkit/StyleSheet.h"
#include "support/JuceTest.h"

using rivetta::test::JuceTest;

class StyleSheetTest : public JuceTest
{};

TEST_F (StyleSheetTest, PaletteFollowsTheSeed)
{
    auto& sheet = StyleSheet::getOrCreate();
    EXPECT_EQ (StyleSheet::getCurrent(), &sheet);
    EXPECT_EQ (&StyleSheet::getOrCreate(), &sheet); // one instance

    for (const int id : { 10000, 10001, 10005, 10006, 10022, 10028, 10029 })
        EXPECT_TRUE (sheet.isColourSpecified (id)) << id;

    const auto seed = juce::Colour (0xff336699);
    sheet.setSeedColour (seed, 0.2f, 0.3f);
    EXPECT_EQ (sheet.findColour (StyleSheet::seedColourId), seed);
    EXPECT_EQ (sheet.getSaturation(), 0.2f);
    EXPECT_EQ (sheet.getContrast(), 0.3f);
    // The hue is compared with a tolerance because colours are stored in 8-bit channels, and
    // rounding them shifts the hue slightly.
    EXPECT_NEAR (sheet.findColour (StyleSheet::baseColourId).getHue(), seed.getHue(), 0.02f);
    EXPECT_EQ (sheet.findColour (StyleSheet::muteColourId), juce::Colour (0xffffff00));
    EXPECT_EQ (sheet.findColour (StyleSheet::soloColourId), juce::Colour (0xffadd8e6));

    // Text stays readable: near black on a bright seed, near white on a dark one.
    EXPECT_LT (sheet.findColour (StyleSheet::textColourId).getBrightness(), 0.2f);
    // Here the brightest channel is 0x3a, or 58 / 255 = 0.23, so the dark rule gives text of about
    // 0.93.
    sheet.setSeedColour (juce::Colour (0xff1a2a3a), 0.2f, 0.0f);
    EXPECT_GT (sheet.findColour (StyleSheet::textColourId).getBrightness(), 0.6f);
}

TEST_F (StyleSheetTest, IconsByIndex)
{
    auto& sheet = StyleSheet::getOrCreate();
    for (const int i : { (int) StyleSheet::recordIcon, (int) StyleSheet::playIcon, (int) StyleSheet::stopIcon,
                         (int) StyleSheet::addIcon, (int) StyleSheet::stackIcon, (int) StyleSheet::clearIcon,
                         (int) StyleSheet::nextIcon, (int) StyleSheet::previousIcon })
        EXPECT_FALSE (sheet.getIconPath (i).isEmpty()) << i;
    EXPECT_TRUE (sheet.getIconPath (75).isEmpty());
    EXPECT_TRUE (sheet.getIconPath (-1).isEmpty());
    // numIcons is one past the last index; like a negative index, it yields an empty path.
    EXPECT_TRUE (sheet.getIconPath (StyleSheet::numIcons).isEmpty());
}
