/*
 * Checks that a call posted to JUCE's message queue runs once the loop is pumped.
 */
#include "support/JuceTest.h"

using rivetta::test::JuceTest;

class MessageLoop : public JuceTest
{};

TEST_F (MessageLoop, DeliversPostedCallsWhenPumped)
{
    bool called = false;
    juce::MessageManager::callAsync ([&] { called = true; });
    EXPECT_TRUE (rivetta::test::pumpUntil ([&] { return called; }));
}
