/*
 * Checks an effect that blends a convolved, pre-delayed copy with its input inside process and
 * passes both shares through a compressor with a soft clip. Expected levels come from multiplying
 * two known gains: 1.5 for the soft clip at small signals and 0.125 for the one-impulse response.
 * The fixture's make loads that response, prepares the processor and waits until the response is
 * playing; a test then sets parameters, delivers them and runs blocks through process. Other tests
 * cover a processor inside an effect slot, saved state, pre-delay in samples, non-finite input and
 * the shut-off for a runaway wet signal.
 */
#include "effects/motion/echothief/EchoThiefProcessor.h"

#include "dsp/FiniteCheck.h"
#include "effects/InternalPluginFactory.h"
#include "support/EffectConformance.h"
#include "support/FilterEffectTestSupport.h"
#include "support/ProcessorTestSupport.h"
#include "support/ResponseFileSupport.h"

#include <atomic>
#include <limits>

using namespace rivetta::test;

namespace
{
// At -40 dBFS the tone stays far below the compressor's -16 dB threshold and on the straight part
// of the soft clip, so an output level can be predicted by multiplying gains.
constexpr float amplitude = 0.01f;
constexpr double toneHz = 30.0; // low enough that the equaliser's all-pass turns it by only a few degrees

// Tells its process that a state load or a preset save is under way whenever the test says so.
class BusyEchoThief : public EchoThiefProcessor
{
public:
    // Stopped here, while the derived part still exists: once the base destructor runs, the two
    // overrides and their flags are gone, and a thread still asking for them would touch dead
    // members.
    ~BusyEchoThief() override { stopThreads(); }
    bool isLoading() override { return loading || EchoThiefProcessor::isLoading(); }
    bool isSaving() override { return saving || EchoThiefProcessor::isSaving(); }

    // Atomic, so the test may flip them even while another thread is calling the overrides.
    std::atomic<bool> loading { false }, saving { false };
};

class EchoThiefTest : public DataRootTest
{
protected:
    // Prepared at the rate with the one-impulse response playing in its convolution member.
    template <typename Processor = EchoThiefProcessor>
    std::unique_ptr<Processor> make (double rate = 44100.0, int block = 512)
    {
        auto p = std::make_unique<Processor>();
        deliverParameterChanges();
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. A
        // failed load is therefore reported but does not stop the set-up.
        EXPECT_TRUE (p->convolution.loadImpulseResponse (writeUnitImpulse (impulseFile, rate).getFullPathName()));
        prepareEffect (*p, head, rate, block);
        // Without this wait the first blocks of a test could run before the response is in use,
        // and the wet share would be measured at the wrong level.
        EXPECT_TRUE (waitForResponse (p->convolution, 0.125f, 1));
        return p;
    }

    // The level in dB, relative to the input, of a low sine through process: 1 s to settle (the
    // compressor's gain rises over half a second), then half a second measured.
    static double levelDb (EchoThiefProcessor& p, float inputAmplitude = amplitude)
    {
        const auto rate = p.getSampleRate();
        // At 44.1 kHz this is 44100 samples to settle and 22050 to measure. The half second holds
        // 15 whole cycles of 30 Hz, so no partial cycle skews the amplitude.
        const auto settle = (int) rate, measure = (int) (rate / 2);
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // Whole blocks are run until the measured range is covered: 66150 samples need 130 blocks,
        // or 66560 samples, so reading from settle onwards stays inside out.
        for (juce::int64 start = 0; start < settle + measure; start += 512)
        {
            // The phase comes from the running position, so the sine has no jump between blocks.
            // The buffer must be refilled each time because process overwrites it with its output.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, inputAmplitude * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * (double) (start + i) / rate));
            p.process (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
        }

        return toDb (toneAmplitude (out.data() + settle, measure, toneHz, rate) / inputAmplitude);
    }

    juce::File impulseFile = dataRoot.getAppData().getChildFile ("responses").getChildFile ("one.wav");
    // As a fixture member it outlives the processors, which the test bodies own and destroy first.
    FakePlayHead head { 120.0, 0.0 };
};
} // namespace

TEST_F (EchoThiefTest, HasItsEntriesDefaultsAndCompressorSettings)
{
    // Made through the factory, so the id is tested along with the class; the cast gives null if
    // the id leads to another type.
    auto made = createInternalPlugin (EchoThiefProcessor::id);
    auto* p = dynamic_cast<EchoThiefProcessor*> (made.get());
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "EchoThief");

    const char* names[] = { "Mix", "Push", "PreDelay", "Hi", "Mid Hi", "Mid", "Lo", "Out" };
    ASSERT_EQ (p->getNumParams(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (p->getParam (i)->getName (100), names[i]) << i;

    // The default is normalised and the value is in units: 0.85 of a 0 to 100 range is 85 %.
    EXPECT_NEAR (p->getParam (EchoThiefProcessor::mixIndex)->getDefaultValue(), 0.85f, 1.0e-6f);
    EXPECT_FLOAT_EQ (p->getParam (EchoThiefProcessor::mixIndex)->getValueInUnits(), 85.0f);
    EXPECT_TRUE (p->mixParam.getValueObject()->hasIntegerValues());
    // "Out" defaults to the linear position of 0 dB in -80..6 dB
    EXPECT_NEAR (p->getParam (EchoThiefProcessor::volumeIndex)->getValueObject()->getDefaultProportion(), 0.9302326f, 1.0e-6f);
    EXPECT_FLOAT_EQ (p->getParam (EchoThiefProcessor::preDelayIndex)->getValueInUnits(), 0.0f);
    // The effect does its own blending, so a slot must not blend a second time; the slot test
    // below measures this.
    EXPECT_TRUE (p->mixesInProcess);

    // Read from an untouched effect. The level tests depend on the soft clip being on, since their
    // factor of 1.5 comes from it.
    auto& c = p->compressor;
    EXPECT_FLOAT_EQ (c.getParam (CompressorProcessor::thresholdIndex)->getValueInUnits(), -16.0f);
    EXPECT_FLOAT_EQ (c.getParam (CompressorProcessor::ratioIndex)->getNormalisedValue(), 0.75f);
    EXPECT_FLOAT_EQ (c.getParam (CompressorProcessor::autoReleaseIndex)->getValueInUnits(), 1.0f);
    EXPECT_FLOAT_EQ (c.getParam (CompressorProcessor::feedbackModeIndex)->getValueInUnits(), 1.0f);
    EXPECT_FLOAT_EQ (c.getParam (CompressorProcessor::softClipIndex)->getValueInUnits(), 1.0f);
    EXPECT_FLOAT_EQ (c.getParam (CompressorProcessor::postGainIndex)->getValueInUnits(), 0.0f);
    // The casts give the braced list one element type; three different pointer types could not be
    // deduced as one.
    for (auto* member : { (InternalPlugin*) &p->convolution, (InternalPlugin*) &p->compressor, (InternalPlugin*) &p->multiBandEq })
        EXPECT_TRUE (member->isMemberEffect);

    EXPECT_EQ (p->hookCalls->lastPresetFileRequested, "Default");
}

TEST_F (EchoThiefTest, SavesTheResponsePathOnlyWhileTheFileExists)
{
    auto p = make();
    juce::ValueTree state ("state");
    p->saveExtraState (state);
    EXPECT_EQ (state.getProperty ("convFile").toString(), impulseFile.getFullPathName());

    // The response stays loaded and only its file goes, so the second save shows that the path is
    // checked against the disk at the time of saving.
    impulseFile.deleteFile();
    // A fresh tree, because a path left over from the first save would hide the result.
    juce::ValueTree after ("state");
    p->saveExtraState (after);
    EXPECT_FALSE (after.hasProperty ("convFile"));
}

TEST_F (EchoThiefTest, MixesOnceAndOutActsOnTheWholeOutput)
{
    // the soft clip's slope at small signals is 1.5 (+3.52 dB); the one-impulse response is 0.125
    struct Case
    {
        float mix, outDb;
        double expectedDb;
    };
    // Worked through: dry alone is 1.5, or 3.52 dB; wet alone is 1.5 x 0.125 = 0.1875, or -14.54
    // dB; at 50 % it is 1.5 x (0.5 + 0.0625) = 0.844, or -1.48 dB. The last case lowers the dry
    // 3.52 dB by 6, which shows that Out also acts on the dry share.
    const Case cases[] = { { 0.0f, 0.0f, 3.52 }, { 100.0f, 0.0f, -14.54 }, { 50.0f, 0.0f, -1.48 }, { 0.0f, -6.0f, -2.48 } };

    for (const auto& c : cases)
    {
        // A new processor for each case, so no compressor, delay or convolution state carries over
        // from the one before.
        auto p = make();
        p->getParam (EchoThiefProcessor::mixIndex)->setValueInUnits (c.mix);
        p->getParam (EchoThiefProcessor::volumeIndex)->setValueInUnits (c.outDb);
        deliverParameterChanges();
        EXPECT_NEAR (levelDb (*p), c.expectedDb, 0.1) << "mix " << c.mix << ", out " << c.outDb;
    }
}

TEST_F (EchoThiefTest, WhileLoadingOrSavingOnlyTheDryShareSounds)
{
    // the wet share is 0 and the dry share stays 1 - m: 1.5 x (1 - m) through the soft clip
    struct Case
    {
        float mix;
        bool loading, saving;
        double expectedDb;
    };
    // At 50 % the dry share gives 1.5 x 0.5 = 0.75, or -2.50 dB, and at 85 % it gives 1.5 x 0.15 =
    // 0.225, or -12.96 dB. With the mix at 0 there is no wet share to lose, so the level is the
    // usual 3.52 dB.
    const Case cases[] = { { 50.0f, false, true, -2.50 }, { 50.0f, true, false, -2.50 }, { 85.0f, false, true, -12.96 }, { 0.0f, true, false, 3.52 } };

    for (const auto& c : cases)
    {
        auto p = make<BusyEchoThief>();
        p->getParam (EchoThiefProcessor::mixIndex)->setValueInUnits (c.mix);
        deliverParameterChanges();
        // Raised only after make has returned, so the response is loaded and awaited with both
        // flags down.
        p->loading = c.loading;
        p->saving = c.saving;
        EXPECT_NEAR (levelDb (*p), c.expectedDb, 0.1) << "mix " << c.mix << (c.loading ? ", loading" : ", saving");

        // once the work is done the wet share is back
        p->loading = false;
        p->saving = false;
        // The figure of -1.48 dB holds for a mix of 50 % only. levelDb runs another full second
        // first, which gives the returning wet share time to settle.
        if (c.mix == 50.0f)
        {
            EXPECT_NEAR (levelDb (*p), -1.48, 0.1) << "mix " << c.mix << " after";
        }
    }
}

TEST_F (EchoThiefTest, InASlotTheMixIsAppliedOnceAndEnabledOffGivesTheDryInput)
{
    for (const bool enabled : { true, false })
    {
        EffectSlotRig rig (EchoThiefProcessor::id, 44100.0, 512);
        auto* p = dynamic_cast<EchoThiefProcessor*> (rig.getEffect());
        ASSERT_NE (p, nullptr);
        ASSERT_TRUE (p->convolution.loadImpulseResponse (writeUnitImpulse (impulseFile).getFullPathName()));
        p->getParam (EchoThiefProcessor::mixIndex)->setValueInUnits (50.0f);
        if (! enabled)
            p->enabledParam.setValueInUnits (0.0f);
        deliverParameterChanges();

        std::vector<float> out;
        const auto sine = [] (int, juce::int64 i) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz * (double) i / 44100.0); };
        for (int b = 0; b < rig.blocksFor (2.5); ++b)
        {
            const auto& block = rig.run (sine);
            out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
        }

        // the response and the compressor have settled by the last half second
        const auto level = toDb (toneAmplitude (out.data() + out.size() - 22050, 22050, toneHz, 44100.0) / amplitude);
        // If the slot blended again at 50 %, the result would be 0.5 + 0.5 x 0.844 = 0.92, or
        // about -0.7 dB, well outside the tolerance. Disabled, even the soft clip's 3.52 dB must
        // be absent.
        EXPECT_NEAR (level, enabled ? -1.48 : 0.0, 0.1) << (enabled ? "enabled" : "disabled");
    }
}

TEST_F (EchoThiefTest, PreDelayMovesTheWetSignalByWholeSamples)
{
    // At 48 kHz a millisecond is 48 samples, so 10 ms is 480 and 200 ms is 9600.
    for (const auto& [ms, expected] : { std::pair<float, int> { 10.0f, 480 }, { 200.0f, 9600 } })
    {
        auto p = make (48000.0);
        p->getParam (EchoThiefProcessor::mixIndex)->setValueInUnits (100.0f);
        p->getParam (EchoThiefProcessor::preDelayIndex)->setValueInUnits (ms);
        deliverParameterChanges();

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        buffer.clear();
        p->process (buffer, midi); // the mix ramps to 100 % over this block

        // Stays at -1 if nothing is heard, which then fails the comparison. The 40 blocks hold
        // 20480 samples, and the longer delay ends in block 18 at index 384.
        int onset = -1;
        for (int b = 0; b < 40 && onset < 0; ++b)
        {
            buffer.clear();
            // The impulse sits at index 0 of the first counted block, so the onset position is the
            // delay itself. With the mix at 100 % no dry impulse can be taken for it.
            if (b == 0)
                buffer.setSample (0, 0, 0.5f), buffer.setSample (1, 0, 0.5f);
            p->process (buffer, midi);
            for (int i = 0; i < 512 && onset < 0; ++i)
                if (std::abs (buffer.getSample (0, i)) > 1.0e-7f)
                    onset = b * 512 + i;
        }
        EXPECT_EQ (onset, expected) << ms << " ms";
    }
}

TEST_F (EchoThiefTest, ANaNSilencesItsBlockAndAnInfinityDoesNotSilenceOrLinger)
{
    auto p = make();
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Rewrites both channels, which also removes the NaN or infinity planted for the block before.
    const auto fill = [&buffer] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.1f * (float) std::sin (0.05 * i));
    };

    fill();
    buffer.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    p->process (buffer, midi);
    // Only channel 0 held the NaN, but this magnitude spans both channels: the whole block has to
    // be silent.
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    fill();
    p->process (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.01f) << "the next block sounds";

    fill();
    buffer.setSample (0, 100, std::numeric_limits<float>::infinity());
    p->process (buffer, midi);
    EXPECT_GT (buffer.getRMSLevel (0, 0, 512), 0.0f) << "not silenced";
    EXPECT_LE (buffer.getMagnitude (0, 512), 1.0f);

    // Twenty clean blocks, about 0.23 s, give an infinity kept in a filter, delay or convolution
    // time to show itself.
    for (int b = 0; b < 20; ++b)
    {
        fill();
        p->process (buffer, midi);
        ASSERT_TRUE (allSamplesFinite (buffer, 2, 512)) << b;
    }
}

TEST_F (EchoThiefTest, ARunawayWetSignalSilencesTheEffectUntilCleared)
{
    // 40 gives a wet peak of 5.0 (+14 dBFS), 24 one of 3.0 (+9.5 dBFS)
    for (const auto& [inputAmplitude, runaway] : { std::pair<float, bool> { 40.0f, true }, { 24.0f, false } })
    {
        auto p = make();
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // Holds the sample count at the end of the block in which the flag was first seen, or -1
        // while it is down.
        int setAt = -1;
        bool silentAfter = true;

        for (int b = 0; b < 40; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, inputAmplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 100.0 * (b * 512 + i) / 44100.0));
            p->process (buffer, midi);

            // Checked before the flag, so the block that raises it is not judged; silence is
            // required from the next block on.
            if (setAt >= 0)
                silentAfter = silentAfter && buffer.getMagnitude (0, 512) == 0.0f;
            else if (p->feedbackDetected)
                setAt = (b + 1) * 512;
        }

        if (! runaway)
        {
            EXPECT_EQ (setAt, -1);
            continue;
        }

        ASSERT_GE (setAt, 0);
        // 4410 samples are 0.1 s, with one block of slack because the flag is read only between
        // blocks. The latest end that passes is that of the ninth block, 4608.
        EXPECT_LE (setAt, 4410 + 512);
        EXPECT_TRUE (silentAfter);

        p->feedbackDetected = false;
        buffer.applyGain (0.001f);
        p->process (buffer, midi);
        EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f) << "cleared";
    }
}
