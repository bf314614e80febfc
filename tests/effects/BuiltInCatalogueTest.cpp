/*
 * Checks that the table of built-in effects, the factory and the plug-in list agree. The first
 * test walks the table's rows and compares each with what the factory makes for its id. The second
 * fills a plug-in list from the table and looks up each listed row at its own position.
 */
#include "effects/BuiltInCatalogue.h"
#include "effects/InternalPluginFactory.h"
#include "framework/InternalPlugin.h"

#include "support/TempDataRoot.h"

using namespace rivetta::test;

class BuiltInCatalogueTest : public DataRootTest
{
};

TEST_F (BuiltInCatalogueTest, TheFactoryMakesExactlyTheBuiltRowsThatStandInSlots)
{
    int made = 0;

    for (const auto& row : BuiltInCatalogue::getRows())
    {
        // Compares addresses, so find must hand back the table's own row and not a copy.
        EXPECT_EQ (BuiltInCatalogue::find (row.id), &row);
        EXPECT_EQ (isFactoryEffectId (row.id), row.slotEffect) << row.id;

        auto processor = createInternalPlugin (row.id);
        // A row needs both a slot and a creator: row 9 has a creator, yet the factory makes
        // nothing for it.
        EXPECT_EQ (processor != nullptr, row.slotEffect && row.create != nullptr) << row.id;

        if (processor != nullptr)
        {
            ++made;
            EXPECT_EQ (processor->getName(), row.processorName);
            EXPECT_EQ (processor->effectId, row.id);
            EXPECT_EQ (getEffectProcessorName (row.id), row.processorName);
        }
    }

    EXPECT_GE (made, 1);

    // a member-only processor is made by its owner, with the id its row gives
    const auto* lfo = BuiltInCatalogue::find (9);
    ASSERT_NE (lfo, nullptr);
    ASSERT_NE (lfo->create, nullptr);
    EXPECT_EQ (lfo->create()->effectId, 9);
    EXPECT_EQ (createInternalPlugin (9), nullptr);

    for (const int id : { 0, 7, 13, 19, 21, 27, 30, 31, 41, 48, 50, -1 })
        EXPECT_EQ (BuiltInCatalogue::find (id), nullptr) << id;
}

TEST_F (BuiltInCatalogueTest, TheListedDescriptionsGoInTheirOrderAndReplaceEqualOnes)
{
    juce::KnownPluginList list;
    addBuiltInEffectTypes (list);
    // The second call must replace the 20 entries; if it appended, the size would be 40.
    addBuiltInEffectTypes (list);

    const auto types = list.getTypes();
    ASSERT_EQ (types.size(), 20);

    for (const auto& row : BuiltInCatalogue::getRows())
    {
        if (! row.isListed())
            continue;

        const auto& d = types.getReference (row.listPosition);
        EXPECT_EQ (d.name, row.listName);
        EXPECT_EQ (d.fileOrIdentifier, row.listName);
        EXPECT_EQ (d.uniqueId, row.id);
        EXPECT_EQ (d.pluginFormatName, "custom");
        EXPECT_EQ (d.category, "Native");
        EXPECT_FALSE (d.isInstrument);
    }
}
