/*
 * Checks the StoreRecords functions, first on bare ValueTree nodes and then together with a
 * library made by the fixture. The node tests pin how loosely typed properties become bools,
 * numbers and text, and how a pack node is found or added below a results tree. The last test
 * joins the two halves: addPackNode makes the node and runs the fill once, and the fill either
 * takes over the library's stored pack or leads to a request to the service.
 */
#include "library/StoreRecords.h"

#include "support/LibraryTestSupport.h"

using namespace rivetta::test;

TEST (StoreRecords, ValuesAreReadByVarConversionsWithDefaultsForMissingKeys)
{
    struct Case
    {
        // A var lets one table mix text, int, bool, double and void, so each case goes through the
        // conversion of its own type.
        juce::var value;
        bool owned;
    };
    for (const auto& c : { Case { "1", true }, Case { "true", true }, Case { " YES ", true }, Case { 2, true }, Case { true, true },
                           Case { "0", false }, Case { "no", false }, Case { 0.0, false }, Case { juce::var(), false } })
    {
        const auto record = juce::ValueTree ("object").setProperty ("owned", c.value, nullptr);
        EXPECT_EQ (StoreRecords::isOwned (record), c.owned) << c.value.toString();
    }
    EXPECT_FALSE (StoreRecords::isOwned (juce::ValueTree ("object")));

    // Text gives its leading digits, so "12abc" reads as 12 and "abc" as 0, and a double is cut
    // toward zero, so 7.9 reads as 7. The default stands in for an absent key only: "b" is present
    // and stays 0.
    const auto record = juce::ValueTree ("object").setProperty ("a", "12abc", nullptr).setProperty ("b", "abc", nullptr).setProperty ("c", 7.9, nullptr);
    EXPECT_EQ (StoreRecords::readInt (record, "a"), 12);
    EXPECT_EQ (StoreRecords::readInt (record, "b"), 0);
    EXPECT_EQ (StoreRecords::readInt (record, "c"), 7);
    EXPECT_EQ (StoreRecords::readInt (record, "missing", 5), 5);
    // A record without an id gives -1, while an id that is present but empty converts to 0, so a
    // caller can tell the two apart.
    EXPECT_EQ (StoreRecords::getId (record), -1);
    EXPECT_EQ (StoreRecords::getId (juce::ValueTree ("object").setProperty ("id", "", nullptr)), 0) << "presence counts";
    EXPECT_EQ (StoreRecords::readText (record, "name", "User"), "User");
    EXPECT_EQ (StoreRecords::readText (juce::ValueTree(), "name"), "");
}

TEST (StoreRecords, APackNodeIsAddedOncePerNameAndFilledOnlyWhenNew)
{
    juce::ValueTree results ("Results");
    int fills = 0;
    // Runs while the node holds nothing but its name and already hangs below "packs", so a fill
    // may rely on both. A ValueTree is a handle to shared data, so changes made through this
    // by-value parameter reach the node in the tree.
    const auto fill = [&] (juce::ValueTree node) {
        ++fills;
        EXPECT_EQ (node.getNumProperties(), 1);
        EXPECT_TRUE (node.getParent().hasType ("packs"));
    };

    const auto drums = StoreRecords::addPackNode (results, "Drums", fill);
    // ValueTrees are equal when they refer to the same node, so this proves that the existing pack
    // was found and not that a similar one was made.
    EXPECT_EQ (StoreRecords::addPackNode (results, "Drums", fill), drums);
    EXPECT_EQ (fills, 1);
    EXPECT_TRUE (drums.hasType ("pack"));
    EXPECT_EQ (drums["name"].toString(), "Drums");

    // "drums" is another pack: names compare exactly
    StoreRecords::addPackNode (results, "drums", fill);
    EXPECT_EQ (results.getChildWithName ("packs").getNumChildren(), 2);

    // "All" goes first and is never handed to the fill
    const auto all = StoreRecords::getAllPackNode (results);
    EXPECT_EQ (StoreRecords::getAllPackNode (results), all);
    EXPECT_EQ (results.getChildWithName ("packs").indexOf (all), 0);
    EXPECT_EQ ((int) all["id"], -1);
    // Asking for "All" by name finds the node made above. The count stays at 2, one fill each for
    // "Drums" and "drums".
    EXPECT_EQ (StoreRecords::addPackNode (results, "All", fill), all);
    EXPECT_EQ (fills, 2);
    EXPECT_FALSE (StoreRecords::addPackNode (juce::ValueTree(), "Drums", fill).isValid());
}

TEST (StoreRecords, ProductOfASearchKind)
{
    // Kinds 0 and 1 give a fixed product and ignore the second argument; kinds 2 and 3 hand that
    // argument back.
    EXPECT_EQ (StoreRecords::productForSearch (0, "Gain"), "Sample Player");
    EXPECT_EQ (StoreRecords::productForSearch (1, "Gain"), "Sample Player");
    EXPECT_EQ (StoreRecords::productForSearch (2, "Gain"), "Gain");
    EXPECT_EQ (StoreRecords::productForSearch (3, "Gain"), "Gain");
}

TEST_F (LibraryTest, PackNodesAreFilledFromTheLibrarysStoredPack)
{
    auto& lib = makeLibrary();
    settle();
    // Both products hold a pack called "Drums", so the id tells which product was looked up: 9 for
    // the Sample Player, 4 for Gain.
    lib.storePack ("Sample Player", juce::ValueTree ("pack").setProperty ("id", 9, nullptr).setProperty ("name", "Drums", nullptr).setProperty ("price", 3, nullptr));
    lib.storePack ("Gain", juce::ValueTree ("pack").setProperty ("id", 4, nullptr).setProperty ("name", "Drums", nullptr));

    for (const int kind : { 0, 1 })
    {
        juce::ValueTree results ("Results");
        const auto node = StoreRecords::addPackNode (results, "Drums", [&] (juce::ValueTree n) { StoreRecords::fillPackFromLibrary (lib, n, kind, "Gain"); });
        EXPECT_EQ ((int) node["id"], 9) << kind;
        EXPECT_EQ ((int) node["price"], 3);
        EXPECT_EQ (node["name"].toString(), "Drums");
    }

    juce::ValueTree results ("Results");
    auto node = StoreRecords::addPackNode (results, "Drums", [&] (juce::ValueTree n) { StoreRecords::fillPackFromLibrary (lib, n, 2, "Gain"); });
    EXPECT_EQ ((int) node["id"], 4);
    EXPECT_FALSE (node.hasProperty ("price")) << "the stored pack's properties replace the node's";
    settle();

    // a pack the library lacks keeps its name and is asked for
    auto unknown = StoreRecords::addPackNode (results, "Strings", [&] (juce::ValueTree n) { StoreRecords::fillPackFromLibrary (lib, n, 2, "Gain"); });
    EXPECT_EQ (unknown.getNumProperties(), 1);
    EXPECT_EQ (unknown["name"].toString(), "Strings");
    // The request may arrive later than the call, hence the pumping. A count of exactly one also
    // shows that the stored "Drums" packs caused no request.
    ASSERT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("presets/get_pack/").size() == 1; }));
    EXPECT_EQ (service.getRequestsTo ("presets/get_pack/")[0].field ("pack_name"), "Strings");
    settle();

    // "All" is never filled, even when the library holds a pack of that name
    lib.storePack ("Gain", juce::ValueTree ("pack").setProperty ("id", 5, nullptr).setProperty ("name", "All", nullptr));
    auto all = StoreRecords::getAllPackNode (results);
    StoreRecords::fillPackFromLibrary (lib, all, 2, "Gain");
    EXPECT_EQ ((int) all["id"], -1);
    // The two properties are the name and the id of -1 that the node was made with.
    EXPECT_EQ (all.getNumProperties(), 2);
}
