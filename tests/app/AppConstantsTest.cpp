/*
 * Pins the values other code builds on: where the data folders lie, which file extensions count,
 * how spectrum positions map to frequencies, and how product names are written. The folder tests
 * depend on an override that redirects the app data folder, and the one that removes it puts it
 * back. The remaining tests are plain calls with no shared state.
 */
#include "app/AppConstants.h"
#include "support/TempDataRoot.h"

using rivetta::test::TempDataRoot;

TEST (AppFolders, FollowTheAppDataOverride)
{
    // Must exist before any folder is asked for, since the expected paths are built from its app
    // data folder.
    TempDataRoot t;
    const auto root = t.getAppData().getChildFile ("Application Support").getChildFile ("Quillmarsh Software");
    EXPECT_EQ (userDataRoot(), root);

    const std::pair<juce::File, const char*> children[] = {
        { downloadsFolder(), "Downloads" },
        { mediaDownloadsFolder(), "Downloads/API/Media" },
        { settingsFolder(), "Settings" },
        { layoutsFolder(), "Layouts" },
        { midiMapsFolder(), "Midi Maps" },
        { testsFolder(), "Tests" },
        { updatesFolder(), "Updates" },
        { libraryFolder(), "Library" },
        { userPresetsFolder(), "Presets" },
        { sampleBanksFolder(), "SampleBanks" },
    };
    for (const auto& [folder, relative] : children)
        EXPECT_EQ (folder, root.getChildFile (relative)) << relative;

    // This file lies directly below app data, not below the "Application Support" level used for
    // the user data root.
    EXPECT_EQ (settingsPropertiesFile(),
               t.getAppData().getChildFile ("Quillmarsh Software/Settings/Rivetta.settings"));
    EXPECT_TRUE (commonDataRoot().isAChildOf (t.getAppData()));
    EXPECT_EQ (commonPresetsFolder(), commonDataRoot().getChildFile ("Presets"));
}

TEST (AppFolders, EnvironmentVariableMovesTheRoot)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("rivetta-env-root");
    // The order matters: the override has to be gone before the variable can take effect, and its
    // old value is needed at the end.
    const auto saved = AppFolders::getOverride(); // the setter wins over the variable
    AppFolders::clearOverride();
    setenv (AppFolders::overrideVariable, folder.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (AppFolders::getUserAppDataFolder(), folder);
    EXPECT_TRUE (userDataRoot().isAChildOf (folder));
    unsetenv (AppFolders::overrideVariable);
    // The folder must change as soon as the variable is gone, so a value cached from the first
    // call would fail.
    EXPECT_NE (AppFolders::getUserAppDataFolder(), folder);
    // Without this, later tests would work on the real user folder.
    AppFolders::setOverride (saved);
}

// Creates no temporary root of its own, so it passes only if the redirection is already in place
// for the whole run.
TEST (AppFolders, TestsNeverSeeTheRealHomeFolder)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_FALSE (userDataRoot().isAChildOf (home));
    EXPECT_TRUE (userDataRoot().isAChildOf (juce::File::getSpecialLocation (juce::File::tempDirectory)));
}

TEST (FileTypes, AudioAndImageExtensionsInOrder)
{
    EXPECT_EQ (audioFileExtensions, juce::StringArray ({ ".wav", ".aif", ".aiff", ".flac", ".mp3" }));
    EXPECT_EQ (imageFileExtensions, juce::StringArray ({ ".jpg", ".jpeg", ".png" }));
}

TEST (ValueRanges, ConversionTable)
{
    EXPECT_NEAR (convertSpectrumFullRange (0.0f), 39.98f, 1.0e-3f);
    EXPECT_NEAR (convertSpectrumFullRange (1.0f), 20000.0f, 1.0e-2f);
    EXPECT_NEAR (convertSpectrumFullRange (-3.0f), 39.98f, 1.0e-3f); // limited to 0..1
    // Frequencies below the lower end of 39.98 give exactly 0, not a negative position.
    EXPECT_EQ (convertSpectrumNormalized (30.0f), 0.0f);
    EXPECT_NEAR (convertSpectrumNormalized (convertSpectrumFullRange (0.37f)), 0.37f, 1.0e-4f);

    // With the common formula 2595 * log10 (1 + f / 700), the ends 20 and 20000 lie at about 31.7
    // and 3816.9 mel and 1000 Hz at 1000, so the position is 968.3 / 3785.2 = 0.2558.
    EXPECT_NEAR (convertSpectrumNormalized_Mel (1000.0f), 0.2558f, 1.0e-4f);
    EXPECT_NEAR (convertSpectrumFullRange_Mel (convertSpectrumNormalized_Mel (1000.0f)), 1000.0f, 0.1f);
    EXPECT_NEAR (convertSpectrumFullRange_Mel (0.0f), 20.0f, 1.0e-3f);
    EXPECT_NEAR (convertSpectrumFullRange_Mel (1.0f), 20000.0f, 0.5f);

    // The halfway point belongs to "on": 0.49 snaps down and 0.5 snaps up.
    EXPECT_EQ (switchRange.snapToLegalValue (0.49f), 0.0f);
    EXPECT_EQ (switchRange.snapToLegalValue (0.5f), 1.0f);
    // The range objects must agree with the free functions above, hence the same pair of 0.2558
    // and 1000.
    EXPECT_NEAR (spectrumMelRange.convertFrom0to1 (0.2558f), 1000.0f, 0.5f);
    EXPECT_NEAR (spectrumRange.convertTo0to1 (20000.0f), 1.0f, 1.0e-5f);
}

TEST (ProductNames, NamesVersionAndIdentifiers)
{
    EXPECT_EQ (getShortProductName(), "Rivetta");
    EXPECT_EQ (getShortProductName ("Looper"), "Looper");
    EXPECT_EQ (getProductVersionText(), "8.28");
    // Letters, digits and underscores stay; spaces, brackets, hyphens and dots are removed without
    // a substitute.
    EXPECT_EQ (makeIdentifierText ("Gate 2 (Hi)"), "Gate2Hi");
    EXPECT_EQ (makeIdentifierText (""), "");
    EXPECT_EQ (makeIdentifierText ("a_b-c.d"), "a_bcd");
}
