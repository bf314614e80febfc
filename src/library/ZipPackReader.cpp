/*
 * Parses a zip from its end: open() finds the end record, follows it to the central directory and
 * turns each header there into an Entry, using the local header to locate the data. A failure on
 * the way leaves a reason and an empty entry list. unpackTo() then reads one entry through the
 * same input stream, inflating it when needed, and counts and checksums the bytes on their way
 * out. It relies on the dataOffset that open() computes, so open() has to succeed first.
 */
#include "library/ZipPackReader.h"
#include "platform/OutsideText.h"

#include <algorithm>
#include <array>

namespace
{
constexpr juce::uint32 endOfDirectorySignature = 0x06054b50, directorySignature = 0x02014b50,
                       localHeaderSignature = 0x04034b50;
constexpr size_t endOfDirectoryBytes = 22, directoryHeaderBytes = 46, localHeaderBytes = 30;
// The central directory of a pack is a few kilobytes per thousand entries.
constexpr juce::int64 maxDirectoryBytes = 64 * 1024 * 1024;

juce::uint32 read32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
juce::uint16 read16 (const juce::uint8* p) { return juce::ByteOrder::littleEndianShort (p); }

// A short read counts as a failure, so callers never parse bytes that were not filled.
bool readExactly (juce::InputStream& in, juce::int64 position, void* dest, size_t numBytes)
{
    return in.setPosition (position) && in.read (dest, (int) numBytes) == (int) numBytes;
}
} // namespace

ZipPackReader::ZipPackReader (const juce::File& zipFile) : file (zipFile), input (zipFile) {}

bool ZipPackReader::fail (const juce::String& why)
{
    error = why;
    entries.clear();
    return false;
}

bool ZipPackReader::open()
{
    if (! input.openedOk())
        return fail ("the file cannot be opened");

    const auto total = input.getTotalLength();

    // Without zip64, offsets are 32-bit, which bounds the file size; the lower bound is a bare end
    // record.
    if (total < (juce::int64) endOfDirectoryBytes || total > (juce::int64) 0xffffffff)
        return fail ("not a zip of a size this program reads");

    // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
    const auto tailBytes = (size_t) juce::jmin (total, (juce::int64) (endOfDirectoryBytes + 65535));
    juce::HeapBlock<juce::uint8> tail (tailBytes);

    if (! readExactly (input, total - (juce::int64) tailBytes, tail.get(), tailBytes))
        return fail ("the file cannot be read");

    const juce::uint8* end = nullptr;

    // Searches backwards, so the signature nearest the file's end wins. Without a comment, the
    // first step already matches.
    for (auto i = (juce::int64) (tailBytes - endOfDirectoryBytes); i >= 0 && end == nullptr; --i)
        if (read32 (tail + i) == endOfDirectorySignature)
            end = tail + i;

    if (end == nullptr)
        return fail ("no end of the central directory");

    // Turns the position in the tail into one in the file: with a total of 100000, the tail starts
    // at 34443, and a record at tail offset 65535 lies at 99978.
    const auto endPosition = total - (juce::int64) tailBytes + (juce::int64) (end - tail.get());
    const auto numEntries = (int) read16 (end + 10);
    const auto directoryBytes = (juce::int64) read32 (end + 12);
    const auto directoryStart = (juce::int64) read32 (end + 16);

    if (read16 (end + 4) != 0 || read16 (end + 6) != 0 || read16 (end + 8) != numEntries)
        return fail ("a zip spread over several disks");

    // Checked before the allocation below, so a false size cannot claim gigabytes. The sum is
    // 64-bit and cannot wrap.
    if (directoryStart + directoryBytes > endPosition || directoryBytes > maxDirectoryBytes)
        return fail ("the central directory lies outside the file");

    juce::HeapBlock<juce::uint8> directory ((size_t) directoryBytes + 1);

    if (! readExactly (input, directoryStart, directory.get(), (size_t) directoryBytes))
        return fail ("the central directory cannot be read");

    size_t pos = 0;

    for (int i = 0; i < numEntries; ++i)
    {
        const auto* h = directory.get() + pos;

        // The length test comes first, so the signature is never read past the directory's end.
        if (pos + directoryHeaderBytes > (size_t) directoryBytes || read32 (h) != directorySignature)
            return fail ("a damaged central directory");

        const auto nameBytes = (size_t) read16 (h + 28);
        // Name, extra field and comment follow the fixed part: a 10-byte name and 4 extra bytes
        // put the next header 60 bytes on.
        const auto headerEnd = pos + directoryHeaderBytes + nameBytes + read16 (h + 30) + read16 (h + 32);

        if (headerEnd > (size_t) directoryBytes)
            return fail ("a damaged central directory");

        // Names are checked as bytes: JUCE's path calls assume valid UTF-8.
        const auto* name = h + directoryHeaderBytes;

        if (! OutsideText::isCleanName (name, nameBytes))
            return fail ("entry " + juce::String (i) + " has a name that is not strict UTF-8 or holds control characters");

        Entry e;
        e.name = juce::String::fromUTF8 (reinterpret_cast<const char*> (name), (int) nameBytes);
        e.method = read16 (h + 10);
        e.crc = read32 (h + 16);
        e.compressedSize = read32 (h + 20);
        e.uncompressedSize = read32 (h + 24);
        e.localHeaderOffset = read32 (h + 42);
        // The top four bits of the external attributes are the Unix file type, and 0xa is a
        // symbolic link: 0xa1ff0000 gives 0xa.
        e.isLink = ((read32 (h + 38) >> 28) & 0xf) == 0xa;

        if ((read16 (h + 8) & 1) != 0)
            return fail (e.name + " is encrypted");
        // 0 is stored, 8 is deflate.
        if (e.method != 0 && e.method != 8)
            return fail (e.name + " is packed in a way this program does not read");
        // In a 32-bit field this value says that the real one is in a zip64 extra field.
        if (e.compressedSize == 0xffffffff || e.uncompressedSize == 0xffffffff || e.localHeaderOffset == 0xffffffff)
            return fail (e.name + " needs zip64");
        juce::uint8 local[localHeaderBytes];

        if (! readExactly (input, e.localHeaderOffset, local, localHeaderBytes) || read32 (local) != localHeaderSignature)
            return fail (e.name + " has a damaged local header");

        // The local name and extra field may differ in length from the directory's, so the local
        // lengths count: offset 100, name 8 and extra 20 give 158.
        e.dataOffset = e.localHeaderOffset + (juce::int64) localHeaderBytes + read16 (local + 26) + read16 (local + 28);

        if (e.dataOffset + e.compressedSize > directoryStart)
            return fail (e.name + " lies outside the file");

        entries.add (e);
        unpackedSize += e.uncompressedSize;
        pos = headerEnd;
    }

    // each entry's header and data are bytes of its own
    auto byOffset = entries;
    // Sorted by offset, comparing neighbours is enough to find an overlap. The copy leaves entries
    // in directory order.
    std::sort (byOffset.begin(), byOffset.end(), [] (const Entry& a, const Entry& b) { return a.localHeaderOffset < b.localHeaderOffset; });

    for (int i = 1; i < byOffset.size(); ++i)
        if (byOffset.getReference (i - 1).dataOffset + byOffset.getReference (i - 1).compressedSize > byOffset.getReference (i).localHeaderOffset)
            return fail (byOffset.getReference (i).name + " shares its bytes with " + byOffset.getReference (i - 1).name);

    return true;
}

bool ZipPackReader::unpackTo (const Entry& entry, juce::OutputStream& out, juce::String& why)
{
    const auto dataStart = entry.dataOffset;

    // Also catches an Entry that open() did not fill: its dataOffset of 0 is below the end of a
    // local header.
    if (dataStart < entry.localHeaderOffset + (juce::int64) localHeaderBytes || dataStart + entry.compressedSize > input.getTotalLength())
    {
        why = "its data lies outside the file";
        return false;
    }

    // The region does not own the input, which later entries still need.
    std::unique_ptr<juce::InputStream> source = std::make_unique<juce::SubregionStream> (&input, dataStart, entry.compressedSize, false);

    // The decompressor takes ownership of the region. Zip data is raw deflate, without a zlib
    // header.
    if (entry.method == 8)
        source = std::make_unique<juce::GZIPDecompressorInputStream> (source.release(), true,
                                                                      juce::GZIPDecompressorInputStream::deflateFormat,
                                                                      entry.uncompressedSize);

    juce::HeapBlock<char> buffer (65536);
    juce::uint32 crc = 0;
    juce::int64 written = 0;

    // one byte more than promised is enough to tell an entry that is too long
    while (written <= entry.uncompressedSize)
    {
        // For a 10-byte entry this asks for 11: a good one gives 10, then nothing, while a longer
        // one gives 11 and fails the size check.
        const auto wanted = (int) juce::jmin ((juce::int64) 65536, entry.uncompressedSize + 1 - written);
        const auto got = source->read (buffer, wanted);

        // The end of the data and a read error both stop here; the checks after the loop tell
        // whether the entry was complete.
        if (got <= 0)
            break;

        crc = crc32 (crc, buffer, (size_t) got);
        written += got;

        // A chunk that passes the promised size is dropped whole, so the stream never receives
        // more than uncompressedSize bytes.
        if (written <= entry.uncompressedSize && ! out.write (buffer, (size_t) got))
        {
            why = "it could not be written";
            return false;
        }
    }

    if (written != entry.uncompressedSize || crc != entry.crc)
    {
        why = written != entry.uncompressedSize ? "it holds " + juce::String (written) + " bytes, not " + juce::String (entry.uncompressedSize)
                                                : juce::String ("its CRC-32 does not match");
        return false;
    }

    return true;
}

// Can be chained: start with 0 and pass each result to the next call, as unpackTo() does. The
// closing inversion is undone by the next call's opening one.
juce::uint32 ZipPackReader::crc32 (juce::uint32 crc, const void* data, size_t numBytes)
{
    // Built once, on the first call. Each element is the effect of eight single-bit steps on one
    // byte value, using the bit-reversed CRC-32 polynomial.
    static const auto table = [] {
        std::array<juce::uint32, 256> t {};
        for (juce::uint32 n = 0; n < 256; ++n)
        {
            auto c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();

    crc = ~crc;
    for (const auto* p = static_cast<const juce::uint8*> (data); numBytes-- > 0; ++p)
        crc = table[(crc ^ *p) & 0xff] ^ (crc >> 8);
    return ~crc;
}
