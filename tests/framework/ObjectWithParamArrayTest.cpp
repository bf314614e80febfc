/*
 * Checks how an ObjectWithParamArray hands out, creates, mirrors and lists its MidiParam entries.
 * Lists are filled through addParam or getParamOrCreate and then read back by index. Links between
 * two lists are judged by value object: entries that share one are linked, so a write through the
 * mirror reaches the source. The menu test attaches section labels and walks the finished
 * juce::PopupMenu to see how an index becomes an item id, a header, a tick and a colour.
 */
#include "framework/ObjectWithParamArray.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
class ProcessorList : public ObjectWithParamArray
{
public:
    // Section headers and colours in createParamMenu depend on this answer, so the menu test needs
    // a list that says true.
    bool belongsToProcessor() const override { return true; }
};

class ObjectWithParamArrayTest : public DataRootTest
{
};
} // namespace

TEST_F (ObjectWithParamArrayTest, LookupsOutsideTheListAreNull)
{
    ObjectWithParamArray list;
    list.addParam (new MidiParam ("Only", { 0.0f, 1.0f }));

    EXPECT_EQ (list.getParam (-1), nullptr);
    EXPECT_EQ (list.getParam (1), nullptr);
    EXPECT_EQ (list.getParamValueObject (1), nullptr);
    EXPECT_NE (list.getParamValueObject (0), nullptr);
    // The entry is called "Only", yet this accessor answers a fixed text even for a valid index;
    // names are read through getParam (i)->getName instead.
    EXPECT_EQ (list.getParamName (0), "gah");
    EXPECT_EQ (list.getParamOrCreate (-1), nullptr);
    EXPECT_EQ (list.getNumParams(), 1);
}

TEST_F (ObjectWithParamArrayTest, PlaceholdersGrowOnDemand)
{
    ObjectWithParamArray list;
    // Asking for index 2 of an empty list fills 0 and 1 as well, so the count becomes 3 and no
    // index below it is left null.
    auto* third = list.getParamOrCreate (2);

    ASSERT_EQ (list.getNumParams(), 3);
    EXPECT_EQ (third, list.getParam (2));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (list.getParam (i)->getName (10), "Parameter" + juce::String (i));
        EXPECT_EQ (list.getParam (i)->getOuterRange().start, 0.0f);
        EXPECT_EQ (list.getParam (i)->getOuterRange().end, 1.0f);
    }

    EXPECT_EQ (list.getParamOrCreate (1), list.getParam (1));
    EXPECT_EQ (list.getNumParams(), 3);
}

TEST_F (ObjectWithParamArrayTest, MirroringLinksInOrderAndSkipsEnabled)
{
    ObjectWithParamArray source, mirror;
    source.addParam (new MidiParam ("Enabled", { 0.0f, 1.0f }));
    source.addParam (new MidiParam ("Mix", { 0.0f, 1.0f }));
    source.addParam (new MidiParam ("Freq", { 20.0f, 20000.0f }));

    // "Enabled" is passed over, so source entries 1 and 2 land in mirror slots 0 and 1. The mirror
    // still grows to the source's count of 3, which leaves slot 2 as an unlinked placeholder.
    mirror.mirrorParamsOf (&source);

    ASSERT_EQ (mirror.getNumParams(), 3);
    EXPECT_EQ (mirror.getParamValueObject (0), source.getParamValueObject (1));
    EXPECT_EQ (mirror.getParam (0)->getName (10), "Mix");
    EXPECT_EQ (mirror.getParamValueObject (1), source.getParamValueObject (2));
    EXPECT_EQ (mirror.getParam (1)->getName (10), "Freq");
    EXPECT_EQ (mirror.getParam (2)->getName (10), "Parameter2");
    for (int i = 0; i < 3; ++i)
        EXPECT_NE (mirror.getParamValueObject (2), source.getParamValueObject (i));

    // a change through the mirror is seen by the source
    mirror.getParam (1)->setValueInUnits (440.0f);
    EXPECT_FLOAT_EQ (source.getParam (2)->getValueInUnits(), 440.0f);

    // A null source cuts the links but keeps the three entries, so indexes held elsewhere still
    // find a parameter.
    mirror.mirrorParamsOf (nullptr);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (mirror.getParam (i)->getName (10), "none");
        for (int j = 0; j < 3; ++j)
            EXPECT_NE (mirror.getParamValueObject (i), source.getParamValueObject (j));
    }
}

TEST_F (ObjectWithParamArrayTest, LastMatchingLabelWins)
{
    RangeLabelTable table;
    table.add (0, 4, "Low");
    // Indexes 3 and 4 fall in both ranges; the label added later answers for them.
    table.add (3, 8, "High");

    EXPECT_EQ (table.getLabelFor (0), "Low");
    EXPECT_EQ (table.getLabelFor (3), "High");
    EXPECT_EQ (table.getLabelFor (9), "");
}

TEST_F (ObjectWithParamArrayTest, ChooserMenuGroupsAProcessorsParameters)
{
    ProcessorList list;
    for (auto name : { "One", "Two", "Three", "Four", "Five" })
        list.addParam (new MidiParam (name, { 0.0f, 1.0f }));
    // Both ends of a label range are included: entries 1 and 3 are expected in their section's
    // colour below.
    list.getSectionLabels().add (0, 1, "A");
    list.getSectionLabels().add (2, 3, "B");

    // A separate MidiParam built from the third entry: the tick has to be found although this
    // pointer is not in the list.
    MidiParam view ("", *list.getParam (2));
    const auto base = juce::LookAndFeel::getDefaultLookAndFeel().findColour (ObjectWithParamArray::sectionColourId);

    juce::StringArray layout;
    const auto menu = ObjectWithParamArray::createParamMenu (&list, &view);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
        {
            layout.add ("[" + item.text + "]");
            continue;
        }

        layout.add (juce::String (item.itemID) + (item.isTicked ? "*" : ""));
        const auto index = item.itemID - ObjectWithParamArray::firstParamMenuId;
        if (index < 4)
        {
            // The hue turns by 0.1 per section, so entries 0 and 1 get 0.1, entries 2 and 3 get
            // 0.2.
            const auto expected = base.withSaturation (0.5f).withRotatedHue (index < 2 ? 0.1f : 0.2f);
            EXPECT_EQ (item.colour, expected) << index;
        }
        else
        {
            EXPECT_EQ (item.colour, juce::Colour()) << "an unlabelled item is plain";
        }
    }

    EXPECT_EQ (layout.joinIntoString (","), "[A],30000,30001,[B],30002*,30003,30004");

    // a list that is not a processor's gets plain items only, and no selection ticks nothing
    ObjectWithParamArray plain;
    plain.addParam (new MidiParam ("X", { 0.0f, 1.0f }));
    int headers = 0, ticked = 0;
    const auto plainMenu = ObjectWithParamArray::createParamMenu (&plain, nullptr);
    for (juce::PopupMenu::MenuItemIterator it (plainMenu); it.next();)
    {
        headers += it.getItem().isSectionHeader ? 1 : 0;
        ticked += it.getItem().isTicked ? 1 : 0;
    }
    EXPECT_EQ (headers, 0);
    EXPECT_EQ (ticked, 0);
    EXPECT_EQ (ObjectWithParamArray::createParamMenu (nullptr, nullptr).getNumItems(), 0);
}
