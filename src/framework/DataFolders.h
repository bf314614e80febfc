#pragma once

#include <juce_core/juce_core.h>

// The folders of the per-user and all-users data roots.
//
// The folders are functions rather than fixed objects so that a test can move the application-data folder
// (AppFolders::setOverride) after the program has started; each call builds the path afresh from AppFolders.
// The folders are only named here: whoever writes into one creates it.

juce::File userDataRoot();         // <user app data>/Application Support/Quillmarsh Software
juce::File downloadsFolder();      // "Downloads"
juce::File mediaDownloadsFolder(); // "Downloads/API/Media": web media kept locally
juce::File settingsFolder();       // "Settings": the account cache "user"
juce::File layoutsFolder();        // "Layouts"
juce::File midiMapsFolder();       // "Midi Maps": MIDI maps and processor settings files
juce::File testsFolder();          // "Tests"
juce::File updatesFolder();        // "Updates": downloaded installers
juce::File libraryFolder();        // "Library"
juce::File userPresetsFolder();    // "Presets"
juce::File sampleBanksFolder();    // "SampleBanks"
juce::File commonDataRoot();       // the all-users data root
juce::File commonPresetsFolder();  // its "Presets"

// True for a file strictly below "Downloads", "Presets" or "SampleBanks": the only places the web client
// downloads into.
bool isInsideDownloadFolders (const juce::File& file);
