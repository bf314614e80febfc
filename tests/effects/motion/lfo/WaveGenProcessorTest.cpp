/*
 * Checks the LFO generator by setting its parameters and the shared transport, rendering blocks
 * and reading the result from its work buffer or its oscillator. The frequency tests cover each
 * unit the generator is given: hertz, times, measures that follow tempo and time signature, and
 * semitones. Others follow parameter changes into the oscillator, the amplitude ramp, the phase
 * alignment when the transport starts, and saving and loading. The generator needs a play head
 * before it reacts to changes, so the fixture connects the one in the shared context first.
 */
#include "effects/motion/lfo/WaveGenProcessor.h"
#include "framework/EngineContext.h"
#include "support/FakePlayHead.h"
#include "support/SignalAnalysis.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
constexpr double rate = 44100.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;


class WaveGen : public DataRootTest
{
protected:
    // The device rate is set before the generator exists and the play head before it is prepared,
    // so neither step sees an unset context.
    void SetUp() override
    {
        shared->deviceSetup.setSampleRate (rate);
        generator = std::make_unique<WaveGenProcessor>();
        generator->setPlayHead (&shared->playHead);
        generator->prepareToPlay (rate, 512);
    }

    // Puts a position into the play head that the generator reads. The local play head only
    // carries the values into copyPositionFrom, and ppq counts quarter notes. A test that never
    // calls this runs without tempo and time signature.
    void setTransport (double bpm, int numerator, double ppq, bool playing)
    {
        FakePlayHead t;
        t.info.setBpm (bpm);
        t.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, 4 });
        t.info.setPpqPosition (ppq);
        t.info.setIsPlaying (playing);
        shared->playHead.copyPositionFrom (&t);
    }

    MidiParam& param (int index) { return *generator->getParam (index); }

    void setMeasures (float measures)
    {
        // Selects measures as the unit before the value is written, because the number is read in
        // whatever unit is current. A failed assertion here leaves only this helper, not the
        // calling test.
        param (WaveGenProcessor::freqIndex).setBeatQuantisation (5);
        ASSERT_EQ (param (WaveGenProcessor::freqIndex).getUnits(), "meas");
        param (WaveGenProcessor::freqIndex).getValueObject()->setValue (measures);
    }

    // Renders seconds of channel 0 in 512-sample blocks.
    std::vector<float> render (double seconds)
    {
        std::vector<float> out;
        // Rounds up to whole blocks: 2 s are 88200 samples and give 173 blocks or 88576 samples.
        // Callers therefore use the size of the result, not the seconds they asked for.
        for (int done = 0; done < (int) (seconds * rate); done += 512)
        {
            generator->renderBlock (512);
            const auto* w = generator->getWorkBuffer().getReadPointer (0);
            out.insert (out.end(), w, w + 512);
        }
        return out;
    }

    // Declared before the generator and so destroyed after it: the play head that the generator
    // points to outlives it.
    std::shared_ptr<EngineContext> shared = EngineContext::getShared();
    std::unique_ptr<WaveGenProcessor> generator;
};
} // namespace

TEST_F (WaveGen, StartsAsAFreeRunningSineAtOneHertz)
{
    EXPECT_EQ (generator->getName(), "LFO");
    EXPECT_EQ (generator->getNumParams(), 7);
    EXPECT_EQ (generator->oscillator.getWaveType(), WaveOscillator::sine);
    EXPECT_EQ (generator->oscillator.correctionMode, (int) WaveOscillator::applyOwnCorrections);
    EXPECT_EQ (param (WaveGenProcessor::freqIndex).getUnits(), "Hz");
    EXPECT_FLOAT_EQ (param (WaveGenProcessor::freqIndex).getValueInUnits(), 1.0f);
    EXPECT_FLOAT_EQ (param (WaveGenProcessor::ampIndex).getValueInUnits(), 100.0f);
    EXPECT_FLOAT_EQ (param (WaveGenProcessor::toneDepthIndex).getValueInUnits(), 4.0f);
    EXPECT_FLOAT_EQ (generator->oscillator.overtoneDepth, 128.0f); // until "Tone Depth" changes

    const auto out = render (2.0);
    EXPECT_NEAR (generator->getFrequency(), 1.0f, 1.0e-4f);
    EXPECT_NEAR (zeroCrossingFrequency (out.data(), (int) out.size(), rate), 1.0, 0.005);
}

TEST_F (WaveGen, MeasuresFollowTheSharedTempo)
{
    setTransport (120.0, 4, 0.0, false);
    // A 4/4 bar at 120 bpm lasts 2 s, so half a measure is one cycle per second.
    setMeasures (0.5f);

    const auto out = render (4.1);
    EXPECT_NEAR (zeroCrossingFrequency (out.data(), (int) out.size(), rate), 1.0, 0.005);
    // Leaves out the first 0.1 s, in which the level is still rising from silence.
    EXPECT_NEAR (peakOf (out.data() + 4410, (int) out.size() - 4410), 0.708f, 0.005f); // -3 dB at centre pan

    // Half the tempo halves the frequency from the next block on.
    setTransport (60.0, 4, 0.0, false);
    generator->renderBlock (512);
    EXPECT_NEAR (generator->getFrequency(), 0.5f, 1.0e-4f);

    // Three beats to the bar: the bar is shorter, the wave faster.
    setTransport (120.0, 3, 0.0, false);
    generator->renderBlock (512);
    // Three beats at 120 bpm last 1.5 s. Half of that is a 0.75 s cycle, or 1.333 Hz.
    EXPECT_NEAR (generator->getFrequency(), 120.0 / (3 * 60.0) / 0.5, 1.0e-4);
}

TEST_F (WaveGen, OneMeasureWithoutTempoOrTimeSignatureIsHalfAHertz)
{
    // No transport is set here, so the result rests on the generator's fallback. Half a hertz for
    // one measure is a bar of 2 s, the same as 120 bpm in 4/4.
    setMeasures (1.0f);
    generator->renderBlock (512);
    EXPECT_NEAR (generator->getFrequency(), 0.5f, 1.0e-5f);
}

TEST_F (WaveGen, FrequencyUnitsAndLimits)
{
    auto& freq = param (WaveGenProcessor::freqIndex);
    struct Case
    {
        const char* units;
        float value;
        double hz;
    };
    for (const auto c : { Case { "Hz", 50000.0f, 20000.0 }, // a saved value beyond the range
                          Case { "Hz", 0.0f, 0.001 },
                          Case { "ms", 250.0f, 4.0 },
                          Case { "sec", 0.5f, 2.0 },
                          Case { "ms", 0.0f, 20000.0 } })
    {
        freq.getValueObject()->setUnits (c.units);
        freq.getValueObject()->setValue (c.value);
        // Called directly, so the conversion is checked without rendering a block.
        generator->updateFrequency();
        // The tolerance is relative, because the expected values span from 0.001 to 20000 Hz.
        EXPECT_NEAR (generator->getFrequency(), c.hz, c.hz * 1.0e-4) << c.value << " " << c.units;
    }

    // The clamped 20 kHz still lies below half the rate and renders, finite and bounded.
    freq.getValueObject()->setUnits ("Hz");
    freq.getValueObject()->setValue (50000.0f);
    // The first block fades in, so the level is taken from the second.
    generator->renderBlock (512);
    generator->renderBlock (512);
    EXPECT_GT (generator->getWorkBuffer().getMagnitude (0, 512), 0.1f);
    EXPECT_LT (generator->getWorkBuffer().getMagnitude (0, 512), 1.5f);

    // Units the generator does not know fall back to half a measure.
    freq.getValueObject()->setUnits ("furlongs");
    generator->updateFrequency();
    // The fallback rewrites the parameter itself and not just the frequency, which is why the zero
    // written further down is read as measures.
    EXPECT_EQ (freq.getUnits(), "meas");
    EXPECT_FLOAT_EQ (freq.getNormalisedValue(), 0.5f);
    EXPECT_NEAR (generator->getFrequency(), 1.0f, 1.0e-3f);

    // Measures below 1/256 bar count as 1/256 bar.
    freq.getValueObject()->setValue (0.0f);
    generator->updateFrequency();
    // Without a tempo the bar is 2 s. A 1/256 of it is 1/128 s, hence 128 Hz.
    EXPECT_NEAR (generator->getFrequency(), 0.5 * 256.0, 1.0e-2);
}

TEST_F (WaveGen, AudioRateNotes)
{
    generator->setAudioRate();
    auto& freq = param (WaveGenProcessor::freqIndex);
    EXPECT_EQ (freq.getUnits(), "semis");
    EXPECT_EQ (param (WaveGenProcessor::ampIndex).getUnits(), "dB");
    EXPECT_FLOAT_EQ (param (WaveGenProcessor::ampIndex).getValueInUnits(), 0.0f);

    // Offsets from middle C.
    freq.setRange (-24.0f, 24.0f);
    freq.getValueObject()->setValue (0.0f);
    auto out = render (1.0);
    EXPECT_NEAR (zeroCrossingFrequency (out.data() + 4410, (int) out.size() - 4410, rate), 261.63, 0.26);

    // MIDI note numbers.
    freq.setRange (0.0f, 127.0f);
    freq.getValueObject()->setValue (12.0f);
    // Twice as long as before, since at 16.35 Hz one second holds only some 16 cycles to measure.
    out = render (2.0);
    EXPECT_NEAR (generator->getFrequency(), 16.35f, 0.01f);
    EXPECT_NEAR (zeroCrossingFrequency (out.data() + 4410, (int) out.size() - 4410, rate), 16.35, 0.05);
}

TEST_F (WaveGen, ParametersDriveTheOscillator)
{
    // Host notifications, and so the processor's listener, arrive on the message thread.
    auto settle = [] (std::function<bool()> condition) { EXPECT_TRUE (pumpUntil (condition, 2000)); };

    param (WaveGenProcessor::pitchOffsetIndex).setValueInUnits (12.0f);
    param (WaveGenProcessor::toneIndex).setValueInUnits (7.0f);
    // Waits for both values, because the two changes are delivered separately and either may still
    // be pending.
    settle ([this] { return generator->oscillator.tonePitch != 1.0f && generator->oscillator.masterPitch == 2.0f; });
    EXPECT_FLOAT_EQ (generator->oscillator.masterPitch, 2.0f);
    // The tone pitch includes the master pitch: 2 * 2^(7/12) = 2.99661, which is 19 semitones
    // above the base.
    EXPECT_NEAR (generator->oscillator.tonePitch, 2.99661f, 1.0e-4f);

    // The pitch offset keeps the tone offset.
    param (WaveGenProcessor::pitchOffsetIndex).setValueInUnits (0.0f);
    settle ([this] { return generator->oscillator.masterPitch == 1.0f; });
    EXPECT_FLOAT_EQ (generator->oscillator.masterPitch, 1.0f);
    EXPECT_NEAR (generator->oscillator.getToneOffset(), 7.0f, 1.0e-4f);

    param (WaveGenProcessor::warpIndex).setValueInUnits (50.0f);
    param (WaveGenProcessor::phaseIndex).setValueInUnits (90.0f);
    param (WaveGenProcessor::toneDepthIndex).setValueInUnits (32.0f);
    // Polls only the change made last. The skew and phase checks below rely on the changes
    // arriving in the order they were made.
    settle ([this] { return generator->oscillator.overtoneDepth == 32.0f; });
    EXPECT_FLOAT_EQ (generator->oscillator.skew, 0.5f);
    EXPECT_NEAR (generator->oscillator.phaseOffset.getTargetValue(), juce::MathConstants<float>::halfPi, 1.0e-6f);
    EXPECT_FLOAT_EQ (generator->oscillator.overtoneDepth, 32.0f);

    // Without a play head the changes are ignored.
    WaveGenProcessor unconnected;
    unconnected.getParam (WaveGenProcessor::warpIndex)->setValueInUnits (50.0f);
    // Gives the notification time to arrive, so that an unchanged skew means it was ignored and
    // not merely late.
    pumpMessages (50);
    EXPECT_EQ (unconnected.oscillator.skew, 0.0f);
    unconnected.updateFrequency();
    EXPECT_EQ (unconnected.oscillator.increment, 0.0f);
}

TEST_F (WaveGen, AmplitudeZeroRampsToSilenceAcrossOneBlock)
{
    generator->renderBlock (512);
    // Two blocks bring the level past the opening fade, so the ramp below starts from full
    // amplitude.
    generator->renderBlock (512);
    param (WaveGenProcessor::ampIndex).setValueInUnits (0.0f);
    // No messages are pumped after the change, so the new amplitude has to be picked up by
    // rendering itself.
    generator->renderBlock (512);

    const auto& w = generator->getWorkBuffer();
    const float* raw = generator->oscillator.getWork();
    // The oscillator's raw output, the centre pan gain of -3 dB and a ramp of 1 - i / 512 multiply
    // to the expected sample. At 256 half the level is left, at 511 still 1/512. Only the next
    // block is exactly zero.
    for (int i : { 0, 128, 256, 511 })
        EXPECT_NEAR (w.getSample (0, i), raw[i] * 0.70795f * (1.0f - (float) i / 512.0f), 1.0e-4f) << i;

    generator->renderBlock (512);
    EXPECT_EQ (w.getMagnitude (0, 512), 0.0f);
}

TEST_F (WaveGen, TransportStartAlignsAMeasureSyncedPhaseToTheBar)
{
    // 0.25 bar at 120 bpm in 4/4 is 2 Hz; ppq 0.5 is an eighth of the bar.
    setTransport (120.0, 4, 0.5, true);
    setMeasures (0.25f);
    generator->renderBlock (512);

    const double increment = twoPi * 2.0 / rate;
    // An eighth of a bar is half of a quarter-bar cycle, so the block starts at pi and has moved
    // on by 512 increments at its end.
    const double expected = juce::MathConstants<double>::pi + 512.0 * increment;
    EXPECT_NEAR (generator->oscillator.phase, expected, 2.0 * increment);

    // A later block while playing does not re-align.
    generator->renderBlock (512);
    // The play head still reports ppq 0.5, so a second alignment would put the phase back to the
    // value after the first block.
    EXPECT_NEAR (generator->oscillator.phase, expected + 512.0 * increment, 2.0 * increment);
}

TEST_F (WaveGen, HertzRunsOnUnaligned)
{
    setTransport (120.0, 4, 0.5, true);
    param (WaveGenProcessor::freqIndex).getValueObject()->setValue (2.0f);
    // Read before rendering: the phase must go on from here by 512 increments, about 0.146, and
    // not jump to the pi that the transport position would give in measures.
    const float start = generator->oscillator.phase;
    generator->renderBlock (512);
    EXPECT_NEAR (generator->oscillator.phase, start + 512.0 * twoPi * 2.0 / rate, 1.0e-4);
}

TEST_F (WaveGen, ProcessReplacesTheBlockWithTheWave)
{
    // Twice the 512 samples the generator was prepared for, so the work buffer has to follow the
    // block's size. The constant 0.5 in it would show if the wave were added instead of replacing
    // it.
    juce::AudioBuffer<float> block (2, 1024);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, 1024);
    juce::MidiBuffer midi;
    generator->process (block, midi);

    const auto& w = generator->getWorkBuffer();
    ASSERT_EQ (w.getNumSamples(), 1024);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ (block.getSample (c, i), w.getSample (c, i));
    EXPECT_LT (std::abs (block.getSample (0, 0)), 0.01f); // the first block fades in from silence
}

TEST_F (WaveGen, ExtraStateLivesInItsOwnChild)
{
    generator->oscillator.setWaveType (WaveOscillator::square);
    generator->oscillator.stereo = true;
    generator->oscillator.masterPitch = 2.0f;
    generator->oscillator.setToneOffset (5.0f);

    juce::ValueTree state ("state");
    generator->saveExtraState (state);
    const auto child = state.getChildWithName ("WaveGenProcessor");
    ASSERT_TRUE (child.isValid());
    // The wave type is stored as its number, so renumbering the wave types would change what saved
    // states load.
    EXPECT_EQ ((int) child["waveType"], 4);
    EXPECT_TRUE ((bool) child["stereo"]);

    WaveGenProcessor other;
    other.loadExtraState (state);
    EXPECT_EQ (other.oscillator.getWaveType(), WaveOscillator::square);
    EXPECT_TRUE (other.oscillator.stereo);
    EXPECT_NEAR (other.oscillator.getToneOffset(), 5.0f, 1.0e-4f);

    // A state without the child: the load defaults.
    juce::ValueTree empty ("state");
    // The processor still holds the square, stereo and tone offset of the first load, so the
    // defaults must really be written. A ValueTree refers to shared data, which is why the child
    // added during the load is visible in the caller's tree.
    other.loadExtraState (empty);
    EXPECT_TRUE (empty.getChildWithName ("WaveGenProcessor").isValid());
    EXPECT_EQ (other.oscillator.getWaveType(), WaveOscillator::sine);
    EXPECT_FLOAT_EQ (other.oscillator.masterPitch, 1.0f);
    EXPECT_FALSE (other.oscillator.stereo);
    EXPECT_NEAR (other.oscillator.getToneOffset(), 0.0f, 1.0e-6f);
}
