/*
 * Checks that StrictValueTreeReader accepts exactly the byte streams that ValueTree itself would
 * write. The recurring test is to read a block, write the resulting tree again and compare the
 * bytes. Handmade, truncated, random and mutated streams then probe the refusals, which must come
 * with an error text in most of the tests. Later tests cover files, XML wrapped in binary, and the
 * caps on names, properties and trees.
 */
#include "framework/StrictValueTreeReader.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Covers the value types a stream can carry, together with nested arrays and two levels of
// children, so that the tests built on it reach many branches of the reader.
juce::ValueTree makeSample()
{
    juce::ValueTree root ("Rivetta");
    root.setProperty ("name", "Deep Space", nullptr);
    root.setProperty ("count", 42, nullptr);
    // 2 to the power of 40 does not fit in 32 bits, so the value has to travel as a 64-bit
    // integer.
    root.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("ratio", 0.125, nullptr);
    root.setProperty ("on", true, nullptr);
    root.setProperty ("off", false, nullptr);
    root.setProperty ("nothing", juce::var(), nullptr);
    root.setProperty ("unicode", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f\x65")), nullptr);

    // Appends the first byte of the counter in memory, which on a little-endian machine gives 0 to
    // 255 and then 0 to 43. At 300 bytes the length no longer fits in one byte, so the longer form
    // of the size field is used too.
    juce::MemoryBlock blob;
    for (int i = 0; i < 300; ++i)
        blob.append (&i, 1);
    root.setProperty ("blob", blob, nullptr);

    juce::Array<juce::var> list { 1, "two", 3.5, juce::var (juce::Array<juce::var> { true, juce::var() }) };
    root.setProperty ("list", list, nullptr);

    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree child ("player" + juce::String (i));
        child.setProperty ("path", "/tmp/clip" + juce::String (i) + ".wav", nullptr);
        child.appendChild (juce::ValueTree ("Automator").setProperty ("depth", 50.0, nullptr), nullptr);
        root.appendChild (child, nullptr);
    }
    return root;
}

juce::MemoryBlock toBlock (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    tree.writeToStream (out);
    // The stream may have given the block more room than it needs. Flushing trims the block to the
    // bytes written, and this must happen before it is returned, or the comparisons would see
    // spare bytes.
    out.flush();
    return block;
}

// Takes int values so that characters and hex numbers can be mixed in one list. The cast keeps the
// low eight bits of each.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
    {
        const auto b = (juce::uint8) v;
        block.append (&b, 1);
    }
    return block;
}
} // namespace

TEST (StrictValueTreeReader, ReadsWhatValueTreeWritesExactly)
{
    const auto original = makeSample();
    const auto block = toBlock (original);

    const auto result = StrictValueTreeReader::read (block);
    ASSERT_TRUE (result.ok()) << result.error;
    EXPECT_TRUE (result.tree.isEquivalentTo (original));
    EXPECT_TRUE (result.error.isEmpty());
    // written again, the same bytes
    EXPECT_EQ (toBlock (result.tree), block);

    // the value types survive, not only their text
    EXPECT_TRUE (result.tree["big"].isInt64());
    EXPECT_TRUE (result.tree["ratio"].isDouble());
    EXPECT_TRUE (result.tree["blob"].isBinaryData());
    EXPECT_TRUE (result.tree["list"].isArray());
    EXPECT_TRUE (result.tree["nothing"].isVoid());
}

TEST (StrictValueTreeReader, RefusesEveryTruncation)
{
    const auto block = toBlock (makeSample());

    // Starts with no bytes at all and stops one byte short of the whole stream, so no length tried
    // here is the valid one.
    for (size_t cut = 0; cut < block.getSize(); ++cut)
    {
        const auto result = StrictValueTreeReader::read (block.getData(), cut);
        EXPECT_FALSE (result.ok()) << "cut at " << cut;
        EXPECT_FALSE (result.error.isEmpty());
    }
}

TEST (StrictValueTreeReader, RefusesTrailingBytes)
{
    for (const int extra : { 1, 16 })
    {
        auto block = toBlock (makeSample());
        // The added bytes are zeros. The tree before them is complete, so the reader can notice
        // them only by checking that nothing remains after the root.
        block.append (juce::MemoryBlock ((size_t) extra, true).getData(), (size_t) extra);
        const auto result = StrictValueTreeReader::read (block);
        EXPECT_FALSE (result.ok());
        EXPECT_TRUE (result.error.contains ("trailing")) << result.error;
    }
}

TEST (StrictValueTreeReader, RefusesMalformedStreams)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
    };

    // A compressed integer is a count byte followed by that many bytes, lowest first, and the top
    // bit of the count byte marks a negative number. So 0x04, 0xff, 0xff, 0xff, 0x7f stands for
    // 2147483647, and 0x81, 0x01 stands for -1. A reader that reserved memory for such a count
    // before checking it against the remaining bytes could run out.
    const Case cases[] = {
        { "four zero bytes", bytes ({ 0, 0, 0, 0 }) },
        { "empty type", bytes ({ 0, 0, 0 }) },
        { "huge property count", bytes ({ 'T', 0, 0x04, 0xff, 0xff, 0xff, 0x7f, 0 }) },
        { "huge child count", bytes ({ 'T', 0, 0, 0x04, 0xff, 0xff, 0xff, 0x7f }) },
        { "negative child count", bytes ({ 'T', 0, 0, 0x81, 0x01 }) },
        { "count wider than four bytes", bytes ({ 'T', 0, 0x05, 1, 0, 0, 0, 0, 0 }) },
        { "value size beyond the data", bytes ({ 'T', 0, 1, 'a', 0, 0x04, 0xff, 0xff, 0xff, 0x7f, 8, 0 }) },
        { "int of wrong size", bytes ({ 'T', 0, 1, 'a', 0, 1, 3, 1, 2, 0 }) },
        { "unknown value type", bytes ({ 'T', 0, 1, 'a', 0, 1, 77, 0 }) },
        { "string without terminator", bytes ({ 'T', 0, 1, 'a', 0, 3, 5, 'x', 'y', 0 }) },
        { "empty property name", bytes ({ 'T', 0, 1, 0, 0, 0 }) },
        { "duplicate property", bytes ({ 'T', 0, 2, 'a', 0, 0, 'a', 0, 0, 0 }) },
        { "invalid UTF-8 type", bytes ({ 0xff, 0xfe, 0, 0, 0 }) },
        { "huge array count", bytes ({ 'T', 0, 1, 'a', 0, 6, 7, 0x04, 0xff, 0xff, 0xff, 0x7f, 0 }) },
        { "array shorter than its size", bytes ({ 'T', 0, 1, 'a', 0, 4, 7, 1, 0, 0, 0 }) },
        // what JUCE's own reader takes but the program could never write back
        { "overlong UTF-8 value", bytes ({ 'T', 0, 1, 'a', 0, 4, 5, 0xc0, 0xbe, 0, 0 }) },
        { "surrogate in the type", bytes ({ 0xed, 0xa0, 0x80, 0, 0, 0 }) },
        { "code point above U+10FFFF in a name", bytes ({ 'T', 0, 1, 0xf4, 0x90, 0x80, 0x80, 0, 0, 0 }) },
    };

    for (const auto& c : cases)
    {
        const auto result = StrictValueTreeReader::read (c.data);
        EXPECT_FALSE (result.ok()) << c.what;
        EXPECT_FALSE (result.error.isEmpty()) << c.what;
    }

    // A null pointer with a non-zero size must be refused before any byte is read.
    EXPECT_FALSE (StrictValueTreeReader::read (nullptr, 10).ok());
}

TEST (StrictValueTreeReader, RefusesDeepNestingWithoutOverflow)
{
    // a chain of children deeper than any program tree, written by hand
    juce::MemoryOutputStream out;
    // Each level takes five bytes: "c" with its terminator, one byte for no properties and two for
    // one child. That makes about 500 KB, small enough to pass a plain size check, while a reader
    // that recursed without a limit could exhaust the stack.
    const int depth = 100000;
    for (int i = 0; i < depth; ++i)
    {
        out.writeString ("c");
        out.writeCompressedInt (0);
        out.writeCompressedInt (1);
    }
    // The innermost tree has no children, which completes the stream. Depth is then the one thing
    // wrong with it, as the error text must confirm.
    out.writeString ("c");
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);

    const auto result = StrictValueTreeReader::read (out.getData(), out.getDataSize());
    EXPECT_FALSE (result.ok());
    EXPECT_TRUE (result.error.contains ("deep")) << result.error;
}

TEST (StrictValueTreeReader, RandomBytesNeverCrashAndRarelyPass)
{
    juce::Random random (0x5eed);
    int accepted = 0;

    for (int i = 0; i < 2000; ++i)
    {
        // Sizes run from 1 to 4096 bytes, because nextInt (4096) gives 0 to 4095.
        juce::MemoryBlock block ((size_t) (1 + random.nextInt (4096)), false);
        random.fillBitsRandomly (block.getData(), block.getSize());

        const auto result = StrictValueTreeReader::read (block);
        if (result.ok())
        {
            // anything accepted must be a faithful stream
            EXPECT_EQ (toBlock (result.tree), block);
            ++accepted;
        }
    }
    // A tiny tree can arise by chance, for instance one letter followed by three zero bytes, so a
    // few acceptances are tolerated.
    EXPECT_LT (accepted, 5);
}

TEST (StrictValueTreeReader, RandomMutationsOfAValidStreamStayConsistent)
{
    const auto original = toBlock (makeSample());
    juce::Random random (1234);

    for (int i = 0; i < 2000; ++i)
    {
        auto block = original;
        auto* data = static_cast<juce::uint8*> (block.getData());
        // Overwrites one to four bytes at random places. A new byte may equal the old one or still
        // form a valid tree, so acceptance is no failure in itself; what counts is that an
        // accepted block is written back unchanged.
        for (int flips = 1 + random.nextInt (4); --flips >= 0;)
            data[random.nextInt ((int) block.getSize())] = (juce::uint8) random.nextInt (256);

        const auto result = StrictValueTreeReader::read (block);
        if (result.ok())
        {
            EXPECT_EQ (toBlock (result.tree), block);
        }
    }
}

TEST (StrictValueTreeReader, ReadsFilesAndRefusesMissingOrOversizedOnes)
{
    // createTempFile() just picks an unused path, so the folder has to be created separately.
    const auto dir = juce::File::createTempFile ("strict-reader");
    dir.createDirectory();
    const auto file = dir.getChildFile ("tree");

    EXPECT_FALSE (StrictValueTreeReader::readFile (file).ok());

    file.replaceWithData (toBlock (makeSample()).getData(), toBlock (makeSample()).getSize());
    EXPECT_TRUE (StrictValueTreeReader::readFile (file).ok());
    // The same file was accepted one line earlier, so the limit of 16 bytes is what refuses it.
    EXPECT_FALSE (StrictValueTreeReader::readFile (file, 16).ok());

    dir.deleteRecursively();
}

TEST (StrictValueTreeReader, XmlInBinaryMustBeWhole)
{
    juce::XmlElement xml ("Rivetta");
    xml.setAttribute ("name", "Deep Space");
    xml.createNewChildElement ("player0")->setAttribute ("path", "a.wav");

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);

    auto parsed = StrictValueTreeReader::readXmlFromBinary (block.getData(), block.getSize());
    ASSERT_NE (parsed, nullptr);
    // With false, the attributes must also come in the same order.
    EXPECT_TRUE (parsed->isEquivalentTo (&xml, false));

    // the same text without its closing zero byte is still whole
    EXPECT_NE (StrictValueTreeReader::readXmlFromBinary (block.getData(), block.getSize() - 1), nullptr);

    // The first 8 bytes are the header, a marker and the text length, so the loop begins with a
    // block that has no text. It ends before size - 1, the length that was accepted above.
    for (size_t cut = 8; cut < block.getSize() - 1; cut += 3)
    {
        juce::String why;
        EXPECT_EQ (StrictValueTreeReader::readXmlFromBinary (block.getData(), cut, &why), nullptr) << cut;
        EXPECT_FALSE (why.isEmpty());
    }

    auto longer = block;
    longer.append ("xx", 2);
    EXPECT_EQ (StrictValueTreeReader::readXmlFromBinary (longer.getData(), longer.getSize()), nullptr);

    // a length that claims more than the block holds
    auto lying = block;
    // Index 1 is the second 32-bit word, where the text length is kept.
    static_cast<juce::uint32*> (lying.getData())[1] = 0x7fffffff;
    EXPECT_EQ (StrictValueTreeReader::readXmlFromBinary (lying.getData(), lying.getSize()), nullptr);

    EXPECT_FALSE (StrictValueTreeReader::looksLikeXmlBinary (bytes ({ 0, 0, 0, 0 }).getData(), 4));
}

namespace
{
// A stream written by hand: one tree of that type holding the named void properties, then the children.
void writeTree (juce::MemoryOutputStream& out, const juce::String& type, const juce::StringArray& properties, int numChildren)
{
    out.writeString (type);
    out.writeCompressedInt (properties.size());
    for (const auto& name : properties)
    {
        out.writeString (name);
        // A size of zero is how a void value is stored, with no type byte after it.
        out.writeCompressedInt (0);
    }
    out.writeCompressedInt (numChildren);
}

juce::StringArray numberedNames (const juce::String& prefix, int count)
{
    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        names.add (prefix + juce::String (i));
    return names;
}
} // namespace

TEST (StrictValueTreeReader, CapsRefuseHugeStreamsQuicklyAndKeepWhatTheProgramWrites)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        bool accepted;
    };

    auto stream = [] (auto&& write) {
        juce::MemoryOutputStream out;
        write (out);
        return out.getMemoryBlock();
    };

    const Case cases[] = {
        { "80 000 distinct properties (629 KB)",
          stream ([] (auto& out) { writeTree (out, "T", numberedNames ("property", 80000), 0); }), false },
        { "properties at the cap",
          stream ([] (auto& out) { writeTree (out, "T", numberedNames ("p", StrictValueTreeReader::maxPropertiesPerTree), 0); }),
          true },
        { "more distinct names than the cap, spread over trees",
          stream ([] (auto& out) {
              // The division rounds down, so one more tree takes the total past the cap: with a
              // cap of 2500 it would be 3 trees and 3000 names. No single tree holds more than
              // 1000.
              const int perTree = 1000, trees = StrictValueTreeReader::maxNames / perTree + 1;
              writeTree (out, "T", {}, trees);
              // The underscore keeps the names distinct. Without it, name 10 of tree 1 and name 0
              // of tree 11 would both be "t110", and the total could fall below the cap.
              for (int t = 0; t < trees; ++t)
                  writeTree (out, "c", numberedNames ("t" + juce::String (t) + "_", perTree), 0);
          }),
          false },
        { "more trees than the node cap",
          stream ([] (auto& out) {
              // The root counts as a tree as well, so this many children makes one more than the
              // cap.
              const int children = StrictValueTreeReader::maxNodes;
              writeTree (out, "T", {}, children);
              for (int i = 0; i < children; ++i)
                  writeTree (out, "c", {}, 0);
          }),
          false },
    };

    for (const auto& c : cases)
    {
        // The quadratic reader took seconds here; the real figure (well under 100 ms) is
        // BM_StrictReadAtTheCaps. A loose bound keeps this test steady on a loaded machine.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto result = StrictValueTreeReader::read (c.data);
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0) << c.what;
        EXPECT_EQ (result.ok(), c.accepted) << c.what << ": " << result.error;
        if (c.accepted)
        {
            // Being accepted at the cap is not enough; the tree must also hold everything that was
            // in the stream.
            EXPECT_EQ (toBlock (result.tree), c.data) << c.what;
        }
    }
}
