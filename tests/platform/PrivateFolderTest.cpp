/*
 * Checks on a real file system which folders and files the update code accepts, and that the
 * system installer runner refuses to run anything. Each test builds its own tree under a
 * TempDataRoot, and permissions are read back with lstat or set with chmod, so the tests rest on
 * POSIX modes. Settings that reach the whole process, such as the umask and the injected wall
 * time, are put back before a test ends.
 */
#include "platform/Clock.h"
#include "platform/InstallerRunner.h"
#include "platform/PrivateFolder.h"
#include "support/TempDataRoot.h"

#include <sys/stat.h>

using rivetta::test::TempDataRoot;

namespace
{
// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// and keeps the permission, set-id and sticky bits; -1 marks a failed call and can't equal a real
// mode.
int modeOf (const juce::File& f)
{
    struct stat info
    {};
    return lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}
} // namespace

TEST (PrivateFolder, IsMadeForItsOwnerAloneWhateverTheUmask)
{
    const TempDataRoot root;
    const auto folder = root.getAppData().getChildFile ("a/b/Updates");

    // With a umask of 0 nothing is taken away from the requested mode, so 0700 can only come from
    // ensure() itself. The umask belongs to the process and is restored before the assertion,
    // which may leave the test early.
    const auto previous = umask (0);
    const bool made = PrivateFolder::ensure (folder);
    umask (previous);

    ASSERT_TRUE (made);
    EXPECT_EQ (modeOf (folder), 0700);
    EXPECT_TRUE (PrivateFolder::ensure (folder)) << "an existing private folder is fine";
    EXPECT_FALSE (PrivateFolder::ensure ({}));
}

TEST (PrivateFolder, RefusesLinksSharedFoldersAndFiles)
{
    const TempDataRoot root;
    const auto real = root.getAppData().getChildFile ("real");
    ASSERT_TRUE (PrivateFolder::ensure (real));
    EXPECT_TRUE (PrivateFolder::isPrivate (real));

    const auto link = root.getAppData().getChildFile ("link");
    // The target has just passed as private, so the refusals below are due to the link alone.
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    EXPECT_FALSE (PrivateFolder::isPrivate (link));
    EXPECT_FALSE (PrivateFolder::ensure (link));

    // Writing by the group (0770) or by others (0702) rules a folder out; 0755 lets them only read
    // and enter, and passes.
    for (const int mode : { 0770, 0702, 0755 })
    {
        chmod (real.getFullPathName().toRawUTF8(), (mode_t) mode);
        EXPECT_EQ (PrivateFolder::isPrivate (real), mode == 0755) << std::oct << mode;
    }

    const auto file = root.getAppData().getChildFile ("file");
    file.replaceWithText ("x");
    EXPECT_FALSE (PrivateFolder::isPrivate (file));
    EXPECT_FALSE (PrivateFolder::isPrivate (root.getAppData().getChildFile ("missing")));
}

TEST (PrivateFolder, APlainFileLiesDirectlyInItsFolderAndIsNoLink)
{
    const TempDataRoot root;
    const auto folder = root.getAppData().getChildFile ("Updates");
    ASSERT_TRUE (PrivateFolder::ensure (folder));

    const auto plain = folder.getChildFile ("a.exe");
    plain.replaceWithText ("x");
    // Creating this file also makes "sub", which serves below as a folder that is no plain file.
    const auto deeper = folder.getChildFile ("sub/b.exe");
    deeper.create();
    const auto elsewhere = root.getAppData().getChildFile ("c.exe");
    elsewhere.replaceWithText ("x");
    // The link lies directly in the folder and leads to a real file, so only its being a link can
    // exclude it.
    const auto link = folder.getChildFile ("c.exe");
    ASSERT_TRUE (elsewhere.createSymbolicLink (link, true));

    EXPECT_TRUE (PrivateFolder::isPlainFileIn (plain, folder));
    EXPECT_FALSE (PrivateFolder::isPlainFileIn (deeper, folder));
    EXPECT_FALSE (PrivateFolder::isPlainFileIn (link, folder));
    EXPECT_FALSE (PrivateFolder::isPlainFileIn (folder.getChildFile ("sub"), folder));
    EXPECT_FALSE (PrivateFolder::isPlainFileIn (folder.getChildFile ("missing.exe"), folder));
}

TEST (InstallerRunner, TheSystemRunnerStartsNothing)
{
    const TempDataRoot root;
    const auto mark = root.getAppData().getChildFile ("ran");
    const auto installer = root.getAppData().getChildFile ("setup.exe");
    // A script that really runs and leaves a mark, so a start would show even if start() returned
    // false.
    installer.replaceWithText ("#!/bin/sh\ntouch '" + mark.getFullPathName() + "'\n");
    installer.setExecutePermission (true);

    InstallerRunner::setCurrent (nullptr);
    EXPECT_FALSE (InstallerRunner::getCurrent()->start (installer, "Quillmarsh Software"));
    EXPECT_FALSE (InstallerRunner::getCurrent()->start (installer, {}));
    // A started process would run alongside the test, so it gets time to leave its mark before the
    // check.
    juce::Thread::sleep (200);
    EXPECT_FALSE (mark.exists());
}

TEST (Clock, InjectedWallTimeReplacesTheDateUntilTheSystemClockReturns)
{
    Clock::setInjectedWallTime (1700000000000);
    EXPECT_EQ (Clock::getCurrentTimeMillis(), 1700000000000);
    EXPECT_FALSE (Clock::isInjected()) << "the counter is left alone";
    Clock::useSystemTime();
    // The two clocks are read one after the other, so they may differ by up to a second.
    EXPECT_NEAR ((double) Clock::getCurrentTimeMillis(), (double) juce::Time::currentTimeMillis(), 1000.0);
}
