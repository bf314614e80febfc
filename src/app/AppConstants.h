#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

// Folders, file types, value ranges and product names that the whole program shares.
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

// The settings properties file: <user app data>/Quillmarsh Software/Settings/Rivetta.settings.
juce::File settingsPropertiesFile();

extern const juce::StringArray audioFileExtensions; // ".wav", ".aif", ".aiff", ".flac", ".mp3"
extern const juce::StringArray imageFileExtensions; // ".jpg", ".jpeg", ".png"

float buttonSnap (float value);
float hzToMel (float hz);
float melToHz (float mel);
float convertSpectrumFullRange (float normalised);
float convertSpectrumNormalized (float hz);
float convertSpectrumFullRange_Mel (float normalised);
float convertSpectrumNormalized_Mel (float hz);

extern const juce::NormalisableRange<float> switchRange;      // 0..1, snaps at 0.5
extern const juce::NormalisableRange<float> spectrumRange;    // 20..20000 Hz, logarithmic
extern const juce::NormalisableRange<float> spectrumMelRange; // 20..20000 Hz, evenly spaced in mel

extern const char* const applicationName; // "QM Rivetta"

juce::String getShortProductName (const juce::String& appName = applicationName);
float getProductVersionNumber();
// The version with two decimals, "8.28".
juce::String getProductVersionText();

// Keeps only ASCII letters, digits and "_", so that a name can serve as a value-tree type.
juce::String makeIdentifierText (const juce::String& text);
