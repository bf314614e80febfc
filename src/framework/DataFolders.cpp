/*
 * Builds the paths of the data folders from the two roots AppFolders gives, and tells whether a
 * file lies in one of the download targets. Every path goes back to a root function, so a moved
 * root reaches them all on the next call.
 */
#include "framework/DataFolders.h"
#include "platform/AppFolders.h"
#include "platform/SafePaths.h"

juce::File userDataRoot() { return AppFolders::getDataRoot(); }
juce::File downloadsFolder() { return userDataRoot().getChildFile ("Downloads"); }
juce::File mediaDownloadsFolder() { return downloadsFolder().getChildFile ("API").getChildFile ("Media"); }
juce::File settingsFolder() { return userDataRoot().getChildFile ("Settings"); }
juce::File layoutsFolder() { return userDataRoot().getChildFile ("Layouts"); }
juce::File midiMapsFolder() { return userDataRoot().getChildFile ("Midi Maps"); }
juce::File testsFolder() { return userDataRoot().getChildFile ("Tests"); }
juce::File updatesFolder() { return userDataRoot().getChildFile ("Updates"); }
juce::File libraryFolder() { return userDataRoot().getChildFile ("Library"); }
juce::File userPresetsFolder() { return userDataRoot().getChildFile ("Presets"); }
juce::File sampleBanksFolder() { return userDataRoot().getChildFile ("SampleBanks"); }
juce::File commonDataRoot() { return AppFolders::getCommonDataRoot(); }
juce::File commonPresetsFolder() { return commonDataRoot().getChildFile ("Presets"); }

bool isInsideDownloadFolders (const juce::File& file)
{
    // Without a data root the folders below would not lie under one, so no file counts as inside.
    if (userDataRoot() == juce::File())
        return false;

    // Media downloads are covered through their parent; the all-users presets are not accepted.
    for (const auto& folder : { downloadsFolder(), userPresetsFolder(), sampleBanksFolder() })
        if (SafePaths::isInside (file, folder))
            return true;

    return false;
}
