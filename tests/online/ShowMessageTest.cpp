#include "framework/ShowMessage.h"
#include "support/JuceTest.h"

#include <thread>

using rivetta::test::JuceTest;

class ShowMessageTest : public JuceTest
{
protected:
    void TearDown() override { setMessageSink ({}); }
};

TEST_F (ShowMessageTest, WorkerThreadPostsToTheMessageThread)
{
    juce::StringArray received;
    bool onMessageThread = true;
    setMessageSink ([&] (const juce::String& text) {
        onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        received.add (text);
    });

    // A thread of the test's own, joined below (a launched JUCE thread deletes itself while its
    // starter may still be unlocking it).
    std::atomic<bool> returned { false };
    std::thread worker ([&] {
        showMessage ("Mapped Keys");
        returned = true;
    });

    // The message thread is busy in this test, so the worker can only return if it does not wait for it.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (! returned && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    EXPECT_TRUE (returned.load());
    EXPECT_TRUE (received.isEmpty());

    EXPECT_TRUE (rivetta::test::pumpUntil ([&] { return received.size() == 1; }));
    EXPECT_EQ (received[0], "Mapped Keys");
    EXPECT_TRUE (onMessageThread);
    worker.join();
}
