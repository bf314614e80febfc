/*
 * Checks three helpers through their static functions: how path text is split and contained, how
 * names are found in a folder, and how time is injected. The path rules are tables of text and
 * expected answers, run row by row, with backslash and slash given equal standing on every
 * platform. File matching needs real entries, so it builds a folder under a TempDataRoot first.
 * The injected time is shared by the whole process, so that test holds it in a scope and then
 * checks that the system clock is back.
 */
#include "platform/Clock.h"
#include "platform/FileMatcher.h"
#include "platform/PathHelper.h"
#include "support/TempDataRoot.h"

using rivetta::test::TempDataRoot;

TEST (PathHelper, AcceptsBothSeparators)
{
    const juce::File base ("/base");
    // Relative text lands below the base and absolute text ignores it. Empty text gives the null
    // file, not the base folder itself, so a missing entry can't be taken for a folder.
    EXPECT_EQ (PathHelper::fileFromStoredText ("Presets\\Reverb/User\\A.fx", base), juce::File ("/base/Presets/Reverb/User/A.fx"));
    EXPECT_EQ (PathHelper::fileFromStoredText ("/abs/x.wav", base), juce::File ("/abs/x.wav"));
    EXPECT_EQ (PathHelper::fileFromStoredText ("", base), juce::File());
    EXPECT_EQ (PathHelper::childOf (base, "a\\\\b//c"), juce::File ("/base/a/b/c"));

    // Judged on the text alone: a whole ".." component is refused even where the result would stay
    // inside, as in a\..\x. In "a..b" the dots are only part of a name, so it passes.
    const std::pair<const char*, bool> contained[] = {
        { "a/b.fx", true },
        { "a\\b.fx", true },
        { "../x", false },
        { "a/../../x", false },
        { "a\\..\\x", false },
        { "/tmp/x", false },
        { "\\x", false },
        { "C:\\x", false },
        { "~/x", false },
        { "", false },
        { "a..b", true },
    };
    for (const auto& [text, ok] : contained)
        EXPECT_EQ (PathHelper::isContainedRelativePath (text), ok) << text;
}

TEST (PathHelper, WritesTheHomeFolderAsTildeOnlyWhereItNamesTheFolder)
{
    const juce::File home ("/home/al");
    // The home path is replaced only where the folder's name ends, at a separator, colon, line
    // break or the end of the text. "/home/alice" and "/home/al.bak" merely begin with it and stay
    // whole.
    const std::pair<const char*, const char*> cases[] = {
        { "x /home/al/a/b", "x ~/a/b" },
        { "/home/al", "~" },
        { "at /home/al: crash in /home/al/lib.so", "at ~: crash in ~/lib.so" },
        { "/home/alice/a and /home/al.bak", "/home/alice/a and /home/al.bak" },
        { "/home/al\r\n/home/al/x", "~\r\n~/x" },
        { "no path here", "no path here" },
        { "", "" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (PathHelper::withHomeFolderAsTilde (text, home), juce::String (expected)) << text;

    // a home of "/" would turn every path into nonsense: nothing is replaced
    EXPECT_EQ (PathHelper::withHomeFolderAsTilde ("/a/b", juce::File ("/")), "/a/b");

    // Without a second argument the user's real home is used. A home of "/" is skipped, as it is
    // never replaced.
    const auto own = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    if (own.length() > 1)
        EXPECT_EQ (PathHelper::withHomeFolderAsTilde ("x " + own + "/a/b"), "x ~/a/b");
}

TEST (FileMatcher, MatchesNamesIgnoringCaseAndNeverAsPatterns)
{
    TempDataRoot t;
    const auto folder = t.getAppData().getChildFile ("m");
    ASSERT_TRUE (folder.getChildFile ("Loop One.WAV").create());
    ASSERT_TRUE (folder.getChildFile ("other.wav").create());
    ASSERT_TRUE (folder.getChildFile ("Sub").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("a.ZIP").create());

    EXPECT_EQ (FileMatcher::findChildIgnoringCase (folder, "loop one.wav"), folder.getChildFile ("Loop One.WAV"));
    // Read as a pattern, this would find both wav files; as a plain name it matches nothing.
    EXPECT_EQ (FileMatcher::findChildIgnoringCase (folder, "*.wav"), juce::File());
    EXPECT_EQ (FileMatcher::findChildIgnoringCase (folder, "?ther.wav"), juce::File());
    // The name matches the folder Sub, but a search limited to files must pass over it.
    EXPECT_EQ (FileMatcher::findChildIgnoringCase (folder, "sub", juce::File::findFiles), juce::File());
    EXPECT_EQ (FileMatcher::findChildIgnoringCase (folder, "sub"), folder.getChildFile ("Sub"));
    EXPECT_EQ (FileMatcher::findChildIgnoringCase (folder.getChildFile ("missing"), "x"), juce::File());
    EXPECT_EQ (FileMatcher::findFilesWithExtension (folder, ".zip").size(), 1);
}

TEST (Clock, InjectedTimeReplacesTheSystemClock)
{
    {
        const Clock::ScopedInjectedTime fake (1234);
        EXPECT_EQ (Clock::getMillisecondCounter(), 1234u);
        EXPECT_EQ (Clock::getUptimeMilliseconds(), 1234);
        // Advancing moves the injected time by hand: 1234 + 100 = 1334, exact even as a double.
        Clock::advance (100);
        EXPECT_EQ (Clock::getMillisecondCounterHiRes(), 1334.0);
    }
    EXPECT_FALSE (Clock::isInjected());
    EXPECT_GT (Clock::getUptimeMilliseconds(), 0);
}

TEST (PathHelper, NameRulesSplitOnEitherSeparator)
{
    struct Case
    {
        const char* path;
        const char* fileName;
        const char* base;
        const char* extension;
        const char* parent;
    };
    // The name starts after the last separator of either kind, and the extension after the last
    // dot in that name. So "take.2.aif" has the base "take.2", while the dot in "a.b/file" belongs
    // to the folder and gives no extension. A leading dot counts for the extension but leaves the
    // base whole, and "dir/" has an empty name with "dir" as its parent.
    const Case cases[] = {
        { "/a/Kicks/k.wav", "k.wav", "k", "wav", "Kicks" },
        { "C:\\a\\Kicks\\k.wav", "k.wav", "k", "wav", "Kicks" },
        { "a\\Loops/take.2.aif", "take.2.aif", "take.2", "aif", "Loops" },
        { "a.b/file", "file", "file", "", "a.b" },
        { "a.b\\file", "file", "file", "", "a.b" },
        { "/x/.hidden", ".hidden", ".hidden", "hidden", "x" },
        { "pack.ZIP", "pack.ZIP", "pack", "ZIP", "" },
        { "/k.wav", "k.wav", "k", "wav", "" },
        { "\\k.wav", "k.wav", "k", "wav", "" },
        { "dir/", "", "", "", "dir" },
        { "", "", "", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (PathHelper::fileNameOf (c.path), c.fileName);
        EXPECT_EQ (PathHelper::baseName (c.path), c.base);
        EXPECT_EQ (PathHelper::extensionOf (c.path), c.extension);
        EXPECT_EQ (PathHelper::parentFolderName (c.path), c.parent);
    }
}
