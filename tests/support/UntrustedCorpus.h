#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace rivetta::test
{
// The bytes of a crafted input of tests/data/untrusted/ (see make_corpus.py there), unpacked when it is
// kept gzip-compressed (".gz").
inline juce::MemoryBlock untrustedCorpus (const juce::String& name)
{
    const auto file = juce::File (RIVETTA_TEST_SOURCE_DIR).getChildFile ("data/untrusted").getChildFile (name);
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes)) << name;

    if (! name.endsWith (".gz"))
        return bytes;

    juce::MemoryInputStream packed (bytes, false);
    juce::GZIPDecompressorInputStream unpacked (&packed, false, juce::GZIPDecompressorInputStream::gzipFormat);
    juce::MemoryBlock out;
    unpacked.readIntoMemoryBlock (out);
    return out;
}
} // namespace rivetta::test
