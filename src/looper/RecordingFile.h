#pragma once

#include <juce_core/juce_core.h>

// Where an unsaved loop recording is written when its track's state is saved:
// <media downloads>/<account id>/<pack>/<title>.wav, each part one legal file-name component
// ("User" and "untitled" when empty), never outside the account's folder and never over an existing
// file (the next free "<title> 2.wav", ... is taken instead).
namespace RecordingFile
{
// accountId is -1 when signed out. Answers the empty file when no safe name can be made.
juce::File choose (const juce::File& mediaFolder, int accountId, const juce::String& pack, const juce::String& title);
} // namespace RecordingFile
