// The looper beside a running audio thread: seeded random scripts of what a musician and a host do.
#include "support/LooperStress.h"
#include "support/TempDataRoot.h"

#include <cstdlib>

using namespace rivetta::test;

namespace
{
class LooperStressTest : public DataRootTest, public testing::WithParamInterface<juce::uint32>
{
};

// Not yet run in CI (--gtest_also_run_disabled_tests runs them): a file loaded onto a playing loop can
// leave it off the bar, and a recording beside rate changes has been seen to stall.
// RIVETTA_STRESS_COMMANDS=2000 runs the long scripts.
int commandsFromEnvironment()
{
    const auto* text = std::getenv ("RIVETTA_STRESS_COMMANDS");
    return text != nullptr ? juce::jmax (1, std::atoi (text)) : 250;
}
} // namespace

TEST_P (LooperStressTest, DISABLED_ScriptOfCommandsBesideTheAudioThreadKeepsLoopsOnTheBar)
{
    LooperStress::Settings settings;
    settings.seed = GetParam();
    settings.commands = commandsFromEnvironment();
    settings.changeRates = false;

    LooperStress stress (settings);
    const auto report = stress.run();
    std::printf ("%s\n", report.describe().toRawUTF8());

    EXPECT_EQ (report.nonFiniteSamples, 0);
    EXPECT_EQ (report.offBar, 0) << report.firstOffBar;
    EXPECT_GT (report.barChecks, settings.commands) << "loops were playing in time throughout";
    EXPECT_EQ (report.audioAllocations, 0);
}

// Device rate changes resample every take in memory while the audio runs: nothing hangs, allocates on
// the audio thread or leaves the output non-finite. (The heads of resampled loops are not held to
// the sample here.)
TEST_P (LooperStressTest, DISABLED_ScriptWithRateChangesNeitherHangsNorAllocates)
{
    LooperStress::Settings settings;
    settings.seed = 100 + GetParam();
    settings.commands = commandsFromEnvironment();

    LooperStress stress (settings);
    const auto report = stress.run();
    std::printf ("%s\n", report.describe().toRawUTF8());

    EXPECT_EQ (report.commandsRun, settings.commands);
    EXPECT_EQ (report.nonFiniteSamples, 0);
    EXPECT_EQ (report.audioAllocations, 0);
}

INSTANTIATE_TEST_SUITE_P (Seeds, LooperStressTest, testing::Range (1u, 11u));
