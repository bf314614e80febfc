/*
 * Checks which links openLinkInBrowser lets through and, on Linux, how the system's opener is
 * started. The first test swaps the browser for a recorder. The second puts a stub named xdg-open
 * first on PATH and reads back the arguments it was given.
 */
#include "platform/LinkLauncher.h"

#include "support/RecordingLinkLauncher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace rivetta::test;

TEST (LinkLauncher, OnlyWebLinksReachTheBrowser)
{
    // Takes the browser's place while it lives, so no case opens a real one.
    ScopedRecordingLauncher browser;

    struct Case
    {
        const char* link;
        bool opens;
    };
    // Web schemes pass in either letter case. Local files, other schemes, a link without a host
    // and one with a line break do not.
    const Case cases[] = {
        { "https://example.org/news", true },
        { "http://example.org/", true },
        { "HTTPS://EXAMPLE.ORG/PACK.ZIP", true },
        { "file:///bin/sh", false },
        { "/usr/bin/xterm", false },
        { "ftp://h/a", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "https://example.org/a\nb", false },
        { "", false },
    };

    juce::StringArray expected;
    for (const auto& c : cases)
    {
        const juce::URL link (c.link);
        EXPECT_EQ (openLinkInBrowser (link), c.opens) << c.link;
        // The recorder holds links in their escaped form, so the expected list is built the same
        // way.
        if (c.opens)
            expected.add (link.toString (true));
    }
    EXPECT_EQ (browser.getOpened(), expected);
}

#if JUCE_LINUX
namespace
{
// Puts a folder first on PATH while it lives.
struct ScopedPathPrefix
{
    // Keeps the old value for the destructor and puts the folder in front, because the first match
    // on PATH wins.
    explicit ScopedPathPrefix (const juce::File& folder) : previous (std::getenv ("PATH"))
    {
        const auto path = folder.getFullPathName() + ":" + previous;
        setenv ("PATH", path.toRawUTF8(), 1);
    }
    ~ScopedPathPrefix() { setenv ("PATH", previous.toRawUTF8(), 1); }

    juce::String previous;
};

bool waitForFile (const juce::File& file)
{
    // The opener runs as a process of its own, so its file appears some time after the call: up to
    // 1000 rounds of 10 ms, about ten seconds.
    for (int i = 0; i < 1000 && ! file.existsAsFile(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return file.existsAsFile();
}
} // namespace

TEST (LinkLauncher, TheSystemOpenerGetsTheLinkAsOneArgumentWithoutAShell)
{
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto bin = folder.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto arguments = folder.getChildFile ("arguments");

    // the stub writes how many arguments it got and each on a line of its own, then moves the file in
    // place, so the test never reads half of it
    const auto stub = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (stub.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + arguments.getFullPathName()
                                           + ".part\"\nmv \"" + arguments.getFullPathName() + ".part\" \"" + arguments.getFullPathName() + "\"\n",
                                       false, false, "\n"));
    ASSERT_TRUE (stub.setExecutePermission (true));

    const auto previousDirectory = juce::File::getCurrentWorkingDirectory();
    // Were the link to pass through a shell, its touch would create pwned in the working
    // directory, so that is moved to where the test looks for it.
    folder.setAsCurrentWorkingDirectory();
    LinkLauncher::setCurrent (nullptr);

    const juce::URL link ("https://example.org/a?b=$(touch pwned)");
    {
        // PATH has to stay changed until the stub has written its file, hence the wait inside this
        // scope.
        ScopedPathPrefix path (bin);
        EXPECT_TRUE (openLinkInBrowser (link));
        ASSERT_TRUE (waitForFile (arguments));
    }
    previousDirectory.setAsCurrentWorkingDirectory();

    juce::StringArray lines;
    lines.addLines (arguments.loadFileAsString().trimEnd());
    // The first line is the argument count, the second the whole link. A link split into pieces
    // would change both.
    EXPECT_EQ (lines, juce::StringArray (juce::String ("1"), link.toString (true)));
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (bin.getChildFile ("pwned").exists());

    folder.deleteRecursively();
}
#endif
