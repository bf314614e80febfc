#pragma once

#include <juce_core/juce_core.h>

// Unpacks downloaded packs into the data root. A pack writes only content: files below "Library" (never
// the library's own files there), "SampleBanks" or "Presets/<processor>/<pack>" for any pack but the
// user's own "User". Every entry is
// checked before anything is written; each file is unpacked into a temporary file beside its target,
// checked against the zip's size and CRC-32, and only then moved over the target.
namespace ZipPackInstaller
{
// True when an entry of that name may be written under the data root: a relative path without "..",
// made of legal file names, inside a content folder, and not a link.
bool isEntryAllowed (const juce::String& entryName, bool isLink = false);

// The most one pack may unpack to, whatever the free space: 2 GiB unless the settings say otherwise.
inline constexpr juce::int64 defaultMaxUnpackedBytes = (juce::int64) 2 << 30;
// What a pack leaves free on the volume beyond its files.
inline constexpr juce::int64 freeSpaceMargin = (juce::int64) 256 << 20;
void setMaxUnpackedBytes (juce::int64 bytes);
juce::int64 getMaxUnpackedBytes();

// Checks every entry and the pack's unpacked size (at most getMaxUnpackedBytes, and never more than the
// root's free space less the margin), then unpacks the entries in order into the root, replacing
// existing content files; stops at the first entry that fails. The zip itself is left in place. Answers
// the number of files written, or -1 when the pack was refused before anything was written; the reason
// goes to the error text.
int unpack (const juce::File& zipFile, const juce::File& root, juce::String* error = nullptr);

// Every "*.zip" (lower-case extension) directly in the root: unpacked and deleted, or, when refused or
// failed, kept aside as "<name>.zip.refused" with one log line, so it is never tried again.
void installAll (const juce::File& root);
} // namespace ZipPackInstaller
