// Renders of effects whose inner workings are rebuilt for speed, compared with a render kept from before
// the rebuild: with RIVETTA_REFERENCE_DIR set, a render missing there is written, one present must match
// within 1e-5. Without it the test is skipped.
#include "effects/motion/delay/DelayProcessor.h"
#include "effects/tone/multibandeq/MultiBandEQProcessor.h"
#include "effects/tone/overdrive/OverdriveProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "support/WorkingSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace rivetta::test;

namespace
{
struct RenderCase
{
    const char* name;
    std::function<std::unique_ptr<InternalPlugin>()> make;
    double rate;
    int block;
    double seconds;
};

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

std::unique_ptr<InternalPlugin> overdriveAtWork()
{
    auto overdrive = std::make_unique<OverdriveProcessor>();
    applyWorkingSettings (*overdrive);
    overdrive->getParam (OverdriveProcessor::preGainIndex)->setValueInUnits (6.0f);
    overdrive->getParam (OverdriveProcessor::lowIndex)->setValueInUnits (4.0f);
    overdrive->getParam (OverdriveProcessor::hiIndex)->setValueInUnits (-5.0f);
    return overdrive;
}

std::unique_ptr<InternalPlugin> multiBandEqAtWork()
{
    auto eq = std::make_unique<MultiBandEQProcessor>();
    const float gains[] = { -6.0f, 3.0f, -3.0f, 6.0f };
    for (int b = 0; b < MultiBandEQProcessor::numBands; ++b)
        eq->getParam (MultiBandEQProcessor::lowIndex + b)->setValueInUnits (gains[b]);
    return eq;
}

// Noise under a gliding sine, then a second of silence, so tails are in the render.
float renderInput (int channel, juce::int64 i, double rate, juce::Random& random)
{
    const auto t = (double) i / rate;
    const auto noise = 0.2f * (2.0f * random.nextFloat() - 1.0f);
    const auto sine = 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * (200.0 + 300.0 * t) * t + channel);
    return t < 2.0 ? noise + sine : 0.0f;
}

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
    juce::Random random (7);

    for (int start = 0; start < length; start += c.block)
    {
        const auto n = juce::jmin (c.block, length - start);
        juce::AudioBuffer<float> part (block.getArrayOfWritePointers(), 2, n);

        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                part.setSample (ch, i, renderInput (ch, start + i, c.rate, random));

        midi.clear();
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

TEST_P (ReferenceRender, MatchesTheKeptRender)
{
    const auto* dir = std::getenv ("RIVETTA_REFERENCE_DIR");

    if (dir == nullptr)
        GTEST_SKIP() << "RIVETTA_REFERENCE_DIR is not set";

    const auto& c = GetParam();
    const auto out = render (c);
    const auto file = juce::File (dir).getChildFile (juce::String (c.name) + ".f32");

    if (! file.existsAsFile())
    {
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        for (int ch = 0; ch < 2; ++ch)
            stream.write (out.getReadPointer (ch), sizeof (float) * (size_t) out.getNumSamples());
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    juce::MemoryBlock kept;
    ASSERT_TRUE (file.loadFileAsData (kept));
    ASSERT_EQ (kept.getSize(), sizeof (float) * 2 * (size_t) out.getNumSamples());

    const auto* reference = static_cast<const float*> (kept.getData());
    double worst = 0.0;
    int worstAt = -1;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const auto d = std::abs ((double) out.getSample (ch, i) - (double) reference[ch * out.getNumSamples() + i]);
            if (! (d <= worst))
            {
                worst = d;
                worstAt = i;
            }
        }

    EXPECT_LE (worst, 1.0e-5) << "at sample " << worstAt;
}

INSTANTIATE_TEST_SUITE_P (Effects, ReferenceRender,
                          testing::Values (RenderCase { "Delay_512", &delayAtWork, 44100.0, 512, 4.0 },
                                           RenderCase { "Delay_100", &delayAtWork, 48000.0, 100, 3.0 },
                                           RenderCase { "Overdrive_512", &overdriveAtWork, 44100.0, 512, 3.0 },
                                           RenderCase { "Overdrive_17", &overdriveAtWork, 96000.0, 17, 2.5 },
                                           RenderCase { "MultiBandEQ_512", &multiBandEqAtWork, 44100.0, 512, 3.0 },
                                           RenderCase { "MultiBandEQ_33", &multiBandEqAtWork, 48000.0, 33, 2.5 }),
                          [] (const testing::TestParamInfo<RenderCase>& info) { return std::string (info.param.name); });
