/*
 * Drives processBlock with constant buffers and checks what the frame around process does to
 * audio, MIDI, transport and parameters. A typical test prepares a TestProcessor with the
 * fixture's hostHead, may turn it into the main instance, and installs an onProcess hook that
 * alters or observes the block. It then runs settling blocks, sends one measured block and
 * compares the result. Being the main instance decides whether runaway clearing, dry/wet mixing,
 * program steps and the default preset request take place, so several tests pair it with a
 * processor that is not. Hooks that reach presets need the message queue pumped before their
 * counters are read.
 */
#include "support/ProcessorTestSupport.h"

#include "framework/ParameterAutomator.h"
#include <juce_audio_utils/juce_audio_utils.h>
#include "framework/MidiMapEntry.h"

#include <gtest/gtest.h>

#include <vector>

using namespace rivetta::test;

namespace
{
constexpr float centreGain = 0.70795f;

// Gives the messages sample positions 0, 1, 2 and so on in list order, so the buffer keeps that
// order. Blocks must be at least as long as the list.
juce::MidiBuffer midiOf (std::initializer_list<juce::MidiMessage> messages)
{
    juce::MidiBuffer midi;
    int position = 0;
    for (const auto& m : messages)
        midi.addEvent (m, position++);
    return midi;
}

// Fills a fresh buffer for each block, so the output of one never feeds the next, and passes no
// MIDI. Tests use it to let gain ramps settle before the block they measure.
void runBlocks (TestProcessor& p, int count, int numSamples = 512, float value = 0.25f)
{
    for (int i = 0; i < count; ++i)
    {
        auto b = constantBuffer (value, numSamples);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
    }
}
} // namespace

class FrameTest : public ProcessorTest
{
};

TEST_F (FrameTest, EmptyBlocksAndAZeroRateLeaveEverythingUntouched)
{
    // Gets a play head but no prepareToPlay call, which leaves the sample rate as the only thing
    // that can stop the block.
    TestProcessor unprepared;
    unprepared.finishConstruction();
    unprepared.setPlayHead (&hostHead);
    auto b = constantBuffer (0.3f, 64);
    auto midi = midiOf ({ juce::MidiMessage::noteOn (1, 60, 1.0f) });
    unprepared.processBlock (b, midi); // sample rate 0
    // Index 63 is the last sample of the second channel, so a partial write or a clear that
    // reached the end would show.
    EXPECT_EQ (b.getSample (1, 63), 0.3f);
    EXPECT_EQ (midi.getNumEvents(), 1);

    TestProcessor p;
    setUpProcessor (p, hostHead);
    // Two channels of zero samples: prepared and with a play head, this processor can only be
    // stopped by the empty length.
    juce::AudioBuffer<float> empty (2, 0);
    // The same MIDI buffer goes through both processors, so one remaining event shows that neither
    // early exit consumed the note.
    p.processBlock (empty, midi);
    EXPECT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ (p.processCalls + unprepared.processCalls, 0);
}

TEST_F (FrameTest, WithoutAPlayHeadTheOutputIsSilentAndProcessIsNotCalled)
{
    TestProcessor p;
    p.finishConstruction();
    // Preparing first rules out the zero sample rate as the cause: that exit would leave 0.3 in
    // the buffer, while a missing play head must clear it.
    p.prepareToPlay (44100.0, 512);
    p.setPlayHead (nullptr);
    auto b = constantBuffer (0.3f, 128);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    EXPECT_EQ (b.getMagnitude (0, 128), 0.0f);
    EXPECT_EQ (p.processCalls, 0);

    p.setPlayHead (&hostHead);
    p.setPlayHead (nullptr); // ignored: the previous head stays
    EXPECT_EQ (p.getPlayHead(), &hostHead);
}

TEST_F (FrameTest, MainInstanceClearsRunawayChannelsBeforeAndAfterProcess)
{
    // One sample value placed in channel 0, and whether the channel must be silent by the time
    // process sees it.
    struct Case
    {
        float sample;
        bool cleared;
    };

    // The limit is exclusive: 20.0 and -20.0 pass while 20.5 clears. NaN needs its own case
    // because each ordered comparison with it is false, so a plain "greater than 20" check would
    // let it through.
    const Case cases[] = {
        { std::numeric_limits<float>::quiet_NaN(), true },
        { 20.5f, true },
        { -20.5f, true },
        { std::numeric_limits<float>::infinity(), true },
        { 20.0f, false },
        { -20.0f, false },
    };

    for (const auto& c : cases)
    {
        // A new processor per case keeps gain ramps and counters of one sample from reaching the
        // next.
        TestProcessor p;
        setUpProcessor (p, hostHead);
        makeMainInstance (p);

        float seenByProcess = -1.0f, otherChannel = -1.0f;
        // Reads the buffer inside process, which is after the first clearing and before the output
        // gain. That is why the expected values are exact and carry no centreGain.
        p.onProcess = [&] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) {
            seenByProcess = b.getSample (0, 5);
            otherChannel = b.getSample (1, 5);
        };

        auto b = constantBuffer (0.25f, 256);
        b.setSample (0, 5, c.sample);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);

        SCOPED_TRACE (c.sample);
        if (c.cleared)
            EXPECT_EQ (seenByProcess, 0.0f);
        else
            EXPECT_EQ (seenByProcess, c.sample);
        // Clearing works per channel: the neighbour still holds its 0.25.
        EXPECT_EQ (otherChannel, 0.25f);
    }

    // after process: whatever process leaves above 20 is silenced too
    TestProcessor p;
    setUpProcessor (p, hostHead);
    makeMainInstance (p);
    // The input is a harmless 0.25, so only the check after process can catch this 20.5.
    p.onProcess = [] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) { b.setSample (1, 3, 20.5f); };
    runBlocks (p, 2);
    auto b = constantBuffer (0.25f, 512);
    juce::MidiBuffer midi;
    p.processBlock (b, midi);
    // One bad sample at index 3 silences all 512 samples of its channel. The other channel keeps
    // 0.25 times centreGain, about 0.177, which is above the 0.1 asked for.
    EXPECT_EQ (b.getMagnitude (1, 0, 512), 0.0f);
    EXPECT_GT (b.getMagnitude (0, 0, 512), 0.1f);
}

TEST_F (FrameTest, NonMainProcessorKeepsRunawaySamplesAndGetsNoDryWetOrNodeStage)
{
    TestProcessor p;
    setUpProcessor (p, hostHead);
    // On the main instance this would fade to the dry signal. Here the doubled samples must still
    // come out, which shows that no dry/wet mix is applied.
    p.enabledParam.setValueInUnits (0.0f);
    p.onProcess = [] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) { b.applyGain (2.0f); };

    // The second block would reveal a mix that only takes hold once a ramp over the first block
    // has ended.
    for (int i = 0; i < 2; ++i)
    {
        auto b = constantBuffer (0.25f, 512);
        // 30 is over the main instance's limit of 20, yet it must leave as 30 * 2 = 60, and 0.25
        // as exactly 0.5 with no output gain.
        b.setSample (0, 0, 30.0f);
        juce::MidiBuffer midi;
        p.processBlock (b, midi);
        EXPECT_EQ (b.getSample (0, 0), 60.0f);
        EXPECT_EQ (b.getSample (1, 100), 0.5f);
    }
}

TEST_F (FrameTest, LoadingGivesSilenceWithoutMidiOrProcessingWhileSavingPlaysOn)
{
    // Both passes share one setup and differ only in the flag forced, so the difference in output
    // comes from that flag alone.
    for (const bool loading : { true, false })
    {
        TestProcessor p;
        setUpProcessor (p, hostHead);
        makeMainInstance (p);
        (loading ? p.forceLoading : p.forceSaving) = true;
        // The added note makes the event count tell the paths apart: saving ends with the host's
        // note plus this one, 2 in all, while loading ends with 0 because even the host's note is
        // removed.
        p.onProcess = [] (juce::AudioBuffer<float>&, juce::MidiBuffer& m) { m.addEvent (juce::MidiMessage::noteOn (1, 1, 1.0f), 0); };

        auto b = constantBuffer (0.25f, 256);
        auto midi = midiOf ({ juce::MidiMessage::noteOn (1, 60, 1.0f) });
        p.processBlock (b, midi);

        if (loading)
        {
            EXPECT_EQ (b.getMagnitude (0, 256), 0.0f);
            EXPECT_EQ (midi.getNumEvents(), 0);
            EXPECT_EQ (p.processCalls, 0);
        }
        else
        {
            // The block passes through process unchanged, so about 0.25 * 0.708 = 0.177 is
            // expected.
            EXPECT_GT (b.getMagnitude (0, 256), 0.1f);
            EXPECT_EQ (midi.getNumEvents(), 2);
            EXPECT_EQ (p.processCalls, 1);
        }
    }
}

TEST_F (FrameTest, LoadFigureIsMeasuredOnlyForBlocksLongerThan64)
{
    TestProcessor p;
    setUpProcessor (p, hostHead);
    // A negative marker cannot be mistaken for a result, since the check below expects a measured
    // load of at least 0. It survives the 64-sample block and is overwritten by the 65-sample one.
    p.processLoad = -1.0f;
    runBlocks (p, 1, 64);
    EXPECT_EQ (p.processLoad.load(), -1.0f);
    runBlocks (p, 1, 65);
    EXPECT_GE (p.processLoad.load(), 0.0f);
}

TEST_F (FrameTest, MainInstanceAdvancesOrCopiesTheSharedTransport)
{
    TestProcessor p;
    setUpProcessor (p, hostHead);
    makeMainInstance (p);
    auto& shared = *p.context;

    p.followHost = true;
    runBlocks (p, 1);
    // The shared transport takes over the tempo and position that hostHead reports.
    EXPECT_DOUBLE_EQ (shared.playHead.getBpm(), 100.0);
    EXPECT_DOUBLE_EQ (shared.playHead.getPpqPosition(), 7.5);

    // From here the transport runs on by itself, starting at the 7.5 copied from the host in the
    // block before.
    p.followHost = false;
    const auto before = shared.playHead.getPosition()->getTimeInSamples().orFallback (0);
    runBlocks (p, 1, 512);
    EXPECT_EQ (shared.playHead.getPosition()->getTimeInSamples().orFallback (0), before + 512);
    // 512 samples at 44100 Hz last about 11.61 ms. At 100 beats per minute that is about 0.01935
    // quarter notes, so the position becomes about 7.51935.
    EXPECT_NEAR (shared.playHead.getPpqPosition(), 7.5 + 512.0 / 44100.0 * 100.0 / 60.0, 1e-6);
}

TEST_F (FrameTest, DryWetAndEnableOnTheMainInstance)
{
    // process replaces the block with 1.0, so wet and dry can be told apart
    auto makeProcessor = [this] (TestProcessor& p) {
        // The hook is installed after the setup, and a caller may replace it afterwards, as the
        // last case does.
        setUpProcessor (p, hostHead);
        makeMainInstance (p);
        p.onProcess = [] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) {
            for (int c = 0; c < b.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (b.getWritePointer (c), 1.0f, b.getNumSamples());
        };
    };

    TestProcessor wet;
    makeProcessor (wet);
    // Two blocks let the mix gains reach their resting values, so the measured block is flat from
    // its first sample to its last.
    runBlocks (wet, 2, 512, 0.25f);
    auto b = constantBuffer (0.25f, 512);
    juce::MidiBuffer midi;
    wet.processBlock (b, midi);
    EXPECT_NEAR (b.getSample (0, 0), centreGain, 1e-4f);
    EXPECT_NEAR (b.getSample (1, 511), centreGain, 1e-4f);

    TestProcessor dry;
    makeProcessor (dry);
    // Set before the first block, so the fade to dry is over when the measured block arrives.
    dry.enabledParam.setValueInUnits (0.0f);
    runBlocks (dry, 2, 512, 0.25f);
    b = constantBuffer (0.25f, 512);
    dry.processBlock (b, midi);
    EXPECT_NEAR (b.getSample (0, 300), 0.25f * centreGain, 1e-4f);

    // switching Enabled off ramps wet down and dry up across one block
    TestProcessor ramp;
    makeProcessor (ramp);
    // These blocks run with Enabled still on, so the wet gain rests at full when the switch below
    // starts the ramp.
    runBlocks (ramp, 2, 512, 0.0f);
    ramp.enabledParam.setValueInUnits (0.0f);
    b = constantBuffer (0.0f, 512); // dry is silent: what is left is the wet part
    ramp.processBlock (b, midi);
    // The wet gain starts at 1 and falls by 1/512 per sample: half of centreGain, about 0.354, is
    // left at sample 256 and about 0.0014 at 511. The ramp therefore spans exactly this block.
    for (int k : { 0, 128, 256, 511 })
        EXPECT_NEAR (b.getSample (0, k), (1.0f - (float) k / 512.0f) * centreGain, 1e-4f) << k;

    TestProcessor rampDry;
    makeProcessor (rampDry);
    // Must follow makeProcessor, which would otherwise put the hook that fills with 1.0 back in
    // place.
    rampDry.onProcess = [] (juce::AudioBuffer<float>& buf, juce::MidiBuffer&) { buf.clear(); };
    runBlocks (rampDry, 2, 512, 1.0f);
    rampDry.enabledParam.setValueInUnits (0.0f);
    b = constantBuffer (1.0f, 512); // wet is silent: what is left is the dry part
    rampDry.processBlock (b, midi);
    // The mirror of the wet ramp: nothing at sample 0 and a quarter of centreGain, about 0.177, at
    // 128. Together the two gains add up to 1 at each sample.
    for (int k : { 0, 128, 256, 511 })
        EXPECT_NEAR (b.getSample (1, k), ((float) k / 512.0f) * centreGain, 1e-4f) << k;
}

TEST_F (FrameTest, ProgramChangesStepPresetsOnlyOnTheMainInstance)
{
    TestProcessor main;
    setUpProcessor (main, hostHead);
    makeMainInstance (main);
    TestProcessor other;
    setUpProcessor (other, hostHead);

    // The program to send, and the totals both hooks must have reached by then; the totals
    // accumulate over the steps.
    struct Step
    {
        int program, next, previous;
    };

    // The first program, 5, is only remembered. 9 is higher and steps forward. 20 moves neither
    // total, yet it is remembered: the 12 after it steps back, which fits a comparison with 20 and
    // not with 9. A repeated 12 does nothing.
    const Step steps[] = { { 5, 0, 0 }, { 9, 1, 0 }, { 20, 1, 0 }, { 12, 1, 1 }, { 12, 1, 1 } };

    for (const auto& s : steps)
    {
        for (auto* p : { &main, &other })
        {
            auto b = constantBuffer (0.0f, 256);
            auto midi = midiOf ({ juce::MidiMessage::programChange (1, s.program) });
            p->processBlock (b, midi);
        }

        // Gives preset calls that wait in the message queue time to run before the counters are
        // read.
        pumpMessages (20);
        SCOPED_TRACE (s.program);
        EXPECT_EQ (main.hookCalls->selectNextPreset.load(), s.next);
        EXPECT_EQ (main.hookCalls->selectPreviousPreset.load(), s.previous);
    }

    EXPECT_EQ (other.hookCalls->selectNextPreset.load() + other.hookCalls->selectPreviousPreset.load(), 0);
    EXPECT_EQ (main.lastProgramNumber, 12);
}

TEST_F (FrameTest, MidiActivityLevelAndRing)
{
    TestProcessor p;
    setUpProcessor (p, hostHead);
    makeMainInstance (p);
    auto& ring = p.context->midiMonitorRing;
    const auto startIndex = ring.getWriteIndex();

    // A pitch wheel message for channel 1 with both 7-bit data bytes at 127: 127 + 127 * 128 =
    // 16383, the highest wheel value.
    const juce::uint8 wheel[] = { 0xE0, 0x7F, 0x7F };
    auto b = constantBuffer (0.0f, 256);
    auto midi = midiOf ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 10), juce::MidiMessage (wheel, 3) });
    p.processBlock (b, midi);

    // The level follows the wheel and not the quiet note of velocity 10. 16129 is 127 * 127, so
    // the result is about 1.0157: the level is not capped at 1.
    EXPECT_NEAR (p.midiInLevel, 16383.0f / 16129.0f, 1e-6f);
    // Both messages are stored and the write index wraps at the ring size, hence the modulo.
    EXPECT_EQ (ring.getWriteIndex(), (startIndex + 2) % MidiMonitorRing::size);
    EXPECT_EQ (ring.read (startIndex + 1).getPitchWheelValue(), 16383);

    auto level = p.midiInLevel;
    int blocks = 0;
    // The limit of 100 blocks makes a level that never reaches zero fail the test instead of
    // hanging it. Each block without MIDI takes the level to 0.9 of its value.
    while (p.midiInLevel > 0.0f && blocks++ < 100)
    {
        level = p.midiInLevel;
        runBlocks (p, 1, 256);
        if (p.midiInLevel > 0.0f)
        {
            EXPECT_NEAR (p.midiInLevel, level * 0.9f, 1e-6f);
        }
    }
    EXPECT_EQ (p.midiInLevel, 0.0f);
    // level still holds the last value before the drop to zero. Its next 0.9 step would have been
    // under 0.1, so small remainders are cut to exactly 0 instead of fading on.
    EXPECT_LT (level * 0.9f, 0.1f);
}

TEST_F (FrameTest, OutputMidiIsWhatProcessLeftAndSetsTheOutLevel)
{
    TestProcessor p;
    setUpProcessor (p, hostHead);
    // Discards the host's note and leaves one controller, so the outgoing buffer can only match if
    // it is the one process worked on.
    p.onProcess = [] (juce::AudioBuffer<float>&, juce::MidiBuffer& m) {
        m.clear();
        m.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 3);
    };
    auto b = constantBuffer (0.0f, 128);
    auto midi = midiOf ({ juce::MidiMessage::noteOn (1, 60, 1.0f) });
    p.processBlock (b, midi);
    // Fatal on purpose: the checks below dereference begin(), which an empty buffer does not
    // allow.
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_TRUE ((*midi.begin()).getMessage().isController());
    EXPECT_EQ ((*midi.begin()).samplePosition, 3);
    EXPECT_NEAR (p.midiOutLevel, 1.0f, 1e-6f);
}

// A processor whose process runs the MIDI-and-automation step again, as owners that run it directly do.
TEST_F (FrameTest, MidiAndAutomationStepRunsOncePerBlock)
{
    // Two processors with equal settings; the one that runs the step once serves as the reference.
    // Parameter 0 reacts to a learnt note, 1 to an automator and 2 to a smoothing ramp, so a step
    // that ran twice would show in each of them.
    TestProcessor twice (3), once (3);

    for (auto* p : { &twice, &once })
    {
        setUpProcessor (*p, hostHead);
        auto* toggle = p->getParam (0);
        // In this mode the learnt note flips the value, so handling the same note twice in one
        // block would bring it back to 0.
        toggle->setLearnButtonMode (1);
        toggle->addMapEntry (MidiMapEntry (juce::MidiMessage::noteOn (1, 60, 1.0f), {}));

        auto* automator = p->getParam (1)->getOrCreateAutomator();
        automator->getDepth()->setValue (100.0f);
        automator->setActive (true);

        auto* smoothed = p->getParam (2);
        smoothed->setSmoothingTarget (0.5f);
        smoothed->setSmoothingTarget (1.0f); // starts a 50 ms ramp
    }

    twice.onProcess = [&twice] (juce::AudioBuffer<float>& b, juce::MidiBuffer& m) {
        twice.processMidiAndAutomation (b.getNumSamples(), m);
    };

    for (int block = 0; block < 3; ++block)
    {
        for (auto* p : { &twice, &once })
        {
            auto b = constantBuffer (0.0f, 256);
            // Only the first block carries the note, so one flip is expected over all three.
            auto midi = block == 0 ? midiOf ({ juce::MidiMessage::noteOn (1, 60, 1.0f) }) : juce::MidiBuffer();
            p->processBlock (b, midi);
        }

        // Exact equality is intended: with one step per block both processors do the same
        // arithmetic.
        EXPECT_EQ (twice.getParam (0)->getValueInUnits(), once.getParam (0)->getValueInUnits());
        EXPECT_EQ (twice.getParam (1)->getValueInUnits(), once.getParam (1)->getValueInUnits());
        EXPECT_EQ (twice.getParam (2)->getValueInUnits(), once.getParam (2)->getValueInUnits());
    }

    EXPECT_NE (once.getParam (2)->getValueInUnits(), 1.0f); // still ramping after 768 of 2205 samples

    EXPECT_EQ (twice.getParam (0)->getValueInUnits(), 1.0f); // flipped once, not back
    EXPECT_GT (once.getParam (1)->getValueInUnits(), 0.0f);  // the automator did move it

    // an owner calling the step directly, outside any block, gets one step per call
    const auto before = once.getParam (2)->getValueInUnits();
    // The ramp has run 768 samples and these two calls add 512, giving 1280 of 2205. It is
    // therefore still rising, and each call must raise the value.
    juce::MidiBuffer none;
    once.processMidiAndAutomation (256, none);
    const auto afterFirst = once.getParam (2)->getValueInUnits();
    once.processMidiAndAutomation (256, none);
    EXPECT_GT (afterFirst, before);
    EXPECT_GT (once.getParam (2)->getValueInUnits(), afterFirst);
}

// The step visits only the parameters that have an oscillator or a smoothing target: one that gains
// either after blocks have run is stepped from then on, also when more of them have one than the
// processor keeps a list of.
TEST_F (FrameTest, ParametersGivenAnOscillatorOrASmoothingTargetWhileRunningAreStepped)
{
    // How many parameters exist, how many of them are given something to step, and whether that is
    // an automator or a smoothing target.
    struct Case
    {
        int numParams, numGiven;
        bool oscillator;
    };

    const Case cases[] = { { 3, 1, false }, { 3, 1, true }, { 40, 40, false }, { 40, 40, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numGiven) + (c.oscillator ? " oscillators" : " smoothing targets"));
        TestProcessor p (c.numParams);
        setUpProcessor (p, hostHead);
        // These blocks run before anything is given, so the processor has already worked with no
        // parameter to step.
        runBlocks (p, 2, 256, 0.0f);

        for (int i = 0; i < c.numGiven; ++i)
        {
            auto* param = p.getParam (i);

            if (c.oscillator)
            {
                auto* automator = param->getOrCreateAutomator();
                automator->getDepth()->setValue (100.0f);
                automator->setActive (true);
            }
            else
            {
                param->setSmoothingTarget (0.5f);
                param->setSmoothingTarget (1.0f); // a 50 ms ramp from here
            }
        }

        // Taken after the targets are set, so a change seen later comes from the blocks and not
        // from the setup.
        std::vector<float> before;

        for (int i = 0; i < c.numGiven; ++i)
            before.push_back (p.getParam (i)->getValueInUnits());

        // 768 samples are about a third of the 50 ms ramp, so a smoothed parameter is stepped but
        // has not arrived yet.
        runBlocks (p, 3, 256, 0.0f);

        for (int i = 0; i < c.numGiven; ++i)
            EXPECT_NE (p.getParam (i)->getValueInUnits(), before[(size_t) i]) << "parameter " << i;
    }
}

TEST_F (FrameTest, MainInstanceAsksForTheDefaultPresetOnceOnItsFirstBlock)
{
    TestProcessor main;
    setUpProcessor (main, hostHead);
    makeMainInstance (main);
    runBlocks (main, 3);
    pumpMessages (30);
    // Three blocks must lead to a single request; the pump comes first because the hook may run
    // from the message queue.
    EXPECT_EQ (main.hookCalls->loadPresetFile.load(), 1);
    EXPECT_EQ (main.hookCalls->lastPresetFileRequested, "Default");

    TestProcessor restored; // a host state came first
    setUpProcessor (restored, hostHead);
    makeMainInstance (restored);
    // Set by hand in place of a real restore; it marks the request as already made.
    restored.defaultPresetRequested = true;
    TestProcessor named; // a preset is already current
    setUpProcessor (named, hostHead);
    makeMainInstance (named);
    named.metaTree.setProperty ("name", "Warm Pad", nullptr);
    TestProcessor effect; // not the main instance
    setUpProcessor (effect, hostHead);

    for (auto* p : { &restored, &named, &effect })
        runBlocks (*p, 2);

    pumpMessages (30);
    for (auto* p : { &restored, &named, &effect })
        EXPECT_EQ (p->hookCalls->loadPresetFile.load(), 0);
}

namespace
{
// Just enough of a device for an AudioProcessorPlayer to prepare and drive a processor.
class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice() : juce::AudioIODevice ("Fake", "Fake") {}
    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    // 3 is binary 11: channels 0 and 1 are active, matching the two names above.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};
} // namespace

TEST_F (FrameTest, RunsUnderAnAudioProcessorPlayer)
{
    TestProcessor p;
    p.finishConstruction();
    p.setPlayHead (&hostHead);
    p.onProcess = [] (juce::AudioBuffer<float>& b, juce::MidiBuffer&) { b.applyGain (0.5f); };

    juce::AudioProcessorPlayer player;
    FakeDevice device;
    // No sample rate is known to the player yet, so preparation waits for audioDeviceAboutToStart
    // and happens once, with the device's 44100 Hz.
    player.setProcessor (&p);
    player.audioDeviceAboutToStart (&device);
    EXPECT_EQ (p.prepareCalls, 1);
    EXPECT_EQ (p.getSampleRate(), 44100.0);

    std::vector<float> inL (512, 0.4f), inR (512, -0.4f), outL (512), outR (512);
    const float* inputs[] = { inL.data(), inR.data() };
    float* outputs[] = { outL.data(), outR.data() };
    player.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, 512, {});

    EXPECT_EQ (p.processCalls, 1);
    // 0.4 is halved by the hook and nothing else, as this processor is not the main instance and
    // gets no centreGain.
    EXPECT_FLOAT_EQ (outL[100], 0.2f);
    EXPECT_FLOAT_EQ (outR[511], -0.2f);
    // 0.4 and not 0.2: the input peak is taken before process halves the block.
    EXPECT_NEAR (p.node.inputPeak[0], 0.4f, 1e-6f);

    player.audioDeviceStopped();
    // Detaches the processor while processor, player and device all still exist.
    player.setProcessor (nullptr);
}
