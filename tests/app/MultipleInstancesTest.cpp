#include "app/PluginEntry.h"
#include "support/TempDataRoot.h"
#include "support/JuceTest.h"

// A host may keep several instances and delete them in any order.
class MultipleInstances : public rivetta::test::DataRootTest
{};

TEST_F (MultipleInstances, TwoRunningLoopersAreDeletedOldestFirst)
{
    for (int round = 0; round < 5; ++round)
    {
        std::unique_ptr<juce::AudioProcessor> a (createMainProcessor());
        std::unique_ptr<juce::AudioProcessor> b (createMainProcessor());
        a->prepareToPlay (44100.0, 512);
        b->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buf (2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 10; ++i)
        {
            buf.clear();
            a->processBlock (buf, midi);
            b->processBlock (buf, midi);
        }
        rivetta::test::pumpMessages (50);
        a.reset();
        rivetta::test::pumpMessages (20);
        b.reset();
        rivetta::test::pumpMessages (20);
    }
}
