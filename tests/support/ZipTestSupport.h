/*
 * Builds zip archives for tests that need entries an ordinary builder call does not give: symbolic
 * links, and names that are not valid UTF-8. JUCE's builder writes a normal archive first, and the
 * finished bytes are then patched in place, one byte for one, so the sizes and offsets it recorded
 * stay right. A small wrapper puts the same bytes into a file.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace rivetta::test
{
struct ZipEntryToWrite
{
    juce::String name;
    juce::String content;
    bool symbolicLink = false;
    int compressionLevel = 0; // 0 stored, 1..9 deflated
};

// The bytes of a zip; entries marked as links get the Unix link type in their central-directory
// attributes. Every '#' in a name becomes the byte 0xCB, so a name can be made invalid UTF-8.
inline juce::MemoryBlock makeZip (const std::vector<ZipEntryToWrite>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.content.toRawUTF8(), e.content.getNumBytesAsUTF8(), true),
                          e.compressionLevel, e.name, juce::Time (2024, 0, 1, 12, 0));

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    juce::MemoryBlock data = out.getMemoryBlock();

    auto* bytes = static_cast<juce::uint8*> (data.getData());
    size_t index = 0;
    // The signature 50 4b 01 02 opens a central-directory header, whose fixed part is 46 bytes;
    // the bound keeps the write at offsets 38 to 41 inside the block.
    for (size_t i = 0; i + 46 <= data.getSize(); ++i)
    {
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02)
        {
            // Headers are matched with entries by counting, as the builder writes them in the
            // order they were added.
            if (index < entries.size() && entries[index].symbolicLink)
            {
                const juce::uint32 attributes = 0xA1FF0000u;
                // Low byte first: 0xA1FF0000 is stored as 00 00 FF A1. The upper half is the Unix
                // mode, octal 120777.
                for (int b = 0; b < 4; ++b)
                    bytes[i + 38 + (size_t) b] = (juce::uint8) (attributes >> (8 * b));
            }
            ++index;
        }
    }

    for (const auto& e : entries)
    {
        if (! e.name.containsChar ('#'))
            continue;
        const auto* name = e.name.toRawUTF8();
        const auto length = std::strlen (name);
        // A name stands in the local header and again in the central directory, so the search goes
        // on after a match.
        for (size_t i = 0; i + length <= data.getSize(); ++i)
            if (std::memcmp (bytes + i, name, length) == 0)
                for (size_t k = 0; k < length; ++k)
                    if (name[k] == '#')
                        bytes[i + k] = 0xcb;
    }

    return data;
}

inline void writeZip (const juce::File& file, const std::vector<ZipEntryToWrite>& entries)
{
    const auto data = makeZip (entries);
    // A failed assertion leaves this function only; the calling test goes on unless it checks for
    // a fatal failure.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}
} // namespace rivetta::test
