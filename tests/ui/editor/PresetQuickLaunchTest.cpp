// The quick-launch strip: its slots by width, storing, loading and emptying presets, and the favourites
// list it reads and writes back.
#include "ui/editor/PresetQuickLaunch.h"

#include "ui/toolkit/StyleSheet.h"

#include "support/MouseTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/RenderTestSupport.h"

using namespace rivetta::test;

class PresetQuickLaunchTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        StyleSheet::getOrCreate();
        // The trees have to exist before the name can be set in them. "Warm" then is the current
        // preset's name, the one a click on an empty slot stores.
        processor.createMetaAndStateTrees();
        processor.getMetaTree().setProperty ("name", "Warm", nullptr);
    }

    TestProcessor processor { 2, "Reverb" };
};

TEST_F (PresetQuickLaunchTest, TheStripShowsSlotsByItsWidth)
{
    struct Case
    {
        int width, shown, slotWidth;
    };
    // The strip keeps 4 pixels free on each side and divides the rest evenly, dropping fractions:
    // 800 / 8 = 100, 342 / 4 = 85 and 1492 / 10 = 149. At a width of 1500 all ten slots are in
    // use, so they grow wider.
    for (const auto& c : { Case { 808, 8, 100 }, Case { 350, 4, 85 }, Case { 1500, 10, 149 } })
    {
        PresetQuickLaunch strip (processor);
        strip.setSize (c.width, 35);
        for (int i = 0; i < PresetQuickLaunch::numSlots; ++i)
        {
            EXPECT_EQ (strip.getButton (i).isVisible(), i < c.shown) << c.width << " slot " << i;
            if (i < c.shown)
                EXPECT_EQ (strip.getButton (i).getWidth(), c.slotWidth) << c.width;
        }
        EXPECT_EQ (strip.getButton (0).getBounds(), juce::Rectangle<int> (4, 4, c.slotWidth, 27)) << c.width;
    }
}

TEST_F (PresetQuickLaunchTest, ClicksStoreLoadAndEmptyASlot)
{
    PresetQuickLaunch strip (processor);
    strip.setSize (808, 35);
    auto& slot = strip.getButton (0);
    const auto w = (float) slot.getWidth();

    // The same slot answers by its state and by where it is hit. Empty, it stores the current
    // preset. Filled, it loads its preset, except in its last 24 pixels: in a slot 100 wide, x 75
    // loads and x 76 empties.
    click (slot, { 10.0f, 10.0f });
    EXPECT_EQ (slot.getPresetName(), "Warm");
    EXPECT_TRUE (processor.presetListScanned);

    click (slot, { w - 25.0f, 10.0f });
    EXPECT_EQ (processor.hookCalls->lastPresetFileRequested, "Warm");
    EXPECT_EQ (slot.getPresetName(), "Warm");

    click (slot, { w - 24.0f, 10.0f });
    EXPECT_TRUE (slot.getPresetName().isEmpty());
    EXPECT_EQ (slot.getPresetIndex(), -1);
}

TEST_F (PresetQuickLaunchTest, TheFavouritesListFillsTheSlotsAndGetsThemBack)
{
    // The strip takes this list when it is built and writes its slots back when it is destroyed,
    // which is why it lives in a block of its own and the list is checked after the block.
    processor.favouritePresets = { "Warm", "Cold", "Wide" };
    {
        PresetQuickLaunch strip (processor);
        strip.setSize (1500, 35);
        EXPECT_EQ (strip.getButton (1).getPresetName(), "Cold");
        for (int i = 3; i < PresetQuickLaunch::numSlots; ++i)
            EXPECT_TRUE (strip.getButton (i).getPresetName().isEmpty()) << i;

        // The slot of the current preset draws its name in the accent colour.
        auto& current = strip.getButton (0);
        const auto image = render (current);
        const auto accent = current.findColour (StyleSheet::accentColourId);
        bool accentInk = false;
        // The search leaves out the slot's border and its right end, where clicks empty it. One
        // pixel near the accent colour is enough, with a tolerance because the edges of drawn text
        // blend with what lies behind.
        for (int y = 4; y < current.getHeight() - 4 && ! accentInk; ++y)
            for (int x = 10; x < current.getWidth() - 29 && ! accentInk; ++x)
                accentInk = coloursMatch (image.getPixelAt (x, y), accent, 30);
        EXPECT_TRUE (accentInk);
    }

    // Three names went in and ten entries come out: the seven slots without a preset are written
    // as empty entries instead of being left off.
    ASSERT_EQ (processor.favouritePresets.size(), 10);
    EXPECT_EQ (processor.favouritePresets[2], "Wide");
    for (int i = 3; i < 10; ++i)
        EXPECT_TRUE (processor.favouritePresets[i].isEmpty()) << i;

    processor.saveSettings();
    // Empty slots are saved too, so all ten keys must exist after a save.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (processor.settingsTree.hasProperty ("favorite" + juce::String (i))) << i;
    EXPECT_EQ (processor.settingsTree["favorite1"].toString(), "Cold");

    // The buttons left the processor's listeners with the strip: a later change report reaches none.
    processor.updateHostDisplay();
    // Gives a report that is delivered later the time to arrive, now that the strip and its
    // buttons are gone.
    pumpMessages (20);
}
