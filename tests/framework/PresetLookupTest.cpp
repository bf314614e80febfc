/*
 * Checks how findPresetFile turns a processor's name and a preset's name into the full path of a
 * .fx file, or into an empty string when nothing fits. The tests build small folder trees below
 * userPresetsFolder(), pass a processor that supplies its name, and compare the returned path.
 * They cover matching, missing folders and symbolic links.
 */
#include "support/ParamTestSupport.h"
#include "framework/PresetLookup.h"

#include "support/TempDataRoot.h"

#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "framework/Ranges.h"

namespace
{
// Only the name matters to the lookup.
using NamedProcessor = rivetta::test::ParamTestProcessor;

// The parent folders come first, because the text cannot be written into a folder that does not
// exist.
juce::File makeFile (const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText ("<Preset/>");
    return f;
}
} // namespace

class PresetLookup : public rivetta::test::DataRootTest
{
};

TEST_F (PresetLookup, FindsWholeNamesBelowTheProcessorsFolderOnly)
{
    const auto presets = userPresetsFolder();
    const auto warm = makeFile (presets.getChildFile ("Gain/Pack/Sub/Warm.fx"));
    makeFile (presets.getChildFile ("Other/Warm.fx"));
    makeFile (presets.getChildFile ("Other/Cold.fx"));
    makeFile (presets.getChildFile ("Gain/Pack/Warmer.fx"));
    makeFile (presets.getChildFile ("Gain/Pack/Wxrm.fx"));

    NamedProcessor gain ("Gain");
    struct Case
    {
        const char* name;
        juce::String expected;
    };
    // Warmer.fx would betray a prefix match and Wxrm.fx a wildcard match: "W?rm" fits both Warm
    // and Wxrm as a pattern, yet must give nothing.
    const Case cases[] = {
        { "Warm", warm.getFullPathName() },
        { "warm", warm.getFullPathName() },
        { "WARM", warm.getFullPathName() },
        { "Cold", "" },
        { "W*", "" },
        { "W?rm", "" },
        { "*", "" },
        { "../Other/Warm", "" },
        { "Pack/Sub/Warm", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (findPresetFile (gain, c.name), c.expected) << c.name;
}

TEST_F (PresetLookup, MissingFoldersAndForeignProcessorsGiveNothing)
{
    NamedProcessor gain ("Gain");
    EXPECT_EQ (findPresetFile (gain, "Warm"), "");

    makeFile (userPresetsFolder().getChildFile ("Other/Warm.fx"));
    EXPECT_EQ (findPresetFile (gain, "Warm"), "");

    // Other/Warm.fx exists by now, so an empty result shows that the processor's name cannot climb
    // out either.
    NamedProcessor escaping ("../Other");
    EXPECT_EQ (findPresetFile (escaping, "Warm"), "");
}

TEST_F (PresetLookup, LinksLeadingOutOfTheFolderAreRefused)
{
    const auto presets = userPresetsFolder();
    const auto outside = makeFile (dataRoot.getAppData().getChildFile ("elsewhere/Warm.fx"));
    presets.getChildFile ("Gain").createDirectory();

    ASSERT_TRUE (outside.createSymbolicLink (presets.getChildFile ("Gain/Warm.fx"), true));
    NamedProcessor gain ("Gain");
    EXPECT_EQ (findPresetFile (gain, "Warm"), "");

    // A link that stays inside the folder is fine.
    const auto inside = makeFile (presets.getChildFile ("Gain/Real/Soft.fx"));
    ASSERT_TRUE (inside.createSymbolicLink (presets.getChildFile ("Gain/Soft.fx"), true));
    EXPECT_TRUE (findPresetFile (gain, "Soft").endsWith ("Soft.fx"));
}
