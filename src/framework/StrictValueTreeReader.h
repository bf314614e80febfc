#pragma once

#include "platform/OutsideText.h"

#include <juce_data_structures/juce_data_structures.h>

// Reads the binary value-tree stream that juce::ValueTree::writeToStream writes, refusing anything
// that is not exactly such a stream: every count and size is checked against the bytes left, no
// storage is sized from a count those bytes cannot hold, nesting is bounded, and the whole input must
// be consumed, strings must be strict UTF-8, and trees, properties and names are capped. Used for host
// chunks, preset states, settings files, MIDI maps and the account cache, which may come from anywhere.
class StrictValueTreeReader
{
public:
    struct Result
    {
        juce::ValueTree tree; // invalid on failure
        juce::String error;   // empty on success

        bool ok() const noexcept { return tree.isValid(); }
    };

    static constexpr int maxDepth = OutsideText::maxNesting;
    // Far above anything the program writes; each bounds the time and memory one stream can cost.
    static constexpr int maxPropertiesPerTree = 1024;
    static constexpr int maxNodes = 250000;
    static constexpr int maxNames = 8192;

    static Result read (const void* data, size_t numBytes);
    static Result read (const juce::MemoryBlock& block) { return read (block.getData(), block.getSize()); }

    // Reads a whole file, refusing files larger than maxFileBytes.
    static Result readFile (const juce::File& file, juce::int64 maxFileBytes = 64 * 1024 * 1024);

    // JUCE's XML-in-binary block (AudioProcessor::copyXmlToBinary): magic, length, UTF-8 text and one
    // zero byte. Returns nullptr unless the block is exactly that and the text passes the outside-XML
    // guard and parses.
    static std::unique_ptr<juce::XmlElement> readXmlFromBinary (const void* data, size_t numBytes, juce::String* error = nullptr);
    // True when the block starts with the XML-in-binary magic number.
    static bool looksLikeXmlBinary (const void* data, size_t numBytes);
};
