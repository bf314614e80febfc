// A hosted plug-in's state taken off the message thread, the way a preset save on the worker reaches it.
#include "fxchain/EffectsHost.h"
#include "fxchain/PluginEffect.h"
#include "fxchain/PluginReferencer.h"
#include "support/ExternalPluginTestSupport.h"
#include "support/JuceTest.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace rivetta::test;

namespace
{
// Locks the message manager in its state calls with a lock that never gives up, as JUCE's VST3
// instance does.
class MessageLockingPlugin : public FakePluginInstance
{
public:
    MessageLockingPlugin() : FakePluginInstance (fakeDescription ("Locking")) {}

    void getStateInformation (juce::MemoryBlock& data) override
    {
        const juce::MessageManagerLock lock;
        ranWithTheLock = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
        ++stateCalls;
        FakePluginInstance::getStateInformation (data);
    }

    std::atomic<int> stateCalls { 0 };
    std::atomic<bool> ranWithTheLock { false };
};

class HostedPluginStateTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<TestProcessor>();

        // The job the worker runs: the slot's state, read on the worker. It is in place before the
        // effects host starts the worker's settings load, and takes only the save: a settings load that
        // took it would hold the worker at the gate, and the save asked for next would never start.
        processor->onLoadSaveJob = [this] (int mode) {
            if (mode != InternalPlugin::PlugLoadSave::savePresetMode)
                return;
            started = true;
            go.wait (-1);
            node->saveState (saved);
            finished = true;
        };
        processor->createEffectsHost();
        auto* host = processor->getEffectsHost();
        ASSERT_NE (host, nullptr);
        auto owned = std::make_unique<MessageLockingPlugin>();
        plugin = owned.get();
        plugin->getParameters()[0]->setValue (0.8f);
        node = host->getSlot (0)->getNode();
        node->takeProcessor (std::move (owned));
        ASSERT_TRUE (node->hasProcessor());
    }

    void startSave()
    {
        started = finished = false;
        saved = juce::ValueTree ("plugEffectNode");
        processor->savePresetRequest.sendChangeMessage();
        ASSERT_TRUE (pumpUntil ([this] { return started.load(); }, 5000));
    }

    std::unique_ptr<TestProcessor> processor;
    MessageLockingPlugin* plugin = nullptr;
    PluginEffect* node = nullptr;
    juce::ValueTree saved;
    juce::WaitableEvent go { true };
    std::atomic<bool> started { false }, finished { false };
};
} // namespace

TEST_F (HostedPluginStateTest, AWorkerSaveTakesTheStateUnderTheMessageLock)
{
    startSave();
    go.signal();
    ASSERT_TRUE (pumpUntil ([this] { return finished.load(); }, 5000));

    EXPECT_GE (plugin->stateCalls.load(), 1);
    EXPECT_TRUE (plugin->ranWithTheLock.load());
    EXPECT_EQ (saved.getProperty ("pluginName").toString(), node->getIdentifier());
    EXPECT_TRUE (saved.getProperty ("state").toString().isNotEmpty());
}

TEST_F (HostedPluginStateTest, ClosingDuringAWorkerSaveEndsAtOnceAndKeepsTheLastState)
{
    startSave();
    go.signal();
    ASSERT_TRUE (pumpUntil ([this] { return finished.load(); }, 5000));
    const auto firstState = saved.getProperty ("state").toString();
    ASSERT_TRUE (firstState.isNotEmpty());

    // The worker asks for the message lock while the message thread closes the instance and waits
    // for the worker: no message is pumped in between.
    startSave();
    go.signal();
    const auto before = std::chrono::steady_clock::now();
    processor.reset();
    const auto took = std::chrono::steady_clock::now() - before;

    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (took).count(), 2000);
    EXPECT_TRUE (finished.load());
    // whether the call got through before the stop or gave up, the save holds the plug-in's state
    EXPECT_EQ (saved.getProperty ("state").toString(), firstState);
}
