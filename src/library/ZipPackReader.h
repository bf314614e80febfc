#pragma once

#include <juce_core/juce_core.h>

// Reads a zip pack from its own bytes, not through juce::ZipFile: each name is checked as raw bytes
// before it becomes a juce::String, and each entry is unpacked into a stream and checked against the
// central directory's size and CRC-32. Packs are plain zips: stored or deflated entries, no
// encryption, no zip64, one disk.
class ZipPackReader
{
public:
    struct Entry
    {
        juce::String name; // as stored, "/" or "\" between parts
        juce::uint32 crc = 0;
        juce::int64 compressedSize = 0, uncompressedSize = 0, localHeaderOffset = 0;
        juce::int64 dataOffset = 0; // past the local header, whose length only that header tells
        int method = 0;
        bool isLink = false;

        bool isFolder() const { return name.endsWithChar ('/') || name.endsWithChar ('\\'); }
    };

    explicit ZipPackReader (const juce::File& zipFile);

    // False with the reason when the central directory cannot be vouched for, an entry's name is not
    // strict UTF-8 or holds control characters, or two entries share bytes of the file (one local
    // header named by several entries makes a small pack unpack many times over).
    bool open();
    const juce::String& getError() const noexcept { return error; }
    const juce::Array<Entry>& getEntries() const noexcept { return entries; }
    // What the entries unpack to in all, as the central directory says (unpackTo holds each to it).
    juce::int64 getUnpackedSize() const noexcept { return unpackedSize; }

    // Unpacks the entry into the stream; false with the reason when its bytes do not match the
    // central directory's size and CRC-32 (what was written to the stream is then worthless).
    bool unpackTo (const Entry& entry, juce::OutputStream& out, juce::String& why);

    static juce::uint32 crc32 (juce::uint32 crc, const void* data, size_t numBytes);

private:
    bool fail (const juce::String& why);

    juce::File file;
    juce::FileInputStream input;
    juce::Array<Entry> entries;
    juce::int64 unpackedSize = 0;
    juce::String error;
};
