/*
 * Builds a value tree from a byte block in one forward pass, stopping at the first thing that does
 * not fit. A cursor holds the position, the first error and the running totals, and the mutually
 * needed readers for trees and values share it: readTree reads its properties through readVar,
 * then calls itself for children, and arrays lead readVar back to itself. Counts are checked
 * before the loops or allocations that use them. The separate XML entry point checks a block's
 * framing and encoding before it hands the text to the parser.
 */
#include "framework/StrictValueTreeReader.h"

#include "platform/OutsideText.h"

#include <unordered_set>

namespace
{
// Markers of juce::var's stream format.
enum : juce::uint8
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8,
    markerUndefined = 9
};

constexpr juce::uint32 xmlMagic = 0x21324356;

// The smallest encodings, used to refuse counts that the bytes left cannot hold.
constexpr size_t minPropertyBytes = 3; // name "x\0", void value (one byte)
constexpr size_t minChildBytes = 4;    // type "x\0", no properties, no children
constexpr size_t minVarBytes = 1;      // void value

// The single place that touches the raw bytes. Reads compare the request with what is left before
// moving, so the position stays at or below the size and remaining() cannot wrap. It does not own
// the data, which must outlive it.
class Cursor
{
public:
    Cursor (const juce::uint8* d, size_t n) : data (d), size (n) {}

    size_t remaining() const noexcept { return size - pos; }
    bool failed() const noexcept { return error.isNotEmpty(); }
    const juce::String& getError() const noexcept { return error; }

    // Returns false so that callers can fail and leave in one statement. The first message is
    // kept, since it names the byte where the trouble began.
    bool fail (const juce::String& why)
    {
        if (error.isEmpty())
            error = why + " at byte " + juce::String ((juce::int64) pos);
        return false;
    }

    bool readByte (juce::uint8& out)
    {
        if (remaining() < 1)
            return fail ("unexpected end");
        out = data[pos++];
        return true;
    }

    bool readBytes (void* dest, size_t n)
    {
        if (remaining() < n)
            return fail ("unexpected end");
        std::memcpy (dest, data + pos, n);
        pos += n;
        return true;
    }

    // The format of OutputStream::writeCompressedInt; only counts of 0 or more are accepted.
    bool readCount (int& out)
    {
        // The low seven bits of the first byte give the number of value bytes, the top bit the
        // sign, and the value follows in little-endian order. For example 02 2C 01 is 300, and a
        // lone 00 is zero.
        juce::uint8 sizeByte = 0;
        if (! readByte (sizeByte))
            return false;

        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4)
            return fail ("bad count width");

        // Zeroed so that a count narrower than four bytes decodes with its missing high bytes as
        // zero.
        juce::uint8 bytes[4] = {};
        if (! readBytes (bytes, (size_t) numBytes))
            return false;

        const auto magnitude = juce::ByteOrder::littleEndianInt (bytes);
        // A sign bit on a zero value is let through, as the result is still 0.
        if ((sizeByte & 0x80) != 0 && magnitude != 0)
            return fail ("negative count");
        // Four bytes can hold more than an int can, and without this test the cast below could
        // give a negative count.
        if (magnitude > (juce::uint32) std::numeric_limits<int>::max())
            return fail ("count too large");

        out = (int) magnitude;
        return true;
    }

    // A zero-terminated UTF-8 string within the bytes left.
    bool readString (juce::String& out)
    {
        const auto* start = data + pos;
        // The search covers just the bytes left, so a missing terminator ends in an error and not
        // in a read past the block.
        const auto* end = static_cast<const juce::uint8*> (std::memchr (start, 0, remaining()));
        if (end == nullptr)
            return fail ("unterminated string");

        const auto length = (size_t) (end - start);
        if (length > (size_t) std::numeric_limits<int>::max())
            return fail ("string too long");
        if (! OutsideText::isStrictUtf8 (start, length))
            return fail ("invalid UTF-8");

        out = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) length);
        // The extra one steps over the terminator, which the length leaves out.
        pos += length + 1;
        return true;
    }

    bool skipTo (size_t newPos)
    {
        if (newPos < pos || newPos > size)
            return fail ("bad size");
        pos = newPos;
        return true;
    }

    size_t position() const noexcept { return pos; }

    // Trees, properties and array items all count; the stream is refused once it holds too many.
    bool countNodes (size_t n)
    {
        // Callers charge a whole count before reading its items, so a stream over the limit is
        // refused before that work is done.
        nodes += n;
        return nodes <= (size_t) StrictValueTreeReader::maxNodes || fail ("more than " + juce::String (StrictValueTreeReader::maxNodes) + " nodes");
    }

    // Every type and property name becomes a pooled identifier, so their variety is bounded too.
    bool noteName (const juce::String& name)
    {
        // Known names return before the limit is tested, so a stream that has reached the limit
        // may still repeat them.
        if (names.count (name) != 0)
            return true;
        if (names.size() >= (size_t) StrictValueTreeReader::maxNames)
            return fail ("more than " + juce::String (StrictValueTreeReader::maxNames) + " distinct names");
        names.insert (name);
        return true;
    }

    // The property names of the tree being read, reused from tree to tree: a tree's properties are
    // all read before its children.
    std::unordered_set<const void*>& namesOfThisTree() noexcept { return treeNames; }

private:
    const juce::uint8* data;
    size_t size;
    size_t pos = 0;
    size_t nodes = 0;
    std::unordered_set<juce::String> names;
    std::unordered_set<const void*> treeNames;
    juce::String error;
};

bool readVar (Cursor& in, juce::var& out, int depth);

// The body size excludes the marker byte. A case must consume exactly that many bytes, otherwise
// the next value would be read from the wrong place.
bool readVarBody (Cursor& in, juce::uint8 marker, size_t bodyBytes, juce::var& out, int depth)
{
    const auto bodyEnd = in.position() + bodyBytes;

    switch (marker)
    {
        case markerInt:
        {
            if (bodyBytes != 4)
                return in.fail ("bad int size");
            juce::uint8 b[4];
            if (! in.readBytes (b, 4))
                return false;
            out = (int) juce::ByteOrder::littleEndianInt (b);
            return true;
        }
        case markerInt64:
        case markerDouble:
        {
            if (bodyBytes != 8)
                return in.fail ("bad 64-bit size");
            juce::uint8 b[8];
            if (! in.readBytes (b, 8))
                return false;
            const auto bits = juce::ByteOrder::littleEndianInt64 (b);
            if (marker == markerInt64)
            {
                out = (juce::int64) bits;
            }
            else
            {
                double d;
                // Copies the bit pattern, as a cast would convert the integer's value instead.
                std::memcpy (&d, &bits, sizeof (d));
                out = d;
            }
            return true;
        }
        case markerBoolTrue:
        case markerBoolFalse:
            if (bodyBytes != 0)
                return in.fail ("bad bool size");
            out = (marker == markerBoolTrue);
            return true;

        case markerUndefined:
            if (bodyBytes != 0)
                return in.fail ("bad undefined size");
            out = juce::var::undefined();
            return true;

        case markerString:
        {
            // written with its terminator, and nothing after it
            juce::String s;
            if (bodyBytes < 1 || ! in.readString (s))
                return bodyBytes < 1 ? in.fail ("bad string size") : false;
            // A zero inside the text would end the string early: with a four-byte body "ab", zero,
            // "c", reading stops after three bytes and the value is refused.
            if (in.position() != bodyEnd)
                return in.fail ("bad string size");
            out = s;
            return true;
        }
        case markerBinary:
        {
            // readVar has already compared the size with the bytes left, so this allocation cannot
            // exceed the input. The block starts uninitialised because the read fills it all.
            juce::MemoryBlock block (bodyBytes, false);
            if (bodyBytes > 0 && ! in.readBytes (block.getData(), bodyBytes))
                return false;
            out = std::move (block);
            return true;
        }
        case markerArray:
        {
            // Arrays share the depth counter with trees, so mixing the two cannot get round the
            // recursion limit.
            if (depth >= StrictValueTreeReader::maxDepth)
                return in.fail ("nested too deeply");

            int count = 0;
            if (! in.readCount (count))
                return false;
            // The position is compared first because the subtraction is unsigned and would wrap if
            // the count itself had run past the body. With three bytes left, a count of five is
            // refused.
            if (in.position() > bodyEnd || (size_t) count > (bodyEnd - in.position()) / minVarBytes)
                return in.fail ("array count exceeds its size");
            if (! in.countNodes ((size_t) count))
                return false;

            juce::Array<juce::var> items;
            // Reserving in one go relies on the count having passed both the size and the node
            // checks above.
            items.ensureStorageAllocated (count);
            for (int i = 0; i < count; ++i)
            {
                juce::var item;
                if (! readVar (in, item, depth + 1))
                    return false;
                // A nested value checks its size against the whole input, not against this array,
                // so an item may cross the array's end and has to be caught here.
                if (in.position() > bodyEnd)
                    return in.fail ("array overruns its size");
                items.add (std::move (item));
            }
            if (in.position() != bodyEnd)
                return in.fail ("bad array size");
            out = items;
            return true;
        }
        default:
            return in.fail ("unknown value type " + juce::String ((int) marker));
    }
}

// A value is its size, a marker and a body, the size covering marker and body. The integer 42 is
// 01 05 01 2A 00 00 00: a one-byte count of 5, marker 1, then four bytes.
bool readVar (Cursor& in, juce::var& out, int depth)
{
    int numBytes = 0;
    if (! in.readCount (numBytes))
        return false;

    // A void value has no marker, so it must leave before one is read; the size minus one below
    // also needs at least 1.
    if (numBytes == 0)
    {
        out = juce::var();
        return true;
    }

    if ((size_t) numBytes > in.remaining())
        return in.fail ("value size exceeds the data");

    juce::uint8 marker = 0;
    if (! in.readByte (marker))
        return false;

    return readVarBody (in, marker, (size_t) numBytes - 1, out, depth);
}

// Reads type, property count, properties, child count and children, in that order. The smallest
// tree is 41 00 00 00: type "A", no properties, no children. The depth is tested on entry, so
// recursion stops before anything of a tree that lies too deep is read.
bool readTree (Cursor& in, juce::ValueTree& out, int depth)
{
    if (depth >= StrictValueTreeReader::maxDepth)
        return in.fail ("nested too deeply");

    juce::String type;
    if (! in.readString (type))
        return false;
    if (type.isEmpty())
        return in.fail ("empty tree type");
    if (! in.noteName (type))
        return false;

    juce::ValueTree tree { juce::Identifier (type) };

    int numProps = 0;
    if (! in.readCount (numProps))
        return false;
    // Dividing keeps the comparison free of overflow: with ten bytes left at most three properties
    // fit, so a count of four is refused without entering the loop.
    if ((size_t) numProps > in.remaining() / minPropertyBytes)
        return in.fail ("property count exceeds the data");
    if (numProps > StrictValueTreeReader::maxPropertiesPerTree)
        return in.fail ("more than " + juce::String (StrictValueTreeReader::maxPropertiesPerTree) + " properties");
    if (! in.countNodes ((size_t) numProps))
        return false;

    // pooled identifiers are unique, so their addresses find a repeated name
    auto& seen = in.namesOfThisTree();
    // The set still holds the previous tree's names, and without clearing it a name used in two
    // trees would look like a duplicate.
    seen.clear();

    for (int i = 0; i < numProps; ++i)
    {
        juce::String name;
        if (! in.readString (name))
            return false;
        if (name.isEmpty())
            return in.fail ("empty property name");
        if (! in.noteName (name))
            return false;

        const juce::Identifier id (name);
        // Setting the same property twice would silently keep the later value, so a repeated name
        // is treated as a broken stream.
        if (! seen.insert (id.getCharPointer().getAddress()).second)
            return in.fail ("duplicate property " + name);

        juce::var value;
        // One level deeper than the tree, so an array held by a property counts towards the same
        // limit.
        if (! readVar (in, value, depth + 1))
            return false;

        tree.setProperty (id, value, nullptr);
    }

    int numChildren = 0;
    if (! in.readCount (numChildren))
        return false;
    // With nine bytes left at most two children fit.
    if ((size_t) numChildren > in.remaining() / minChildBytes)
        return in.fail ("child count exceeds the data");
    if (! in.countNodes ((size_t) numChildren))
        return false;

    for (int i = 0; i < numChildren; ++i)
    {
        juce::ValueTree child;
        if (! readTree (in, child, depth + 1))
            return false;
        // A child is attached once it has been read completely.
        tree.appendChild (child, nullptr);
    }

    // Set last, so a failure leaves the caller's tree as it was.
    out = tree;
    return true;
}
} // namespace

// The result holds either a tree or an error, not both, and ok() looks at the tree alone.
StrictValueTreeReader::Result StrictValueTreeReader::read (const void* data, size_t numBytes)
{
    Result result;

    if (data == nullptr || numBytes == 0)
    {
        result.error = "no data";
        return result;
    }

    Cursor in (static_cast<const juce::uint8*> (data), numBytes);
    juce::ValueTree tree;

    // each tree is counted where it is declared: the root here, children by their parent's count
    if (! in.countNodes (1) || ! readTree (in, tree, 0))
    {
        result.error = in.getError();
        return result;
    }

    // Bytes after a complete tree mean that the block is not one plain stream, so the tree already
    // read is dropped.
    if (in.remaining() != 0)
    {
        result.error = juce::String ((juce::int64) in.remaining()) + " trailing bytes";
        return result;
    }

    result.tree = tree;
    return result;
}

StrictValueTreeReader::Result StrictValueTreeReader::readFile (const juce::File& file, juce::int64 maxFileBytes)
{
    Result result;

    if (! file.existsAsFile())
    {
        result.error = "no file";
        return result;
    }

    // The size is tested before loading, so an oversized file costs no memory. An empty file
    // passes here and is refused by read() as "no data".
    if (file.getSize() > maxFileBytes)
    {
        result.error = "file too large";
        return result;
    }

    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
    {
        result.error = "file not readable";
        return result;
    }

    return read (block);
}

bool StrictValueTreeReader::looksLikeXmlBinary (const void* data, size_t numBytes)
{
    // Eight bytes cover the magic number and the length field, so readXmlFromBinary can read the
    // length and subtract 8 without further tests.
    return data != nullptr && numBytes >= 8 && juce::ByteOrder::littleEndianInt (data) == xmlMagic;
}

std::unique_ptr<juce::XmlElement> StrictValueTreeReader::readXmlFromBinary (const void* data, size_t numBytes, juce::String* error)
{
    // The error pointer is optional, so it is tested before each write.
    auto refuse = [error] (const char* why) -> std::unique_ptr<juce::XmlElement> {
        if (error != nullptr)
            *error = why;
        return {};
    };

    if (! looksLikeXmlBinary (data, numBytes))
        return refuse ("not an XML block");

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    // Bytes after the eight-byte header. For a block of 108 this is 100, so the length must be
    // 100, or 99 with a final zero byte.
    const auto available = numBytes - 8;

    // the text, then either nothing or exactly one zero byte
    const bool exact = length == available || (length + 1 == available && bytes[numBytes - 1] == 0);
    if (length == 0 || ! exact || length > (size_t) std::numeric_limits<int>::max())
        return refuse ("XML length does not match the block");

    // Done on the raw bytes, before the conversion to a string.
    if (! OutsideText::isStrictUtf8 (bytes + 8, length))
        return refuse ("XML text is not UTF-8");

    juce::String why;
    auto xml = OutsideText::parseXml (juce::String::fromUTF8 (bytes + 8, (int) length), &why);
    if (xml == nullptr)
    {
        if (error != nullptr)
            *error = "XML refused: " + why;
        return {};
    }

    return xml;
}
