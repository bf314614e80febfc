/*
 * Checks that a StyleSheet answers font requests with one of two embedded typefaces, and how long
 * those faces live. Sheets that exist together share one Typefaces holder, which goes away with
 * the last of them. The remaining tests compare the embedded bytes with the font files and the
 * rendered text with text drawn directly from the faces.
 */
#include "ui/toolkit/StyleSheet.h"

#include "support/JuceTest.h"
#include "support/RenderTestSupport.h"

using namespace rivetta::test;

class StyleSheetTypefacesTest : public JuceTest
{};

TEST_F (StyleSheetTypefacesTest, EveryFontIsOneOfTheTwoEmbeddedFaces)
{
    StyleSheet sheet;
    const auto& faces = *sheet.getTypefaces();
    // Stops here on a null face, since the comparisons below could otherwise pass as null equal to
    // null.
    ASSERT_NE (faces.semiBold, nullptr);
    ASSERT_NE (faces.semiBoldItalic, nullptr);

    for (const auto* family : { "Courier New", "Arial", "Times", "" })
    {
        // Only the italic flag selects the italic face. Bold, light and plain requests all get the
        // same upright one.
        EXPECT_EQ (sheet.getTypefaceForFont (juce::Font (family, 12.0f, juce::Font::italic)), faces.semiBoldItalic) << family;
        EXPECT_EQ (sheet.getTypefaceForFont (juce::Font (family, 12.0f, juce::Font::bold | juce::Font::italic)), faces.semiBoldItalic);
        EXPECT_EQ (sheet.getTypefaceForFont (juce::Font (family, 12.0f, juce::Font::bold)), faces.semiBold) << family;
        EXPECT_EQ (sheet.getTypefaceForFont (juce::Font (family, "Light", 12.0f)), faces.semiBold) << family;
        EXPECT_EQ (sheet.getTypefaceForFont (juce::Font (family, 12.0f, juce::Font::plain)), faces.semiBold) << family;
    }
}

TEST_F (StyleSheetTypefacesTest, OneHolderWhileAnySheetLives)
{
    ASSERT_EQ (StyleSheet::getCurrent(), nullptr); // no other sheet keeps the faces alive

    // A weak pointer watches the holder without owning it; a shared pointer here would keep it
    // alive and the expiry check below would fail.
    std::weak_ptr<StyleSheet::Typefaces> first;
    {
        StyleSheet a;
        auto b = std::make_unique<StyleSheet>();
        EXPECT_EQ (a.getTypefaces(), b->getTypefaces());
        first = a.getTypefaces();
        // Destroying one of the two sheets must leave the holder alive, because the other still
        // uses it.
        b.reset();
        EXPECT_FALSE (first.expired());
    }
    EXPECT_TRUE (first.expired());

    // A sheet made after the expiry has to get usable faces again.
    StyleSheet later;
    ASSERT_NE (later.getTypefaces(), nullptr);
    EXPECT_NE (later.getTypefaces()->semiBold, nullptr);
}

TEST_F (StyleSheetTypefacesTest, EmbeddedDataIsTheResourceFiles)
{
    // The resources folder is expected next to the test source directory.
    const auto fonts = juce::File (RIVETTA_TEST_SOURCE_DIR).getSiblingFile ("resources").getChildFile ("fonts");
    juce::MemoryBlock upright, italic;
    ASSERT_TRUE (fonts.getChildFile ("Poppins_600SemiBold.ttf").loadFileAsData (upright));
    ASSERT_TRUE (fonts.getChildFile ("Poppins_600SemiBold_Italic.ttf").loadFileAsData (italic));

    EXPECT_EQ (StyleSheet::Typefaces::getFontData (false), upright);
    EXPECT_EQ (StyleSheet::Typefaces::getFontData (true), italic);
    // The sizes are pinned as well, so replacing a font file means updating these numbers even
    // when the embedded copy matches.
    EXPECT_EQ (upright.getSize(), 155232u);
    EXPECT_EQ (italic.getSize(), 178584u);
}

TEST_F (StyleSheetTypefacesTest, TextRendersInPoppinsWhateverTheFamily)
{
    // The sheet must exist before the first draw: the lambda is not given one, and JUCE asks the
    // default LookAndFeel for a font's typeface.
    auto& sheet = StyleSheet::getOrCreate();

    auto draw = [] (juce::Font font) {
        return renderWith (80, 40, [font] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawText ("Ag", 0, 0, 80, 40, juce::Justification::centred, false);
        });
    };

    const auto upright = draw (juce::Font ("Courier New", 30.0f, juce::Font::plain));
    const auto italic = draw (juce::Font ("Courier New", 30.0f, juce::Font::italic));
    // Without ink, two blank images would pass the equality checks below.
    EXPECT_TRUE (hasInk (upright, upright.getBounds()));
    EXPECT_TRUE (rendersDiffer (upright, italic, upright.getBounds(), 24));
    // The expected image uses the face itself, set to the same height of 30, so only the typeface
    // lookup could make a difference.
    EXPECT_TRUE (rendersEqual (upright, draw (juce::Font (sheet.getTypefaces()->semiBold).withHeight (30.0f))));
    EXPECT_TRUE (rendersEqual (italic, draw (juce::Font (sheet.getTypefaces()->semiBoldItalic).withHeight (30.0f))));
}
