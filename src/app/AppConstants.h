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

// Inline, so that any module's own static objects may use these safely: an inline variable is initialised
// before the variables that follow it in every file that includes this header.
inline const juce::StringArray audioFileExtensions { ".wav", ".aif", ".aiff", ".flac", ".mp3" };
inline const juce::StringArray imageFileExtensions { ".jpg", ".jpeg", ".png" };

float buttonSnap (float value);
float hzToMel (float hz);
float melToHz (float mel);
float convertSpectrumFullRange (float normalised);
float convertSpectrumNormalized (float hz);
float convertSpectrumFullRange_Mel (float normalised);
float convertSpectrumNormalized_Mel (float hz);

// 0..1, snaps at 0.5.
inline const juce::NormalisableRange<float> switchRange (
    0.0f, 1.0f,
    [] (float start, float end, float n) { return start + n * (end - start); },
    [] (float start, float end, float v) { return end > start ? (v - start) / (end - start) : 0.0f; },
    [] (float, float, float v) { return buttonSnap (v); });

// 20..20000 Hz, logarithmic (starting at 39.98 Hz for 0).
inline const juce::NormalisableRange<float> spectrumRange (
    20.0f, 20000.0f,
    [] (float, float, float n) { return convertSpectrumFullRange (n); },
    [] (float, float, float v) { return convertSpectrumNormalized (v); });

// 20..20000 Hz, evenly spaced in mel.
inline const juce::NormalisableRange<float> spectrumMelRange (
    20.0f, 20000.0f,
    [] (float, float, float n) { return convertSpectrumFullRange_Mel (n); },
    [] (float, float, float v) { return convertSpectrumNormalized_Mel (v); });

inline constexpr const char* applicationName = "QM Rivetta";

juce::String getShortProductName (const juce::String& appName = applicationName);
float getProductVersionNumber();
// The version with two decimals, "8.28".
juce::String getProductVersionText();

// Keeps only ASCII letters, digits and "_", so that a name can serve as a value-tree type.
juce::String makeIdentifierText (const juce::String& text);
