/*
 * Checks the crash list, a text file of plug-in paths with one path per line, through the ways a
 * load can end: the guard's scope closes, a real load returns, or the process dies in the middle.
 * A path is in the file while its guard lives and comes out when the guard goes, so a path left
 * behind marks a load that never returned. The first two tests write the list by hand beforehand.
 * The last one reads what a child process wrote, and so needs a folder both processes agree on.
 */
#include "framework/EngineContext.h"
#include "fxchain/ExternalPluginLoader.h"
#include "support/ExternalPluginTestSupport.h"
#include "fxchain/PluginCrashGuard.h"
#include "support/TempDataRoot.h"

#include <cstdlib>

namespace
{
using namespace rivetta::test;

class PluginCrashGuardTest : public DataRootTest
{
};

TEST_F (PluginCrashGuardTest, LineStaysOnlyWhileInstantiating)
{
    PluginCrashGuard::getListFile().getParentDirectory().createDirectory();
    // The blank line in the middle must not come back as an empty entry: the list read below has
    // two old paths and the new one at the end.
    PluginCrashGuard::getListFile().replaceWithText ("/plugins/Old.vst3\n\n/plugins/Other.vst3\n");

    {
        const PluginCrashGuard guard ("/plugins/New.vst3");
        EXPECT_EQ (PluginCrashGuard::readList(),
                   juce::StringArray ({ "/plugins/Old.vst3", "/plugins/Other.vst3", "/plugins/New.vst3" }));
    }

    EXPECT_EQ (PluginCrashGuard::readList(), juce::StringArray ({ "/plugins/Old.vst3", "/plugins/Other.vst3" }));

    // A plug-in recorded by an earlier crash that now instantiates is taken off the list; others stay.
    {
        const PluginCrashGuard guard ("/plugins/Old.vst3");
    }
    EXPECT_EQ (PluginCrashGuard::readList(), juce::StringArray ({ "/plugins/Other.vst3" }));
}

TEST_F (PluginCrashGuardTest, SuccessfulLoadOfTheTestPluginKeepsOtherLines)
{
    auto shared = EngineContext::getShared();
    const auto description = scanPlugin (shared->knownPluginList, testPluginBundle());
    ASSERT_EQ (description.pluginFormatName, "VST3");

    PluginCrashGuard::getListFile().getParentDirectory().createDirectory();
    PluginCrashGuard::getListFile().replaceWithText ("/plugins/Other.vst3\n");

    auto result = ExternalPluginLoader::getCurrent().instantiate (description.createIdentifierString(), *shared);
    ASSERT_NE (result.instance, nullptr) << result.error;
    EXPECT_EQ (PluginCrashGuard::readList(), juce::StringArray ({ "/plugins/Other.vst3" }));
}

// The crash list must survive the process that crashed, so this test keeps its data root in a folder
// the death-test child finds again (it re-runs the test from the start in a new process).
class PluginCrashDeathTest : public JuceTest
{
protected:
    static constexpr const char* rootVariable = "RIVETTA_CRASH_TEST_ROOT";

    void SetUp() override
    {
        if (auto* inherited = std::getenv (rootVariable))
        {
            // This is the child. It leaves owner false, so it can't delete the folder whose list
            // the parent still has to read.
            folder = juce::File (inherited);
        }
        else
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("rivetta-crash-" + juce::Uuid().toString());
            owner = true;
            // Has to be set before the child starts, which inherits the environment. The folder
            // name is random, so without this the child would make another folder and the parent
            // would find an empty list.
            setenv (rootVariable, folder.getFullPathName().toRawUTF8(), 1);
        }

        folder.createDirectory();
        AppFolders::setOverride (folder);
    }

    void TearDown() override
    {
        if (owner)
        {
            unsetenv (rootVariable);
            AppFolders::clearOverride();
            folder.deleteRecursively();
        }
    }

    juce::File folder;
    bool owner = false;
};

TEST_F (PluginCrashDeathTest, APluginThatCrashesWhileLoadingIsLeftOnTheList)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // The child runs these lines too. Its scan comes before the crash variable is set, so the
    // bundle can still be described there.
    auto shared = EngineContext::getShared();
    const auto description = scanPlugin (shared->knownPluginList, testPluginBundle());
    ASSERT_EQ (description.pluginFormatName, "VST3");
    const auto bundlePath = description.fileOrIdentifier;

    // The block runs in the child alone, so the crash variable never gets into this process or
    // later tests.
    EXPECT_DEATH (
        {
            setenv ("RIVETTA_TEST_PLUGIN_CRASH", "1", 1);
            ExternalPluginLoader::getCurrent().instantiate (description.createIdentifierString(), *shared);
        },
        "");

    EXPECT_EQ (PluginCrashGuard::readList(), juce::StringArray (bundlePath));

    // The plug-in list's scanner reads the same file and blacklists the bundle.
    juce::KnownPluginList list;
    juce::PluginDirectoryScanner::applyBlacklistingsFromDeadMansPedal (list, PluginCrashGuard::getListFile());
    EXPECT_TRUE (list.getBlacklistedFiles().contains (bundlePath));
}
} // namespace
