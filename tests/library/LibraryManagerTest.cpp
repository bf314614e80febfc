#include "library/LibraryManager.h"
#include <gtest/gtest.h>

TEST (LibraryManager, LookUpsCreateWhatIsMissing)
{
    LibraryManager library;
    auto presets = library.getProductPresets ("Glitch Machine");
    EXPECT_TRUE (presets.hasType ("GlitchMachine"));
    EXPECT_EQ (library.getProductPresetsUnlocked ("Glitch Machine"), presets);
    EXPECT_EQ (library.getPresets().getNumChildren(), 1);

    auto clip = library.getClip (12);
    EXPECT_TRUE (clip.hasType ("clip"));
    EXPECT_EQ ((int) clip.getProperty ("id"), 12);
    EXPECT_EQ (library.getClip (12), clip);
    EXPECT_FALSE (library.isClipOwned (12));
    // an entry's own "owned" grants nothing; the account's ownership records do
    clip.setProperty ("owned", true, nullptr);
    EXPECT_FALSE (library.isClipOwned (12));
    API_Adaptor::setAccountTree (juce::ValueTree ("userData").setProperty ("id", 5, nullptr));
    OwnershipRecords::getShared().recordClip (5, 12);
    EXPECT_TRUE (library.isClipOwned (12));
    OwnershipRecords::getShared().clear();
    API_Adaptor::setAccountTree ({});

    clip.setProperty ("audioFile", "/x/a.wav", nullptr);
    EXPECT_EQ (library.findEntryByPath ("/x/a.wav"), clip);
    EXPECT_FALSE (library.findEntryByPath ("/x/b.wav").isValid());
    EXPECT_EQ (library.getSamplesMenu().getNumItems(), 0);
}
