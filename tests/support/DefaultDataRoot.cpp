#include "platform/AppFolders.h"
#include "support/TempDataRoot.h"
#include <gtest/gtest.h>

namespace
{
// A safety net for the whole test executable: until a test sets up its own TempDataRoot, the program's
// folders point at a temporary folder of this process, never at the real home folder.
class DefaultDataRootEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("rivetta-tests-" + juce::Uuid().toString());
        folder.createDirectory();
        // Each test process gets its own folder; the environment's folder only catches what outlives it.
        AppFolders::setOverride (folder);
    }

    void TearDown() override
    {
        if (AppFolders::getOverride() == folder)
            AppFolders::clearOverride();
        rivetta::test::TempDataRoot::makeWritable (folder);
        folder.deleteRecursively();
    }

private:
    juce::File folder;
};

[[maybe_unused]] testing::Environment* const defaultDataRoot =
    testing::AddGlobalTestEnvironment (new DefaultDataRootEnvironment());
} // namespace
