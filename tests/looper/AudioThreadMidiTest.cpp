// What MIDI does on the audio thread of the looper: pads, learning, system-exclusive data and a
// running automation oscillator, none of which may allocate there.
#include "framework/ParameterAutomator.h"
#include "support/AllocationCounter.h"
#include "support/AudioThreadRunner.h"
#include "support/LooperDriver.h"

using namespace rivetta::test;
using P = RivettaProcessor;
using T = SamplePlayer;

namespace
{
constexpr int block = LooperDriver::block;

class AudioThreadMidiTest : public DataRootTest
{
protected:
    void TearDown() override { driver.reset(); }

    std::unique_ptr<LooperDriver> driver = std::make_unique<LooperDriver>();
};
} // namespace

TEST_F (AudioThreadMidiTest, PadsLearningSysexAndAutomationAllocateNothingOnTheAudioThread)
{
    auto& track = driver->track (0);
    // A square wave with a 64-sample period, four blocks long, gives the launched track something
    // other than silence to play.
    LooperDriver::fillClip (track, 4 * block, [] (int, int i) { return (i % 64) < 32 ? 0.2f : -0.2f; });
    track.getParam (T::launchIndex)->addMapEntry (MidiMapEntry (juce::MidiMessage::noteOn (1, 36, 1.0f)));
    track.getParam (T::playIndex)->addMapEntry (MidiMapEntry (juce::MidiMessage::noteOn (1, 37, 1.0f)));

    auto* decay = driver->processor->getParam (P::stackDecayIndex);
    auto* automator = decay->getOrCreateAutomator();
    automator->setActive (true);
    // The drain comes between activation and the check. The assertion is a precondition: a zero
    // count with the oscillator stopped would say nothing about automation.
    driver->drain();
    ASSERT_TRUE (decay->isAutomationRunning());

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    // A JUCE MidiMessage holds only a few bytes inline and takes heap memory for longer data, so
    // building one from these 1000 bytes inside the block would be counted. The mask keeps the 998
    // bytes between 0xF0 and 0xF7 below 0x80, as MIDI data bytes have to be.
    juce::HeapBlock<juce::uint8> sysex (1000);
    sysex[0] = 0xF0;
    for (int i = 1; i < 999; ++i)
        sysex[i] = (juce::uint8) (i & 0x7F);
    sysex[999] = 0xF7;

    long allocations = 0;
    AudioThreadRunner audio;
    const auto countedBlock = [&] {
        audio.run ([&] {
            // The scope opens after the hand-over to the audio thread, so only processBlock falls
            // within it.
            const AllocationCounter::ScopedCount count;
            driver->processor->processBlock (buffer, midi);
            allocations += count.count();
        });
    };

    // a first block on the new thread, where the runtime sets up what that thread keeps
    countedBlock();
    allocations = 0;
    int learnt = 0;

    for (int b = 0; b < 1000; ++b)
    {
        midi.clear();
        buffer.clear();

        switch (b % 8)
        {
            case 0: midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100), 151); break;
            case 1: midi.addEvent (juce::MidiMessage::noteOff (1, 36), 20); break;
            case 2:
                midi.addEvent (juce::MidiMessage::noteOn (1, 37, (juce::uint8) 90), 3);
                midi.addEvent (juce::MidiMessage::noteOff (1, 37), 400);
                break;
            case 3: midi.addEvent (sysex, 1000, 7); break;
            case 4:
                // learning starts on the message thread; the controller that ends it comes here
                if (b % 64 == 4)
                {
                    // Blocks 4, 68 and so on up to 964 start 16 learns, with controllers 20 to 35.
                    // No controller comes twice, so each learn should add a mapping of its own.
                    driver->processor->getParam (P::thruVolumeIndex)->startLearning();
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20 + (b / 64) % 40, 64), 11);
                    ++learnt;
                }
                break;
            default: break;
        }

        countedBlock();

        // Draining happens between blocks, outside the count. The last drain in the loop follows
        // block 991, and one more comes before the mappings are counted.
        if (b % 16 == 15)
            driver->drain();
    }

    EXPECT_EQ (allocations, 0);
    driver->drain();
    EXPECT_EQ (driver->processor->getParam (P::thruVolumeIndex)->getNumMappings(), learnt);
}
