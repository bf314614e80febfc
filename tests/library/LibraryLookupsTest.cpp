/*
 * Tests the ordering, menus and look-ups of the library. One test drives the sorter on bare value
 * trees; the others build a library with makeLibrary, put entries straight into its trees and
 * compare what its methods hand back. Menus go through subMenusOf first, so the tests compare
 * plain names, numbers and colours. Where a look-up also asks the store, the test counts the
 * requests that reached the test service, and start-up traffic has to settle before such a count
 * begins.
 */
#include "library/ValueTreeSorter.h"
#include "support/LibraryTestSupport.h"

using namespace rivetta::test;

namespace
{
struct SubMenu
{
    juce::String name;
    juce::Array<juce::PopupMenu::Item> items;
};

// Flattens a menu one level deep into copies that outlive the menu passed in, which is often a
// temporary. The iterator does not descend by itself, hence the inner loop; an item without a
// sub-menu is kept with an empty array, so the result has one element per top-level item.
juce::Array<SubMenu> subMenusOf (const juce::PopupMenu& menu)
{
    juce::Array<SubMenu> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        SubMenu sub { it.getItem().text, {} };
        if (auto* inner = it.getItem().subMenu.get())
            for (juce::PopupMenu::MenuItemIterator items (*inner); items.next();)
                sub.items.add (items.getItem());
        result.add (sub);
    }
    return result;
}
} // namespace

TEST (ValueTreeSorter, ComparesTextNaturallyIgnoringCaseEitherWay)
{
    auto named = [] (const char* title) { return juce::ValueTree ("e").setProperty ("title", title, nullptr); };
    ValueTreeSorter sorter ("title", true);
    // Digits compare as numbers: 2 comes before 10, although plain text order would put "10"
    // first.
    EXPECT_LT (sorter.compareElements (named ("Loop 2"), named ("Loop 10")), 0);
    EXPECT_EQ (sorter.compareElements (named ("beats"), named ("Beats")), 0);
    // A missing property on either side makes the pair equal instead of sorting the tree to one
    // end.
    EXPECT_EQ (sorter.compareElements (named ("a"), juce::ValueTree()), 0);
    EXPECT_EQ (sorter.compareElements (juce::ValueTree ("bare"), named ("a")), 0) << "a tree without properties";

    sorter.setSortKey ("title", false);
    EXPECT_GT (sorter.compareElements (named ("Loop 2"), named ("Loop 10")), 0);
    // Without a key the type names are compared, by the same rules: these trees have no
    // properties, yet Item2 still comes before item10.
    sorter.setSortKey ({}, true);
    EXPECT_LT (sorter.compareElements (juce::ValueTree ("Item2"), juce::ValueTree ("item10")), 0);

    juce::ValueTree loops ("Loops");
    for (const char* title : { "Loop 10", "Loop 1", "Loop 2" })
        loops.appendChild (named (title), nullptr);
    ValueTreeSorter byTitle ("title", true);
    // Starting from 10, 1, 2, plain text order would give 1, 10, 2; the natural order gives 1, 2,
    // 10.
    loops.sort (byTitle, nullptr, false);
    EXPECT_EQ (loops.getChild (0)["title"].toString(), "Loop 1");
    EXPECT_EQ (loops.getChild (1)["title"].toString(), "Loop 2");
    EXPECT_EQ (loops.getChild (2)["title"].toString(), "Loop 10");
}

TEST_F (LibraryTest, MenusGroupByExactArtistAndNumberTheirEntries)
{
    auto& lib = makeLibrary();
    auto samples = lib.getSamples();
    // Two artists that differ in nothing but case: grouping is exact, so they must give two
    // sub-menus, although the sorter sees them as equal.
    samples.appendChild (entry ("Sample", "b10 lower", "beats 10").setProperty ("UID", 10001, nullptr), nullptr);
    samples.appendChild (entry ("Sample", "b10 upper", "Beats 10").setProperty ("UID", 10002, nullptr), nullptr);
    samples.appendChild (entry ("Sample", "b2", "Beats 2").setProperty ("UID", 10003, nullptr), nullptr);
    // Read before the menu is built, because building it gives the unnumbered entry its number and
    // moves the counter on.
    const auto counter = lib.uidCounter.load();
    auto unnumbered = entry ("Sample", "fresh", "Beats 2");
    samples.appendChild (unnumbered, nullptr);

    const auto menus = subMenusOf (lib.getSamplesMenu());
    ASSERT_EQ (menus.size(), 3);
    EXPECT_EQ (menus[0].name, "Beats 2");
    // The two spellings compare as equal, so their order is left open here; the next check makes
    // sure that both are present.
    EXPECT_EQ ((menus[1].name + "," + menus[2].name).toLowerCase(), "beats 10,beats 10");
    EXPECT_NE (menus[1].name, menus[2].name);
    EXPECT_EQ ((int) unnumbered["UID"], counter);
    EXPECT_EQ (lib.uidCounter.load(), counter + 1);
    EXPECT_EQ (menus[0].items.size(), 2);
    for (const auto& item : menus[0].items)
        EXPECT_TRUE (item.itemID == 110003 || item.itemID == counter + 100000) << item.itemID;
    EXPECT_EQ (menus[0].items[0].colour, juce::Colours::lightblue);

    // a number once given stays
    subMenusOf (lib.getSamplesMenu());
    EXPECT_EQ ((int) unnumbered["UID"], counter);

    lib.getTracks().appendChild (entry ("Track", "song", "Band").setProperty ("UID", 10007, nullptr), nullptr);
    const auto trackMenus = subMenusOf (lib.getTracksMenu());
    ASSERT_EQ (trackMenus.size(), 1);
    ASSERT_EQ (trackMenus[0].items.size(), 1);
    EXPECT_EQ (trackMenus[0].items[0].itemID, 110007);
    EXPECT_EQ (trackMenus[0].items[0].text, "song");
    EXPECT_EQ (trackMenus[0].items[0].colour, juce::Colours::lightseagreen);
    // The look-up takes the bare UID, 10007, not the menu's 110007.
    EXPECT_EQ (lib.getEntryByUid (10007), lib.getTracks().getChild (0));
    EXPECT_FALSE (lib.getEntryByUid (10099).isValid());
}

TEST_F (LibraryTest, EntriesWithoutArtistShareOneSubMenuWithAnEmptyNameAndColoursTurnEveryThousand)
{
    auto& lib = makeLibrary();
    EXPECT_EQ (lib.getSamplesMenu().getNumItems(), 0);

    // The colour depends on the position: item 500 lies half a turn from the start and item 1000
    // is back at the first hue. That takes 1001 entries, and the tolerance allows for rounding in
    // the colour's 8-bit channels.
    for (int i = 0; i < 1001; ++i)
        lib.getSamples().appendChild (entry ("Sample", "s" + juce::String (i)), nullptr);

    const auto menus = subMenusOf (lib.getSamplesMenu());
    ASSERT_EQ (menus.size(), 1);
    EXPECT_EQ (menus[0].name, "");
    ASSERT_EQ (menus[0].items.size(), 1001);
    EXPECT_EQ (menus[0].items[0].colour, juce::Colours::lightblue);
    EXPECT_NE (menus[0].items[500].colour, juce::Colours::lightblue);
    EXPECT_NEAR (menus[0].items[1000].colour.getHue(), juce::Colours::lightblue.getHue(), 1.0e-3);
}

TEST_F (LibraryTest, LookUpsCreateWhatIsMissingAndAskTheStore)
{
    auto& lib = makeLibrary();
    // Lets start-up requests finish, so that the difference taken from requestsBefore counts those
    // of the clip look-ups alone.
    settle();
    service.setFault ("audioclip/get_audio_info/", StandInService::Fault::stall);
    const int requestsBefore = service.getNumRequests();

    auto clip = lib.getClip (555);
    EXPECT_TRUE (clip.hasType ("clip"));
    EXPECT_TRUE (clip["id"].isInt());
    EXPECT_EQ ((int) clip["id"], 555);
    // Comparing value trees with == tests for the same node, not equal content: getClip must
    // return the node it put into the library.
    EXPECT_EQ (lib.getSamples().getChild (0), clip);
    EXPECT_EQ (lib.getClip (555), clip);
    const auto menus = subMenusOf (lib.getSamplesMenu());
    ASSERT_EQ (menus.size(), 1);
    EXPECT_EQ (menus[0].name, "") << "the clip has no artist";
    EXPECT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("audioclip/get_audio_info/").size() == 1; }));
    const auto asked = service.getRequestsTo ("audioclip/get_audio_info/")[0];
    EXPECT_EQ (asked.field ("id"), "555");
    EXPECT_EQ (asked.fieldNames.indexOf ("owned"), -1);
    service.release();
    settle();

    // Asking about the ownership of an unknown clip also creates its entry and requests its
    // information.
    EXPECT_FALSE (lib.isClipOwned (556));
    EXPECT_EQ (lib.getSamples().getNumChildren(), 2);
    EXPECT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("audioclip/get_audio_info/").size() == 2; }));
    service.setFault ("audioclip/get_audio_info/", StandInService::Fault::none);
    service.release();
    settle();
    // One request for 555 and one for 556, so the repeated getClip (555) asked nothing.
    EXPECT_EQ (service.getNumRequests() - requestsBefore, 2);

    // a menu number is no store number
    lib.getSamples().appendChild (entry ("Sample", "numbered").setProperty ("UID", 10020, nullptr), nullptr);
    // The sample's UID is 10020 but it has no such "id", so a new clip is made: 555, 556, the
    // sample and this one make four.
    EXPECT_TRUE (lib.getClip (10020).hasType ("clip"));
    EXPECT_EQ (lib.getSamples().getNumChildren(), 4);
    settle();

    // presets and packs by product; missing packs are asked for
    auto glitch = lib.getProductPresets ("Glitch Machine");
    // The product's node type is its name without the space, since a tree type cannot contain one.
    EXPECT_TRUE (glitch.hasType ("GlitchMachine"));
    EXPECT_EQ (lib.getProductPresetsUnlocked ("Glitch Machine"), glitch);

    // A missing pack gives an invalid tree at once, while a request goes out: by number to one
    // address, by name to another.
    EXPECT_FALSE (lib.getPackById ("Sample Player", 9).isValid());
    EXPECT_FALSE (lib.getPackByName ("Gain", "Core").isValid());
    EXPECT_TRUE (pumpUntil ([&] {
        return service.getRequestsTo ("pack/get_pack_info/").size() == 1 && service.getRequestsTo ("presets/get_pack/").size() == 1;
    }));
    EXPECT_EQ (service.getRequestsTo ("pack/get_pack_info/")[0].field ("id"), "9");
    const auto packAsked = service.getRequestsTo ("presets/get_pack/")[0];
    EXPECT_EQ (packAsked.field ("product_name"), "Gain");
    EXPECT_EQ (packAsked.field ("pack_name"), "Core");
    settle();

    lib.storePack ("Sample Player", juce::ValueTree ("pack").setProperty ("id", 9, nullptr).setProperty ("name", "Kits", nullptr));
    EXPECT_EQ ((int) lib.getPackById ("Sample Player", 9)["id"], 9);
    EXPECT_EQ (lib.getPackByName ("Sample Player", "Kits"), lib.getPackById ("Sample Player", 9));
    EXPECT_TRUE (lib.getPacks().getChildWithName ("SamplePlayer").isValid());
}

TEST_F (LibraryTest, FindEntryByPathSearchesTheWholeLibraryInOrder)
{
    auto& lib = makeLibrary();
    auto sample = entry ("Sample", "kick").setProperty ("path", "/a/kick.wav", nullptr);
    lib.getSamples().appendChild (sample, nullptr);
    auto preset = juce::ValueTree ("preset").setProperty ("path", "/a/kick.wav", nullptr);
    lib.getProductPresets ("Gain").appendChild (preset, nullptr);
    auto linked = juce::ValueTree ("clip").setProperty ("audioFile", "/a/snare.wav", nullptr);
    lib.getSamples().appendChild (linked, nullptr);

    // The sample was added first, yet the preset with the same path is found: presets are searched
    // before samples.
    EXPECT_EQ (lib.findEntryByPath ("/a/kick.wav"), preset);
    EXPECT_EQ (lib.findEntryByPath ("/a/snare.wav"), linked);
    EXPECT_FALSE (lib.findEntryByPath ("/a/none.wav").isValid());
    // The linked clip has no "path", which reads as empty text; an empty query must not match it.
    EXPECT_FALSE (lib.findEntryByPath ({}).isValid());
}

TEST_F (LibraryTest, OwnershipComesFromTheRecordsNotFromTheEntry)
{
    auto& lib = makeLibrary();
    auto clip = lib.getClip (12);
    // The property on the entry is for show: without a record for the account it does not make the
    // clip owned.
    clip.setProperty ("owned", 1, nullptr);
    EXPECT_FALSE (lib.isClipOwned (12));

    API_Adaptor::setAccountTree (juce::ValueTree ("userData").setProperty ("id", 5, nullptr));
    OwnershipRecords::getShared().recordClip (5, 12);
    // Removed so that the record alone has to give the answer.
    clip.removeProperty ("owned", nullptr);
    EXPECT_TRUE (lib.isClipOwned (12));
    lib.markClipOwned (12);
    EXPECT_TRUE (clip["owned"].isInt());
    EXPECT_EQ ((int) clip["owned"], 1);
}
