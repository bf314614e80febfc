/*
 * Runs FolderWalk over small trees built in a temporary folder, many of them with symbolic links
 * that form loops or lead outside. What a walk finds is turned into paths relative to a known
 * folder and compared with a list. The second test reuses one walk for several folders and ends
 * another early from its callback.
 */
#include "platform/FolderWalk.h"

#include <gtest/gtest.h>

namespace
{
class FolderWalkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A random name keeps test runs side by side out of each other's folders. The root sits
        // one level down, so that a case can put a folder beside it, outside the walk.
        base = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("folder-walk-" + juce::Uuid().toString());
        root = base.getChildFile ("root");
        ASSERT_TRUE (root.createDirectory());
    }

    // Links are removed and not followed, which is the default of deleteRecursively, so loops do
    // no harm here.
    void TearDown() override { base.deleteRecursively(); }

    // Where the walk found each file, relative to the base folder, in order.
    static juce::StringArray relative (const juce::Array<juce::File>& files, const juce::File& from)
    {
        juce::StringArray names;
        for (const auto& f : files)
            names.add (f.getRelativePathFrom (from));
        return names;
    }

    juce::File base, root;
};
} // namespace

// A folder reached both directly and through a link is reported by its direct path. One that lies
// outside the root has no such path there, so its files appear below the link.
TEST_F (FolderWalkTest, EachRealFolderIsEnteredOnceAndByItsOwnPathWhereItHasOne)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> files;                         // below the base folder
        std::vector<std::pair<const char*, const char*>> links; // link -> the folder it names, both below the base
        std::vector<const char*> expected;                      // found below the base, in any order
    };

    const Case cases[] = {
        { "no link", { "root/a.wav", "root/sub/b.wav" }, {}, { "root/a.wav", "root/sub/b.wav" } },
        { "a link to its own folder", { "root/a.wav", "root/sub/b.wav" }, { { "root/self", "root" } }, { "root/a.wav", "root/sub/b.wav" } },
        { "two links to ancestors",
          { "root/a.wav", "root/sub/b.wav" },
          { { "root/loop", "root" }, { "root/sub/up", "root" } },
          { "root/a.wav", "root/sub/b.wav" } },
        { "links into each other",
          { "root/A/x.wav", "root/B/y.wav" },
          { { "root/A/toB", "root/B" }, { "root/B/toA", "root/A" } },
          { "root/A/x.wav", "root/B/y.wav" } },
        { "a link listed before the folder it names",
          { "root/z/y.wav" },
          { { "root/a", "root/z" } },
          { "root/z/y.wav" } },
        { "a link to a folder outside, which links back",
          { "root/a.wav", "outside/o.wav" },
          { { "root/out", "outside" }, { "outside/back", "root" } },
          { "root/a.wav", "root/out/o.wav" } },
        { "two links to one folder outside", { "outside/o.wav" }, { { "root/one", "outside" }, { "root/two", "outside" } }, { "root/*/o.wav" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty tree, or links of the case before would still be there.
        base.deleteRecursively();
        ASSERT_TRUE (root.createDirectory());

        // Creating a file creates its parent folders too, so the folders that the links name exist
        // by the time the links are made.
        for (const auto* f : c.files)
            ASSERT_TRUE (base.getChildFile (f).create());
        for (const auto& [link, target] : c.links)
            ASSERT_TRUE (base.getChildFile (target).createSymbolicLink (base.getChildFile (link), false));

        auto found = relative (FolderWalk::findFiles (root), base);
        // The count and the loop below belong together: each expected path is matched once, and
        // the count rules out anything else.
        EXPECT_EQ (found.size(), (int) c.expected.size()) << found.joinIntoString (" ");

        for (const auto* expected : c.expected)
        {
            int matches = 0;
            for (const auto& f : found)
                matches += f.matchesWildcard (expected, false) ? 1 : 0;
            EXPECT_EQ (matches, 1) << expected << " in " << found.joinIntoString (" ");
        }
    }
}

TEST_F (FolderWalkTest, KeepsToTheWildcardEntersNoFolderTwiceOverSeveralWalksAndStopsWhenAsked)
{
    for (const auto* f : { "a.wav", "b.aif", "c.txt", "sub/d.wav", "sub/deeper/e.aiff", ".hidden/f.wav" })
        ASSERT_TRUE (root.getChildFile (f).create());

    juce::StringArray found;
    // Semicolon, comma and a space after them all separate patterns.
    FolderWalk walk ("*.wav; *.aif,*.aiff");
    const auto collect = [&] (const juce::File& f) {
        found.add (f.getRelativePathFrom (root));
        return true;
    };

    // the folder inside the first is not walked again
    EXPECT_TRUE (walk.forEachFile (root.getChildFile ("sub"), collect));
    // The same walk object remembers sub from the call before, so this call adds just the three
    // matching files outside it.
    EXPECT_TRUE (walk.forEachFile (root, collect));
    // The order in which a folder lists its files is up to the file system, hence the sorting.
    found.sort (false);
    EXPECT_EQ (found.joinIntoString (" "), ".hidden/f.wav a.wav b.aif sub/d.wav sub/deeper/e.aiff");

    int visited = 0;
    // The callback answers true for the first file and false for the second (2 < 2), which ends
    // the walk and makes it answer false.
    EXPECT_FALSE (FolderWalk().forEachFile (root, [&] (const juce::File&) { return ++visited < 2; }));
    EXPECT_EQ (visited, 2);

    // a file, a missing folder and the empty file are walks over nothing
    for (const auto& nothing : { root.getChildFile ("a.wav"), root.getChildFile ("missing"), juce::File() })
        EXPECT_TRUE (FolderWalk::findFiles (nothing).isEmpty()) << nothing.getFullPathName();
}
