/*
 * Checks the lifetime of the plugin's worker threads: they exist after construction without
 * running, start work when a request is delivered, and are waited for on destruction.
 */
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

class ThreadsTest : public ProcessorTest
{
};

TEST_F (ThreadsTest, DestructionWaitsForALongLoadSaveJobInsteadOfKillingIt)
{
    // Declared before the processor so that it outlives the job, which writes to it during
    // destruction.
    std::atomic<bool> jobFinished { false };
    auto p = std::make_unique<TestProcessor>();
    p->onLoadSaveJob = [&jobFinished] (int) {
        // works without looking at threadShouldExit, the worst case for a stop with a time-out
        juce::Thread::sleep (3500);
        jobFinished = true;
    };
    p->savePresetRequest.sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return p->isSaving(); }, 2000));

    // Valid only until the reset below, which destroys the processor and its thread object.
    juce::Thread* worker = p->loadSave.get();
    EXPECT_EQ (worker->getThreadName(), "Plug Load-Save Thread");
    p.reset();
    EXPECT_TRUE (jobFinished.load()); // a killed job never gets here
}

TEST_F (ThreadsTest, WorkerThreadsAreCreatedButNotStarted)
{
    TestProcessor p;
    p.finishConstruction();
    ASSERT_NE (p.loadSave, nullptr);
    ASSERT_NE (p.presetSearcher, nullptr);
    EXPECT_FALSE (p.loadSave->isThreadRunning());
    EXPECT_FALSE (p.presetSearcher->isThreadRunning());
    EXPECT_EQ (p.presetSearcher->getThreadName(), "Preset Searching");
    EXPECT_FALSE (p.isLoading());
    EXPECT_FALSE (p.isSaving());

    // The request travels as an asynchronous change message, so nothing loads until the message
    // loop is pumped.
    p.loadSessionRequest.sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return p.hookCalls->loadTree.load() == 1; }));
}
