/*
 * Checks the rules that keep written files within a chosen folder: turning free text into a file
 * name, deciding whether a path lies inside, picking an unused name and telling whether two paths
 * are one file. The name rules need only text and run without a fixture. The others work on real
 * folders and links, because their answers depend on what exists on disk and where links lead.
 */
#include "platform/SafePaths.h"

#include <gtest/gtest.h>

namespace
{
// Gives each test a fresh root with "Media" in it. Tests place siblings and link targets beside
// "Media" but still under the root, so removing the root clears them too.
class SafePathsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("safe-paths-" + juce::Uuid().toString());
        inside = root.getChildFile ("Media");
        inside.createDirectory();
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File root, inside;
};
} // namespace

TEST (SafePaths, NamesBecomeOneLegalComponent)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };

    // Illegal characters are dropped, not replaced, and dots and spaces are trimmed at both ends:
    // "../../x" loses its slashes, then its leading dots, and leaves "x". If nothing is left, the
    // fallback is used. Device names get an underscore even before an extension, but only as a
    // whole word, so "Console" stays.
    const Case cases[] = {
        { "Bass Line", "Bass Line" },
        { "../../x", "x" },
        { "a/b", "ab" },
        { "a\\b", "ab" },
        { "..", "fallback" },
        { ".", "fallback" },
        { "", "fallback" },
        { "   ", "fallback" },
        { "*?<>|:\"", "fallback" },
        { " .hidden. ", "hidden" },
        { "tab\there", "tabhere" },
        { "CON", "_CON" },
        { "nul.txt", "_nul.txt" },
        { "Console", "Console" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SafePaths::toFileNameComponent (c.text, "fallback"), juce::String (c.expected)) << c.text;

    // 500 characters are cut to the limit of 200.
    const auto longName = SafePaths::toFileNameComponent (juce::String::repeatedString ("x", 500), "f");
    EXPECT_EQ (longName.length(), 200);

    // Letters beyond ASCII must survive. The last letter is written as an escape because a plain
    // "e" would be read as one more hex digit of the escape before it.
    const juce::String unicode (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f\x65"));
    EXPECT_EQ (SafePaths::toFileNameComponent (unicode, "f"), unicode);
}

TEST_F (SafePathsTest, InsideMeansStrictlyBelowAfterResolving)
{
    EXPECT_TRUE (SafePaths::isInside (inside.getChildFile ("a.wav"), inside));
    // Neither the file nor its folders exist yet, so a target can be checked before it is made.
    EXPECT_TRUE (SafePaths::isInside (inside.getChildFile ("not/yet/made.wav"), inside));
    EXPECT_FALSE (SafePaths::isInside (inside, inside));
    EXPECT_FALSE (SafePaths::isInside (root.getChildFile ("other.wav"), inside));
    EXPECT_FALSE (SafePaths::isInside (juce::File (inside.getFullPathName() + "/../escape.wav"), inside));
    EXPECT_FALSE (SafePaths::isInside (root.getChildFile ("MediaX/a.wav"), inside)); // a sibling sharing the prefix
    EXPECT_FALSE (SafePaths::isInside (juce::File(), inside));

    // a link inside that points outside does not count as inside
    const auto outside = root.getChildFile ("outside");
    outside.createDirectory();
    const auto link = inside.getChildFile ("link");
    ASSERT_TRUE (outside.createSymbolicLink (link, true));
    // The file itself was never created, so the link has to be resolved in the part of the path
    // that does exist.
    EXPECT_FALSE (SafePaths::isInside (link.getChildFile ("a.wav"), inside));

    EXPECT_EQ (SafePaths::childInside (inside, "a.wav"), inside.getChildFile ("a.wav"));
    EXPECT_EQ (SafePaths::childInside (inside, "../a.wav"), juce::File());
    // Empty text would name the folder itself, which is not strictly inside.
    EXPECT_EQ (SafePaths::childInside (inside, ""), juce::File());
}

TEST_F (SafePathsTest, NextFreeFileNeverPicksAnExistingFile)
{
    EXPECT_EQ (SafePaths::nextFreeFile (inside, "Bass Line", ".wav"), inside.getChildFile ("Bass Line.wav"));

    inside.getChildFile ("Bass Line.wav").replaceWithText ("keep");
    // Numbering starts at 2, since the plain name counts as the first.
    EXPECT_EQ (SafePaths::nextFreeFile (inside, "Bass Line", ".wav"), inside.getChildFile ("Bass Line 2.wav"));

    inside.getChildFile ("Bass Line 2.wav").createDirectory(); // a folder is taken too
    EXPECT_EQ (SafePaths::nextFreeFile (inside, "Bass Line", ".wav"), inside.getChildFile ("Bass Line 3.wav"));
    // Only a name is picked; the file that held it keeps its content.
    EXPECT_EQ (inside.getChildFile ("Bass Line.wav").loadFileAsString(), "keep");
}

TEST_F (SafePathsTest, OneFileSeenThroughALinkedFolderIsTheSameFile)
{
    const auto file = inside.getChildFile ("a.fx");
    ASSERT_TRUE (file.replaceWithText ("a"));
    // Same content as a.fx, so comparing bytes would wrongly call them one file.
    ASSERT_TRUE (inside.getChildFile ("b.fx").replaceWithText ("a"));
    const auto linked = root.getChildFile ("Linked");
    ASSERT_TRUE (inside.createSymbolicLink (linked, false));

    EXPECT_TRUE (SafePaths::isSameFile (file, linked.getChildFile ("a.fx")));
    EXPECT_TRUE (SafePaths::isSameFile (file, file));
    EXPECT_FALSE (SafePaths::isSameFile (file, inside.getChildFile ("b.fx"))) << "the same bytes are another file";
    EXPECT_FALSE (SafePaths::isSameFile (file, inside.getChildFile ("missing.fx")));
    // Even equal paths don't count when nothing exists there.
    EXPECT_FALSE (SafePaths::isSameFile (inside.getChildFile ("missing.fx"), inside.getChildFile ("missing.fx")));
    EXPECT_FALSE (SafePaths::isSameFile (file, juce::File()));
}
