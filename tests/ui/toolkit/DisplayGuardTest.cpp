/*
 * Checks that one style sheet becomes the default look and feel and stays it, and that
 * DisplayGuard gives usable screen areas with or without a display. The shift of a
 * ColorShiftingComponent depends on those areas, so the last test renders one in both situations.
 * Expected areas assume a 1920 x 1080 screen.
 */
#include "platform/DisplayGuard.h"

#include "app/MySharedData.h"
#include "support/RenderTestSupport.h"
#include "support/TempDataRoot.h"
#include "ui/toolkit/ColorShiftingComponent.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/StyleSheet.h"

using namespace rivetta::test;

namespace
{
// An unset DISPLAY counts the same as an empty one.
bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

struct Shifting : public ColorShiftingComponent
{
    // The shift comes first so that the background is painted in the updated colours.
    void paint (juce::Graphics& g) override
    {
        updateShiftedColours();
        paintPanelBackground (g, *this);
    }
};
} // namespace

class DisplayGuardTest : public DataRootTest
{};

TEST_F (DisplayGuardTest, OneStyleSheetIsInstalled)
{
    // The test needs a start without a style sheet, or it could not tell creating one from finding
    // one.
    ASSERT_EQ (StyleSheet::getCurrent(), nullptr);
    ensureStyleSheet();
    auto* installed = &juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE (dynamic_cast<StyleSheet*> (installed), nullptr);

    ensureStyleSheet();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);

    // The shared data keeps the one already installed.
    auto shared = getSharedData();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), installed);
}

TEST_F (DisplayGuardTest, UserAreasComeFromTheDisplay)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs the virtual display";

    juce::Component c;
    c.setBounds (100, 100, 50, 50);
    EXPECT_EQ (DisplayGuard::userAreaFor (c), juce::Rectangle<int> (0, 0, 1920, 1080));
    EXPECT_EQ (DisplayGuard::mainUserArea(), juce::Rectangle<int> (0, 0, 1920, 1080));
    EXPECT_EQ (DisplayGuard::allUserAreas().getFirst(), DisplayGuard::mainUserArea());
}

// Also run by its own ctest entry with DISPLAY unset: JUCE then knows no display.
TEST_F (DisplayGuardTest, RendersThroughTheDefaultAreaWithoutADisplay)
{
    if (! hasDisplay())
    {
        EXPECT_TRUE (juce::Desktop::getInstance().getDisplays().displays.isEmpty());
        EXPECT_EQ (DisplayGuard::mainUserArea(), DisplayGuard::getDefaultArea());
        EXPECT_EQ (DisplayGuard::allUserAreas(), juce::Array<juce::Rectangle<int>> { DisplayGuard::getDefaultArea() });
    }

    StyleSheet::getOrCreate();
    juce::Component parent;
    // (960, 540) is the middle of 1920 x 1080. The child fills the parent and shares that centre,
    // so its distance is 0 and the hue shift is the bare 0.02.
    parent.setBounds (juce::Rectangle<int> (400, 300).withCentre ({ 960, 540 }));
    Shifting child;
    parent.addAndMakeVisible (child);
    child.setBounds (parent.getLocalBounds());

    const auto image = render (parent);
    EXPECT_EQ (child.getHueShift(), 0.02f);
    // Halfway down the left edge: any alpha there shows that the panel was really painted.
    EXPECT_GT (image.getPixelAt (1, 150).getAlpha(), 0);
    EXPECT_EQ (DisplayGuard::userAreaFor (child), juce::Rectangle<int> (0, 0, 1920, 1080));
}
