#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Value ranges, file types and name rules that every parameter display and processor shares.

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

// Keeps only ASCII letters, digits and "_", so that a name can serve as a value-tree type.
juce::String makeIdentifierText (const juce::String& text);
