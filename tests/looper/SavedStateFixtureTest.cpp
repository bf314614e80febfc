#include "support/LooperDriver.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

namespace
{
// A host chunk of four tracks with their own play modes, cues and loop points, saved by the looper as
// it was released (8.2.8) and loaded back once, so that it holds what a load makes of it.
juce::File savedChunk() { return juce::File (RIVETTA_TEST_SOURCE_DIR).getChildFile ("fixtures/rivetta-state-main-8.2.8.bin"); }
} // namespace

class SavedStateFixture : public DataRootTest
{
};

TEST_F (SavedStateFixture, AnEarlierChunkLoadsAndSavesBackByteForByte)
{
    juce::MemoryBlock chunk;
    ASSERT_TRUE (savedChunk().loadFileAsData (chunk)) << savedChunk().getFullPathName();
    ASSERT_GT (chunk.getSize(), 1000u);

    LooperDriver driver;
    auto& p = *driver.processor;
    const auto loads = p.hookCalls->loadTree.load();
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (pumpUntil ([&] { return p.hookCalls->loadTree.load() > loads && ! p.isBusy(); }, 10000));
    driver.drain();

    EXPECT_EQ (p.getNumTracks(), 4);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    EXPECT_EQ (saved, chunk);
}
