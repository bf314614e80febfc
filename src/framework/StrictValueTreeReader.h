#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Reads the binary value-tree stream that juce::ValueTree::writeToStream writes, refusing anything
// that is not exactly such a stream: every count and size is checked against the bytes left, no
// storage is sized from a count those bytes cannot hold, nesting is bounded, and the whole input must
// be consumed. Used for host chunks, preset states and settings files, which may come from anywhere.
class StrictValueTreeReader
{
public:
    struct Result
    {
        juce::ValueTree tree; // invalid on failure
        juce::String error;   // empty on success

        bool ok() const noexcept { return tree.isValid(); }
    };

    static constexpr int maxDepth = 200;

    static Result read (const void* data, size_t numBytes);
    static Result read (const juce::MemoryBlock& block) { return read (block.getData(), block.getSize()); }

    // Reads a whole file, refusing files larger than maxFileBytes.
    static Result readFile (const juce::File& file, juce::int64 maxFileBytes = 64 * 1024 * 1024);

    // JUCE's XML-in-binary block (AudioProcessor::copyXmlToBinary): magic, length, UTF-8 text and one
    // zero byte. Returns nullptr unless the block is exactly that and the text parses.
    static std::unique_ptr<juce::XmlElement> readXmlFromBinary (const void* data, size_t numBytes, juce::String* error = nullptr);
    // True when the block starts with the XML-in-binary magic number.
    static bool looksLikeXmlBinary (const void* data, size_t numBytes);
};
