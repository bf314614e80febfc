/*
 * Checks the quantisation menus and how a slider offers and applies them. The menu builder turns a
 * beat type or a scale mask into items whose ids carry the value plus an offset, 50000 for beats
 * and 40000 for scales. The slider hangs these menus under its context menu, and a picked id goes
 * back through its result handler into the parameter's value object.
 */
#include "framework/MidiParam.h"
#include "ui/effect_editors/QuantisationMenu.h"
#include "ui/toolkit/QM_Slider.h"

#include "support/TempDataRoot.h"

#include <vector>

using namespace rivetta::test;

namespace
{
// Holds copies of an item's properties, so the results can be read after a temporary menu is gone.
struct Item
{
    int id;
    juce::String text;
    bool ticked;
    bool enabled;
};

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    // The iterator does not descend into sub-menus by default, so only the top level is listed.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back ({ it.getItem().itemID, it.getItem().text, it.getItem().isTicked, it.getItem().isEnabled });
    return items;
}

juce::StringArray tickedIn (const juce::PopupMenu& menu)
{
    // A list rather than a single text, so that no tick and several ticks both show up in a
    // comparison.
    juce::StringArray ticked;
    for (const auto& item : itemsOf (menu))
        if (item.ticked)
            ticked.add (item.text);
    return ticked;
}

// The titles of a slider's quantisation sub-menus, in menu order, with the ids each holds.
std::vector<std::pair<juce::String, std::vector<int>>> quantisationSubMenus (QM_Slider& slider)
{
    std::vector<std::pair<juce::String, std::vector<int>>> found;
    // Kept in a local because the loop reads items and sub-menus that belong to it.
    const auto menu = slider.createContextMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (const auto& item = it.getItem(); item.subMenu != nullptr && item.text.contains ("Quantization"))
        {
            std::vector<int> ids;
            for (const auto& sub : itemsOf (*item.subMenu))
                ids.push_back (sub.id);
            found.emplace_back (item.text, ids);
        }
    return found;
}
} // namespace

class QuantisationMenu : public DataRootTest
{
};

TEST_F (QuantisationMenu, BeatItemsComeInOrderWithTheirIdsAndNoneTickedForNoType)
{
    // Each id is 50000 plus the beat type. Type 1 has no item, so the ids jump from 50000 to
    // 50002.
    const std::vector<std::pair<int, const char*>> beat { { 50000, "none" }, { 50002, "dotted" }, { 50003, "straight" }, { 50004, "triplets" }, { 50005, "common" }, { 50006, "all ints" } };

    const auto items = itemsOf (createQuantisationMenu (3, false));
    ASSERT_EQ (items.size(), beat.size());
    for (size_t i = 0; i < beat.size(); ++i)
    {
        EXPECT_EQ (items[i].id, beat[i].first) << i;
        EXPECT_EQ (items[i].text, beat[i].second) << i;
        EXPECT_TRUE (items[i].enabled) << i;
    }

    // Types -1 and 0 both count as "none". Type 1 has no item and 7 lies past the last one, so
    // neither ticks anything.
    const std::vector<std::pair<int, juce::StringArray>> ticks { { -1, { "none" } }, { 0, { "none" } }, { 1, {} }, { 7, {} }, { 3, { "straight" } }, { 6, { "all ints" } } };
    for (const auto& [type, expected] : ticks)
        EXPECT_EQ (tickedIn (createQuantisationMenu (type, false)), expected) << "type " << type;
}

TEST_F (QuantisationMenu, ScaleItemsCarryTheirMasksAndOnlyAnExactMaskIsTicked)
{
    // Bit n of a mask stands for the note n semitones above the root. 2741 sets bits 0, 2, 4, 5,
    // 7, 9 and 11, the major scale, while 4095 sets all twelve.
    const std::vector<std::pair<int, const char*>> scales {
        { 1, "none" }, { 4095, "semis" }, { 2741, "major" }, { 1453, "minor" }, { 661, "maj pent" }, { 1193, "min pent" }, { 669, "maj blue" }, { 1257, "min blue" }, { 1459, "spanish" }, { 2483, "gypsy" }, { 1717, "mixolydian" }, { 1709, "dorian" }, { 1451, "phrygian" }, { 2773, "locrian" }, { 1365, "whole tone" }, { 2925, "diminished" }, { 1755, "half Dim" }, { 2733, "Mel Minor Asc" }
    };

    const auto items = itemsOf (createQuantisationMenu (1, true));
    ASSERT_EQ (items.size(), 18u);
    for (size_t i = 0; i < scales.size(); ++i)
    {
        EXPECT_EQ (items[i].id, 40000 + scales[i].first) << scales[i].second;
        EXPECT_EQ (items[i].text, scales[i].second) << i;
        EXPECT_TRUE (items[i].enabled) << i;
    }
    // Two ids written out in full, independent of the sum used in the loop: 40000 + 2773 = 42773.
    EXPECT_EQ (items[13].id, 42773);
    EXPECT_EQ (items[17].id, 42733);

    // A mask of 0 ticks nothing here, unlike beat type 0, because "none" is mask 1. 1000 is the
    // mask of no listed scale.
    const std::vector<std::pair<int, juce::StringArray>> ticks { { 1257, { "min blue" } }, { 669, { "maj blue" } }, { 1000, {} }, { 1, { "none" } }, { 0, {} } };
    for (const auto& [mask, expected] : ticks)
        EXPECT_EQ (tickedIn (createQuantisationMenu (mask, true)), expected) << "mask " << mask;
}

TEST_F (QuantisationMenu, TheSliderTitlesItsSubMenusByWhatItOffersAndAppliesThePick)
{
    MidiParam beatOnly ("Time", { 0.0f, 4.0f });
    // Giving a parameter a range for one kind of quantisation is what makes the slider offer that
    // kind.
    beatOnly.setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);
    QM_Slider beatSlider (&beatOnly);
    auto menus = quantisationSubMenus (beatSlider);
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (menus[0].first, "Quantization");
    // The title is the same for a lone beat or pitch menu, so the first id tells which one it is.
    EXPECT_EQ (menus[0].second.front(), 50000);

    MidiParam pitchOnly ("Pitch", { -24.0f, 24.0f });
    pitchOnly.setQuantisedRange (ParameterValueObject::Pitch, { -24.0f, 24.0f }, false);
    QM_Slider pitchSlider (&pitchOnly);
    menus = quantisationSubMenus (pitchSlider);
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (menus[0].first, "Quantization");
    EXPECT_EQ (menus[0].second.front(), 40001);

    MidiParam both ("Both", { 0.0f, 24.0f });
    both.setQuantisedRange (ParameterValueObject::Beat, { 0.0f, 4.0f }, false);
    both.setQuantisedRange (ParameterValueObject::Pitch, { 0.0f, 24.0f }, false);
    QM_Slider bothSlider (&both);
    menus = quantisationSubMenus (bothSlider);
    // With two kinds the titles need a prefix to tell them apart, and the beat menu comes first.
    ASSERT_EQ (menus.size(), 2u);
    EXPECT_EQ (menus[0].first, "Beat Quantization");
    EXPECT_EQ (menus[0].second.front(), 50000);
    EXPECT_EQ (menus[1].first, "Pitch Quantization");
    EXPECT_EQ (menus[1].second.front(), 40001);

    MidiParam plain ("Plain", { 0.0f, 1.0f });
    QM_Slider plainSlider (&plain);
    EXPECT_TRUE (quantisationSubMenus (plainSlider).empty());

    // "all ints" keeps whole values and leaves the mode as it was
    auto* vo = both.getValueObject();
    const auto mode = vo->getMode();
    // Passes an id straight to the handler, as if it had been picked, without opening the menu.
    bothSlider.handleMenuResult (50006);
    EXPECT_TRUE (vo->hasIntegerValues());
    EXPECT_EQ (vo->getMode(), mode);

    // 44095 - 40000 = 4095. Picking a scale also switches the mode and the units.
    bothSlider.handleMenuResult (44095);
    EXPECT_EQ (vo->getScaleMask(), 4095);
    EXPECT_TRUE (vo->isPitchMode());
    EXPECT_EQ (both.getUnits(), "semis");
    // Feeds the stored mask back to the menu builder, so the item just picked must be the one
    // ticked.
    EXPECT_EQ (tickedIn (createQuantisationMenu (vo->getScaleMask(), true)), juce::StringArray ({ "semis" }));

    // Mask 1 is "none": it is stored like any other mask, but pitch mode ends.
    bothSlider.handleMenuResult (40001);
    EXPECT_EQ (vo->getScaleMask(), 1);
    EXPECT_FALSE (vo->isPitchMode());

    // 50004 - 50000 = 4, the triplets, and this pick turns beat mode on.
    bothSlider.handleMenuResult (50004);
    EXPECT_EQ (vo->getBeatType(), 4);
    EXPECT_TRUE (vo->isBeatMode());
}
