/*
 * Checks the crash log from both ends: the text clean-up in the writer, and a real crash in a
 * second copy of this executable. A log left by a crash is raw until convertPending gives it
 * trimmed ends and CR LF line breaks, as the writer does directly. The child process is steered by
 * environment variables, which also point it at the parent's temporary folder.
 */
#include "app/CrashLog.h"
#include "app/AppConstants.h"
#include "support/TempDataRoot.h"

#include <csignal>
#include <cstdlib>

using rivetta::test::TempDataRoot;

TEST (CrashLog, WriterMakesCrLfAndTrims)
{
    TempDataRoot t;
    // The input mixes both kinds of line break; the existing CR LF must not be doubled.
    EXPECT_TRUE (CrashLog::write ("  a\nb\r\nc \n"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (CrashLog::getFile().loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "a\r\nb\r\nc");
    EXPECT_EQ (CrashLog::getFile(), userDataRoot().getChildFile ("crashLog"));

    EXPECT_TRUE (CrashLog::write ("x"));
    EXPECT_EQ (CrashLog::getFile().loadFileAsString(), "x"); // replaced, not appended
}

TEST (CrashLog, EmptyTraceWritesNothing)
{
    TempDataRoot t;
    EXPECT_FALSE (CrashLog::write (" \n\t "));
    EXPECT_FALSE (CrashLog::getFile().exists());
}

TEST (CrashLog, PendingLogIsConvertedAtStart)
{
    TempDataRoot t;
    ASSERT_TRUE (userDataRoot().createDirectory());
    // The null line-ending argument keeps the bare line feeds, which is the state that the
    // conversion has to handle.
    ASSERT_TRUE (CrashLog::getFile().replaceWithText ("frame 1\nframe 2\n", false, false, nullptr));
    CrashLog::convertPending();
    EXPECT_EQ (CrashLog::getFile().loadFileAsString(), "frame 1\r\nframe 2");

    // A log of nothing but white space is deleted, not left as an empty file.
    ASSERT_TRUE (CrashLog::getFile().replaceWithText ("\n", false, false, nullptr));
    CrashLog::convertPending();
    EXPECT_FALSE (CrashLog::getFile().exists());
}

namespace
{
// When started as the crashing child of the test below, the executable installs the handler and crashes
// before any test runs.
const bool crashChild = [] {
    if (std::getenv ("RIVETTA_CRASH_CHILD") == nullptr)
        return false;
    CrashLog::installHandler();
    std::raise (SIGSEGV);
    return true;
}();
} // namespace

TEST (CrashLog, CrashingChildLeavesALog)
{
    TempDataRoot t;
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    setenv ("RIVETTA_CRASH_CHILD", "1", 1);
    // The child inherits the environment at its start, so both variables are set before it and
    // removed straight after, ahead of any ASSERT.
    setenv (AppFolders::overrideVariable, t.getAppData().getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess child;
    // If the child failed to crash, it would only list the tests and not run this one again.
    const bool started = child.start (juce::StringArray { exe.getFullPathName(), "--gtest_list_tests" }, 0);
    unsetenv ("RIVETTA_CRASH_CHILD");
    unsetenv (AppFolders::overrideVariable);
    ASSERT_TRUE (started);
    ASSERT_TRUE (child.waitForProcessToFinish (60000));

    const auto log = CrashLog::getFile();
    ASSERT_TRUE (log.existsAsFile());
    EXPECT_GT (log.getSize(), 0);

    CrashLog::convertPending();
    const auto text = log.loadFileAsString();
    EXPECT_TRUE (text.isNotEmpty());
    // Once the CR LF pairs are taken out, any line feed left over was a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_EQ (text, text.trim());
}
