// Renders of effects and of the looper whose inner workings are rebuilt for speed, compared with a render kept from before
// the rebuild: with RIVETTA_REFERENCE_DIR set, a render missing there is written, one present must match
// within 1e-5. Without it the test is skipped.
#include "effects/motion/delay/DelayProcessor.h"
#include "effects/motion/vocoder/Vocoder.h"
#include "effects/tone/limiter/LimiterProcessor.h"
#include "effects/tone/multibandeq/MultiBandEQProcessor.h"
#include "effects/tone/overdrive/OverdriveProcessor.h"
#include "support/LooperDriver.h"
#include "support/ProcessorTestSupport.h"
#include "support/WorkingSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace rivetta::test;

namespace
{
// One render to make and compare: which effect, at what rate and block size, and for how long.
struct RenderCase
{
    // Also the file name of the kept render and the test's name suffix, so a renamed case no
    // longer finds its old render.
    const char* name;
    std::function<std::unique_ptr<InternalPlugin>()> make;
    double rate;
    int block;
    // The input falls silent at 2 s, so 4.0 renders two seconds of tail and 2.5 half a second.
    double seconds;
};

void PrintTo (const RenderCase& c, std::ostream* os)
{
    *os << c.name << " at " << c.rate << " Hz, blocks of " << c.block;
}

// Switches on every tap with gain and feedback set, unlike the DelayDefaults case, which runs the
// delay as constructed.
std::unique_ptr<InternalPlugin> delayAtWork()
{
    auto delay = std::make_unique<DelayProcessor>();

    for (int tap = 0; tap < DelayProcessor::numTaps; ++tap)
    {
        delay->getParam (DelayProcessor::indexOf (tap, DelayProcessor::gainParam))->setValueInUnits (-6.0f);
        delay->getParam (DelayProcessor::indexOf (tap, DelayProcessor::feedbackParam))->setValueInUnits (50.0f);
        delay->getTap (tap).enabledParam.setValueInUnits (1.0f);
    }

    return delay;
}

std::unique_ptr<InternalPlugin> vocoderAtWork()
{
    auto vocoder = std::make_unique<Vocoder>();
    vocoder->getParam (Vocoder::pitchShiftIndex)->setValueInUnits (7.0f);
    return vocoder;
}

std::unique_ptr<InternalPlugin> overdriveAtWork()
{
    auto overdrive = std::make_unique<OverdriveProcessor>();
    applyWorkingSettings (*overdrive);
    // These three come after the working settings, so they hold even where those set the same
    // parameters.
    overdrive->getParam (OverdriveProcessor::preGainIndex)->setValueInUnits (6.0f);
    overdrive->getParam (OverdriveProcessor::lowIndex)->setValueInUnits (4.0f);
    overdrive->getParam (OverdriveProcessor::hiIndex)->setValueInUnits (-5.0f);
    return overdrive;
}

std::unique_ptr<InternalPlugin> multiBandEqAtWork()
{
    auto eq = std::make_unique<MultiBandEQProcessor>();
    // One gain per band: the loop reads gains[b] up to numBands, and the bands' parameters must
    // follow lowIndex without gaps.
    const float gains[] = { -6.0f, 3.0f, -3.0f, 6.0f };
    for (int b = 0; b < MultiBandEQProcessor::numBands; ++b)
        eq->getParam (MultiBandEQProcessor::lowIndex + b)->setValueInUnits (gains[b]);
    return eq;
}

// Noise under a gliding sine, then a second of silence, so tails are in the render.
float renderInput (int channel, juce::int64 i, double rate, juce::Random& random)
{
    // Time comes from the sample's index in the whole render, so block borders do not disturb the
    // sine.
    const auto t = (double) i / rate;
    // Drawn before the time is looked at, so every call uses up one random number, in the silent
    // part too.
    const auto noise = 0.2f * (2.0f * random.nextFloat() - 1.0f);
    // The phase grows with 200 t + 300 t², so the pitch at t is 200 + 600 t Hz: 200 Hz at the
    // start and 1400 Hz at 2 s. The right channel is one radian ahead.
    const auto sine = 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * (200.0 + 300.0 * t) * t + channel);
    return t < 2.0 ? noise + sine : 0.0f;
}

// Makes a fresh effect, feeds it the test input block by block and gathers its stereo output. The
// shared engine context gets the case's rate, block size and tempo first, so they are in place
// when the effect is made and prepared.
juce::AudioBuffer<float> render (const RenderCase& c)
{
    auto context = EngineContext::getShared();
    context->deviceSetup.set (c.rate, c.block);
    context->playHead.setBpm (120.0f);

    auto effect = c.make();
    effect->setPlayHead (&context->playHead);
    effect->setPlayConfigDetails (2, 2, c.rate, c.block);
    effect->prepareToPlay (c.rate, c.block);

    const auto length = (int) (c.seconds * c.rate);
    juce::AudioBuffer<float> out (2, length);
    juce::AudioBuffer<float> block (2, c.block);
    juce::MidiBuffer midi;
    // The fixed seed gives the same noise on every run; without it no render could match a kept
    // one.
    juce::Random random (7);

    for (int start = 0; start < length; start += c.block)
    {
        // The last block may be short: Limiter_33 has 120000 samples, so after 3636 full blocks 12
        // are left.
        const auto n = juce::jmin (c.block, length - start);
        // Refers to the memory of block and copies nothing, so the effect works in place on the
        // first n samples.
        juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), 2, n);

        // Both channels draw from one generator, sample by sample. With the channel loop outside,
        // the noise would depend on the block size.
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                part.setSample (ch, i, renderInput (ch, start + i, c.rate, random));

        midi.clear();
        // Advances by n, not c.block, so a short last block counts at its real length.
        context->playHead.advance (n, (float) c.rate);
        effect->processBlock (part, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, part, ch, 0, n);
    }

    return out;
}
} // namespace

class ReferenceRender : public DataRootTest, public testing::WithParamInterface<RenderCase>
{
};

namespace
{
// Writes the render where none is kept yet (and says so), else compares it with the kept one.
void compareWithKept (const juce::String& name, const std::vector<float>& render)
{
    // Both callers skip the test when the variable is unset, so dir is not null here.
    const auto* dir = std::getenv ("RIVETTA_REFERENCE_DIR");
    const auto file = juce::File (dir).getChildFile (name + ".f32");

    if (! file.existsAsFile())
    {
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        // Raw floats without a header: neither rate nor channel count is stored, so the length is
        // all that can be checked later.
        stream.write (render.data(), sizeof (float) * render.size());
        // Leaves only this helper, as the assertions here do too, so the call has to stay the last
        // step of a test.
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    juce::MemoryBlock kept;
    ASSERT_TRUE (file.loadFileAsData (kept));
    // The loop below reads as many values from the file as the render has, so the sizes must agree
    // first. A case with a changed rate or duration stops here until its old file is removed.
    ASSERT_EQ (kept.getSize(), sizeof (float) * render.size());

    const auto* reference = static_cast<const float*> (kept.getData());
    double worst = 0.0;
    size_t worstAt = 0;

    for (size_t i = 0; i < render.size(); ++i)
    {
        const auto d = std::abs ((double) render[i] - (double) reference[i]);
        if (! (d <= worst))
        {
            worst = d;
            worstAt = i;
        }
    }

    EXPECT_LE (worst, 1.0e-5) << "at value " << worstAt << " of " << render.size();
}
} // namespace

TEST_P (ReferenceRender, MatchesTheKeptRender)
{
    if (std::getenv ("RIVETTA_REFERENCE_DIR") == nullptr)
        GTEST_SKIP() << "RIVETTA_REFERENCE_DIR is not set";

    const auto& c = GetParam();
    const auto out = render (c);
    std::vector<float> values;

    // The whole left channel, then the whole right one. In a render of 120000 samples, a worst
    // difference at value 120005 is sample 5 of the right channel.
    for (int ch = 0; ch < 2; ++ch)
        values.insert (values.end(), out.getReadPointer (ch), out.getReadPointer (ch) + out.getNumSamples());

    compareWithKept (c.name, values);
}

// The looper's mix of four looping tracks (one transposed, each at its own level and pan) over a
// running input, and each track's level after every block.
TEST_F (ReferenceRender, TheLooperMatchesItsKeptRender)
{
    if (std::getenv ("RIVETTA_REFERENCE_DIR") == nullptr)
        GTEST_SKIP() << "RIVETTA_REFERENCE_DIR is not set";

    LooperDriver driver;
    auto& processor = *driver.processor;

    while (processor.getNumTracks() < 4)
    {
        // Set to 1 and back to 0 on each pass, so that the next 1 is a change again.
        driver.hostSets (RivettaProcessor::addNewLoopIndex, 1.0f);
        driver.hostSets (RivettaProcessor::addNewLoopIndex, 0.0f);
    }

    for (int t = 0; t < 4; ++t)
    {
        auto& track = driver.track (t);
        // Two bars of sine, whose step per sample grows with track and channel: 0.0125 radians for
        // track 0 left, 0.0625 for track 3 right.
        LooperDriver::fillClip (track, 2 * LooperDriver::bar, [t] (int c, int i) { return 0.2f * std::sin ((float) i * 0.0125f * (float) (t + 1 + c)); });
        track.setLooping (true);
        track.setValueOf (SamplePlayer::syncedLengthIndex, 2.0f);
        // Tracks 0 to 3 get volumes of 0, -3, -6 and -9 and pans of -50, -20, 10 and 40.
        track.setValueOf (SamplePlayer::volumeIndex, -3.0f * (float) t);
        track.setValueOf (SamplePlayer::panIndex, -50.0f + 30.0f * (float) t);
        if (t == 3)
            track.setValueOf (SamplePlayer::speedIndex, 7.0f);
        track.launchAt (0, 1.0f);
    }

    driver.drain();

    std::vector<float> values;
    const auto input = [] (int c, juce::int64 i) { return 0.1f * std::sin ((float) i * 0.05f + (float) c); };

    // Each block adds its left samples, its right samples and then four track levels. With N
    // samples a block that is 2N + 4 values, which is how to find the block behind a reported
    // index. Another order would no longer fit the kept render.
    for (int b = 0; b < 300; ++b)
    {
        driver.runBlock (input);

        for (int ch = 0; ch < 2; ++ch)
            values.insert (values.end(), driver.out.getReadPointer (ch), driver.out.getReadPointer (ch) + driver.out.getNumSamples());

        for (int t = 0; t < 4; ++t)
            values.push_back (driver.track (t).node.getAverageLevel());
    }

    compareWithKept ("Looper", values);
}

// Names must be unique, as each stands for one test and one kept file, and may hold only letters,
// digits and underscores. The rate and block size in the fields are what counts; the number in a
// name is only text and must be kept in step by hand.
INSTANTIATE_TEST_SUITE_P (Effects, ReferenceRender,
                          testing::Values (RenderCase { "Delay_512", &delayAtWork, 44100.0, 512, 4.0 },
                                           RenderCase { "DelayDefaults_256", [] { return std::unique_ptr<InternalPlugin> (new DelayProcessor()); }, 44100.0, 256, 4.0 },
                                           RenderCase { "Vocoder_512", &vocoderAtWork, 44100.0, 512, 3.0 },
                                           RenderCase { "Vocoder_64", &vocoderAtWork, 48000.0, 64, 2.5 },
                                           RenderCase { "Limiter_512", [] { return std::unique_ptr<InternalPlugin> (new LimiterProcessor()); }, 44100.0, 512, 3.0 },
                                           RenderCase { "Limiter_33", [] { return std::unique_ptr<InternalPlugin> (new LimiterProcessor()); }, 48000.0, 33, 2.5 },
                                           RenderCase { "Delay_100", &delayAtWork, 48000.0, 100, 3.0 },
                                           RenderCase { "Overdrive_512", &overdriveAtWork, 44100.0, 512, 3.0 },
                                           RenderCase { "Overdrive_17", &overdriveAtWork, 96000.0, 17, 2.5 },
                                           RenderCase { "MultiBandEQ_512", &multiBandEqAtWork, 44100.0, 512, 3.0 },
                                           RenderCase { "MultiBandEQ_33", &multiBandEqAtWork, 48000.0, 33, 2.5 }),
                          [] (const testing::TestParamInfo<RenderCase>& info) { return std::string (info.param.name); });
