/*
 * Checks how a StyleSheet turns a seed colour, a saturation and a contrast into a palette. The
 * first test reads a fresh sheet: its defaults, fixed colours, unset ids and the JUCE ids that
 * follow palette entries. The second passes arguments to two sheets through setSeedColour and
 * compares the results, so a clamp or a lost hue shows up as different input giving equal output.
 * Both tests build local sheets, so neither sees a seed set by the other.
 */
#include "ui/toolkit/StyleSheet.h"

#include "support/JuceTest.h"

#include <map>

namespace
{
using rivetta::test::JuceTest;

// Every palette id the sheet has set, with its colour.
std::map<int, juce::uint32> paletteOf (const StyleSheet& sheet)
{
    std::map<int, juce::uint32> colours;
    // Unset ids are skipped because findColour would still return a fallback for them. Two maps
    // are therefore equal only if the same ids are set and their colours match.
    for (int id = 10000; id <= 10034; ++id)
        if (sheet.isColourSpecified (id))
            colours[id] = sheet.findColour (id).getARGB();
    return colours;
}

// Rounds to whole 8-bit steps, so a tolerance of 1 in the tests means one channel step.
int brightness255 (juce::Colour c) { return juce::roundToInt (c.getBrightness() * 255.0f); }

// Compares by value: outline, stroke and both fills. Other state of the drawable, such as its
// transform, does not count.
bool iconsEqual (const juce::DrawablePath& a, const juce::DrawablePath& b)
{
    return a.getPath() == b.getPath() && a.getStrokeType() == b.getStrokeType() && a.getFill() == b.getFill()
           && a.getStrokeFill() == b.getStrokeFill();
}
} // namespace

class StyleSheetPaletteTest : public JuceTest
{};

TEST_F (StyleSheetPaletteTest, FreshSheetHasTheDefaultPaletteAndScheme)
{
    StyleSheet sheet;
    const auto sky = juce::Colour (0xff87ceeb);
    // The default seed keeps the hue and saturation of sky blue but drops its brightness to 0.1,
    // which puts a fresh sheet under the dark rules.
    const auto seed = juce::Colour (sky.getHue(), sky.getSaturation(), 0.1f, (juce::uint8) 0xff);

    EXPECT_EQ (sheet.getSaturation(), 1.0f);
    EXPECT_EQ (sheet.getContrast(), 0.0f);
    EXPECT_EQ (StyleSheet::getDefaultSeed(), seed);
    EXPECT_EQ (sheet.findColour (10022), seed);

    const std::pair<int, juce::uint32> fixed[] = { { 10033, 0xffffffff }, { 10024, 0xffff0000 }, { 10030, 0xffff4500 }, { 10025, 0xff008000 }, { 10026, 0xff0000ff }, { 10027, 0xff808080 }, { 10028, 0xffffff00 }, { 10029, 0xffadd8e6 } };
    for (const auto& [id, argb] : fixed)
        EXPECT_EQ (sheet.findColour (id).getARGB(), argb) << id;

    for (const int id : { 10003, 10004, 10011, 10012, 10013, 10014, 10015, 10016, 10018, 10019 })
        EXPECT_FALSE (sheet.isColourSpecified (id)) << id;
    // The range 10000 to 10034 holds 35 ids; less the ten unset ones above, 25 remain.
    EXPECT_EQ (paletteOf (sheet).size(), 25u);

    // Dark rules: text brightness v = 0.1 + 0.7.
    const auto text = sheet.findColour (10006);
    // 0.8 * 255 = 204.
    EXPECT_NEAR (brightness255 (text), 204, 1);
    EXPECT_NEAR (text.getSaturation(), 0.07f, 0.01f);

    EXPECT_EQ (sheet.findColour (juce::ResizableWindow::backgroundColourId), sheet.findColour (10020));
    EXPECT_EQ (sheet.findColour (juce::ComboBox::backgroundColourId), sheet.findColour (10034));
    EXPECT_EQ (sheet.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ (sheet.findColour (juce::HyperlinkButton::textColourId), sheet.findColour (10023));
    EXPECT_EQ (sheet.findColour (juce::Slider::thumbColourId), sheet.findColour (10000).withBrightness (0.8f));
}

TEST_F (StyleSheetPaletteTest, SeedRules)
{
    StyleSheet sheet, reference;
    const auto seed = juce::Colour (0xff336699);

    // Saturation arguments are clamped to 0.05..0.25 for the palette but stored as given.
    for (const auto& [given, clamped] : { std::pair<float, float> { 0.0f, 0.05f }, { 1.0f, 0.25f } })
    {
        // The sheet gets the raw value and the reference the limit, for example 0.0 against 0.05.
        // Equal palettes then prove the clamp without spelling out any colour.
        sheet.setSeedColour (seed, given, 0.0f);
        reference.setSeedColour (seed, clamped, 0.0f);
        EXPECT_EQ (paletteOf (sheet), paletteOf (reference)) << given;
        EXPECT_EQ (sheet.getSaturation(), given);
    }

    // Brightness 0.5 counts as bright: text brightness 0, list background brighter than the base.
    sheet.setSeedColour (juce::Colour (0.6f, 0.5f, 0.5f, 1.0f), 0.2f, 0.0f);
    EXPECT_EQ (sheet.findColour (10006).getARGB(), 0xff000000u);
    EXPECT_EQ (sheet.findColour (10034), sheet.findColour (10000).withMultipliedBrightness (1.1f));

    // Just below the threshold the dark rules apply. Text brightness would be 0.49 + 0.7 = 1.19,
    // which ends up at full, 255, and the list background becomes darker than the base instead of
    // brighter.
    sheet.setSeedColour (juce::Colour (0.6f, 0.5f, 0.49f, 1.0f), 0.2f, 0.0f);
    EXPECT_NEAR (brightness255 (sheet.findColour (10006)), 255, 1);
    EXPECT_NEAR (sheet.findColour (10006).getSaturation(), 0.07f, 0.01f);
    EXPECT_EQ (sheet.findColour (10034), sheet.findColour (10000).withMultipliedBrightness (0.25f));

    // Contrast -1 takes the accent's saturation to 0 before the gold mix, so the seed's hue is gone.
    sheet.setSeedColour (juce::Colour (0.1f, 0.6f, 0.3f, 1.0f), 0.2f, -1.0f);
    reference.setSeedColour (juce::Colour (0.6f, 0.6f, 0.3f, 1.0f), 0.2f, -1.0f);
    EXPECT_EQ (sheet.findColour (10005), reference.findColour (10005));
    // The base colours must still differ, otherwise the equal accents could merely mean that the
    // seed was ignored.
    EXPECT_NE (sheet.findColour (10000), reference.findColour (10000));

    sheet.setSeedColour (seed, 0.2f, 1.0f);
    // Contrast 2 gives the same accent as 1, yet the getter returns the 2 as it was passed.
    reference.setSeedColour (seed, 0.2f, 2.0f);
    EXPECT_EQ (sheet.findColour (10005), reference.findColour (10005));
    EXPECT_EQ (reference.getContrast(), 2.0f);

    // A grey seed gives every colour derived from its hue hue 0; the panels still get saturation L.
    sheet.setSeedColour (juce::Colour (0xff404040), 0.2f, 0.0f);
    for (const int id : { 10021, 10000, 10001, 10020, 10002, 10006, 10007, 10008, 10017, 10034 })
        EXPECT_EQ (sheet.findColour (id).getHue(), 0.0f) << id;
    EXPECT_GT (sheet.findColour (10020).getSaturation(), 0.1f);

    // The same arguments twice: the same palette and icons, all but the noise icon.
    reference.setSeedColour (juce::Colour (0xff404040), 0.2f, 0.0f);
    // The two sheets have been through different seeds by now, so equality also shows that nothing
    // from earlier calls lingers in the palette.
    EXPECT_EQ (paletteOf (sheet), paletteOf (reference));
    for (int i = 0; i < StyleSheet::numIcons; ++i)
        if (i != StyleSheet::noiseIcon)
            EXPECT_TRUE (iconsEqual (*sheet.getIcon (i), *reference.getIcon (i))) << i;
}
