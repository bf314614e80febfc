#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The preset file format and the file-system steps the preset layer shares: state bytes as hex text,
// strict reading of a file's root element and of its state, and the names that become file names.
// Nothing here deletes or moves a file.
namespace PresetFiles
{
inline constexpr const char* extension = ".fx";
inline constexpr const char* rootType = "Preset";
// Preset files are small; anything larger is not read.
inline constexpr juce::int64 maxFileBytes = 32 * 1024 * 1024;

// Lower-case two-digit pairs separated by one space, none after the last.
juce::String toHex (const void* data, size_t numBytes);
// Two digits per byte, high digit first; spaces and other characters that are neither digits nor
// letters are skipped. False for a letter that is no hex digit or an odd number of digits.
bool fromHex (const juce::String& text, juce::MemoryBlock& bytes);

// A state chunk decoded as strictly as a host chunk: a binary value-tree stream or JUCE's
// XML-in-binary block. Invalid (with the reason) when refused.
juce::ValueTree decodeState (const juce::MemoryBlock& bytes, juce::String* error = nullptr);

// The file's XML root element; null (with the reason) when it is missing, too large, not UTF-8, holds
// a document type or entity declaration, nests too deeply or does not parse. The text is parsed on its
// own, so nothing it names is opened.
std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, juce::String* error = nullptr);
// The root element as a value tree; invalid when the file does not parse or its root has no attributes.
juce::ValueTree readPresetFileTree (const juce::File& file, juce::String* error = nullptr);

// Writes the tree as an XML document (UTF-8 declaration, CR LF, attributes wrapped at 60 columns)
// through a temporary file beside the target that then replaces it; the old file stays on failure.
bool writePresetTree (const juce::ValueTree& preset, const juce::File& target);

// Moves a preset file that has to make way to a dated name beside it ("Bass.fx (replaced 2024-05-01
// 10-20-30)"), which no preset list reads; a preset file is never deleted to make room. The new file,
// or the empty file when it could not be moved.
juce::File moveAside (const juce::File& preset);

// Moves the file to the target. A file already standing there is never deleted: the newer of the two
// ends up at the target and the other is moved aside. True when the target then holds the moved file.
bool moveIntoPlace (const juce::File& file, const juce::File& target);

// The plain files with the extension ".fx" (any case) in the folder, optionally below it too.
juce::Array<juce::File> findPresetFiles (const juce::File& folder, bool recursive);

// A preset name as a file name without its extension; empty when nothing usable is left.
juce::String nameComponent (const juce::String& name);
// A pack name as a folder name; the fallback when nothing usable is left.
juce::String packComponent (const juce::String& pack, const juce::String& fallback);
} // namespace PresetFiles
