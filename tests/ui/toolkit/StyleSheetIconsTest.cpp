/*
 * Tests the style sheet's icon set: its size, the looks of selected icons, and which of them
 * change when the icons are rebuilt or the palette gets a new seed colour. Look takes a snapshot
 * of an icon for comparison before and after a change, while mapsOnto checks that one path is a
 * transformed copy of another. Each test creates its own sheet, so recolouring one does not affect
 * the other.
 */
#include "ui/toolkit/StyleSheet.h"

#include "support/JuceTest.h"

#include <functional>

namespace
{
using rivetta::test::JuceTest;

// Holds copies of the path, fills and stroke thickness instead of a pointer to the icon, so a
// snapshot stays valid and unchanged when the sheet rebuilds its icons.
struct Look
{
    juce::Path path;
    juce::FillType stroke, fill;
    float thickness;

    explicit Look (const juce::DrawablePath& icon)
        : path (icon.getPath()),
          stroke (icon.getStrokeFill()),
          fill (icon.getFill()),
          thickness (icon.getStrokeType().getStrokeThickness())
    {}

    bool operator== (const Look& other) const
    {
        return path == other.path && stroke == other.stroke && fill == other.fill && thickness == other.thickness;
    }
};

// True when every point of b is the point of a under the mapping (within 1e-4), element by element.
testing::AssertionResult mapsOnto (const juce::Path& a,
                                   const juce::Path& b,
                                   const std::function<juce::Point<float> (juce::Point<float>)>& map)
{
    // The two iterators advance in step, so both the kind and the order of the elements must
    // agree, not just the outline.
    juce::Path::Iterator ia (a), ib (b);
    int element = 0;
    while (ia.next())
    {
        if (! ib.next())
            return testing::AssertionFailure() << "second path ends at element " << element;
        if (ia.elementType != ib.elementType)
            return testing::AssertionFailure() << "element " << element << " differs in type";

        const juce::Point<float> pa[] = { { ia.x1, ia.y1 }, { ia.x2, ia.y2 }, { ia.x3, ia.y3 } };
        const juce::Point<float> pb[] = { { ib.x1, ib.y1 }, { ib.x2, ib.y2 }, { ib.x3, ib.y3 } };
        // Only this many of the three point slots belong to the current element: a cubic uses
        // three, a quadratic two, a close none, and a start or line one. The remaining slots must
        // not be compared.
        const int points = ia.elementType == juce::Path::Iterator::cubicTo       ? 3
                           : ia.elementType == juce::Path::Iterator::quadraticTo ? 2
                           : ia.elementType == juce::Path::Iterator::closePath   ? 0
                                                                                 : 1;
        for (int i = 0; i < points; ++i)
        {
            const auto expected = map (pa[i]);
            if (expected.getDistanceFrom (pb[i]) > 1.0e-4f)
                return testing::AssertionFailure() << "element " << element << " point " << i << ": "
                                                   << pb[i].toString() << " instead of " << expected.toString();
        }
        ++element;
    }
    // The loop ends with the first path, so elements left over in the second have to be detected
    // separately.
    if (ib.next())
        return testing::AssertionFailure() << "second path is longer";
    // Two empty paths would match trivially, so an empty pair counts as a failure.
    return element > 0 ? testing::AssertionSuccess() : testing::AssertionFailure() << "empty path";
}
} // namespace

class StyleSheetIconsTest : public JuceTest
{};

TEST_F (StyleSheetIconsTest, TheSetHasEightyThreeIconsAndTheNamedLooks)
{
    StyleSheet sheet;

    for (int i = 0; i < StyleSheet::numIcons; ++i)
    {
        ASSERT_NE (sheet.getIcon (i), nullptr) << i;
        // Icon 75 exists like the others but is the only one allowed an empty path.
        EXPECT_EQ (sheet.getIconPath (i).isEmpty(), i == 75) << i;
    }
    EXPECT_EQ (StyleSheet::numIcons, 83);
    // One past the last index gives null, and a negative index gives an empty path.
    EXPECT_EQ (sheet.getIcon (83), nullptr);
    EXPECT_TRUE (sheet.getIconPath (-1).isEmpty());

    const auto& powerOn = *sheet.getIcon (1);
    EXPECT_EQ (powerOn.getStrokeFill(), juce::FillType (juce::Colour (0xffffd700)));
    EXPECT_EQ (powerOn.getStrokeType().getStrokeThickness(), 4.0f);
    EXPECT_EQ (powerOn.getFill(), juce::FillType (juce::Colour (0x80ffd700)));

    // Mirrored curves.
    EXPECT_TRUE (mapsOnto (sheet.getIconPath (76), sheet.getIconPath (77), [] (auto p) { return juce::Point<float> (-p.x, p.y - 20.0f); }));
    // Reflects across y = 15, so a point at y = 10 lands at 20; the next pair reflects across y =
    // 10. The pair before is mirrored left to right and also moved up by 20.
    EXPECT_TRUE (mapsOnto (sheet.getIconPath (78), sheet.getIconPath (79), [] (auto p) { return juce::Point<float> (p.x, 30.0f - p.y); }));
    EXPECT_TRUE (mapsOnto (sheet.getIconPath (80), sheet.getIconPath (81), [] (auto p) { return juce::Point<float> (p.x, 20.0f - p.y); }));
}

TEST_F (StyleSheetIconsTest, RebuildsRedrawNoiseAndFollowThePalette)
{
    StyleSheet sheet;

    // Both snapshots must be taken before the rebuild. Icon 69 has to come out different
    // afterwards, while icon 8 must stay identical.
    const Look noise (*sheet.getIcon (69)), play (*sheet.getIcon (8));
    sheet.rebuildIcons();
    EXPECT_FALSE (Look (*sheet.getIcon (69)) == noise);
    EXPECT_TRUE (Look (*sheet.getIcon (8)) == play);

    const Look record (*sheet.getIcon (3)), stop (*sheet.getIcon (13));
    const auto oldText = sheet.findColour (10006);
    sheet.setSeedColour (juce::Colour (0xffc08040), 0.2f, 0.5f);
    const auto text = sheet.findColour (10006);
    // If the new seed left this colour unchanged, the stroke checks below would pass even for
    // icons that were never recoloured.
    ASSERT_NE (text, oldText);

    // These icons take their stroke from colour 10006, so they must show the new value; the three
    // checks after the loop cover icons tied to other palette entries.
    for (const int i : { 9, 20, 21, 23, 26, 28, 33, 35, 37 })
        EXPECT_EQ (sheet.getIcon (i)->getStrokeFill(), juce::FillType (text)) << i;
    EXPECT_EQ (sheet.getIcon (20)->getFill(), juce::FillType (sheet.findColour (10000)));
    EXPECT_EQ (sheet.getIcon (30)->getStrokeFill(), juce::FillType (sheet.findColour (10020)));
    EXPECT_EQ (sheet.getIcon (54)->getStrokeFill(), juce::FillType (sheet.findColour (10005)));

    // Icons 3, 8 and 13 do not depend on the palette. The snapshot of icon 8 dates from before the
    // rebuild, so it has to survive both changes.
    EXPECT_TRUE (Look (*sheet.getIcon (3)) == record);
    EXPECT_TRUE (Look (*sheet.getIcon (8)) == play);
    EXPECT_TRUE (Look (*sheet.getIcon (13)) == stop);
}
