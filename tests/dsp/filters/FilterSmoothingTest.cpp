/*
 * Checks that smoothed designs glide to a new setting without a click, and that plain designs
 * jump. A sine runs through the filter in blocks, with the change made on a block boundary about
 * half a second in. Two measures judge the result: the tone's level before and after, and the
 * largest difference between neighbouring samples, compared with that of the settled tone. The
 * final test covers a change of order, where the new response must be in place soon after.
 */
#include "dsp/filters/Designs.h"
#include "dsp/filters/FilterFactory.h"

#include "FilterMeasurement.h"

#include <gtest/gtest.h>

#include <memory>

using namespace rivetta::test;
using namespace Dsp;

namespace
{
constexpr double rate = 44100.0;
// 86 * 256 = 22016. It has to stay a multiple of block, because the loops compare the start of a
// block with it and would otherwise skip the change.
constexpr int block = 256, changeAt = 86 * block; // about half a second

// Looks at neighbouring pairs within [from, to). A clean sine has a bounded step, so a click
// stands out as a larger one.
double largestStep (const std::vector<float>& s, int from, int to)
{
    double largest = 0.0;
    for (int i = from + 1; i < to; ++i)
        largest = std::max (largest, (double) std::abs (s[(size_t) i] - s[(size_t) (i - 1)]));
    return largest;
}

// A 1 kHz sine through the filter, whose cutoff moves from `from` to `to` Hz at the block starting at changeAt.
std::vector<float> glide (Filter& filter, double from, double to, int length)
{
    filter.setParamById (idFrequency, from);
    auto signal = sineSignal (1000.0, rate, length);

    for (int start = 0; start < length; start += block)
    {
        if (start == changeAt)
            filter.setParamById (idFrequency, to);

        // The null second pointer leaves that channel out, so a two-channel filter can run on a
        // single buffer.
        float* channels[] = { signal.data() + start, nullptr };
        filter.process (std::min (block, length - start), channels, 2);
    }

    return signal;
}

double levelDb (const std::vector<float>& s, int from, int length)
{
    return toDb (toneAmplitude (s.data() + from, length, 1000.0, rate));
}
} // namespace

TEST (FilterSmoothing, CutoffGlidesOver1024SamplesWithoutAStep)
{
    SmoothedFilterDesign<RBJ::Design::LowPass, 2, DirectFormI> filter (1024);
    filter.setParamById (idQ, 0.7071);
    // The 22050 samples after the change leave room for the settled window, which ends at changeAt
    // + 16384.
    const auto out = glide (filter, 500.0, 2000.0, changeAt + 22050);

    // At a 500 Hz cutoff the tone is one octave up, at -12.33 dB; at 2000 Hz it is one octave
    // below, at -0.26 dB.
    EXPECT_NEAR (levelDb (out, changeAt - 8192, 8192), -12.33, 0.05);
    // The window opens exactly where the 1024-sample glide ends, so the final level must already
    // be reached there.
    EXPECT_NEAR (levelDb (out, changeAt + 1024, 2048), -0.26, 0.05);
    EXPECT_NEAR (levelDb (out, changeAt + 8192, 8192), -0.26, 0.05);

    // Partway through, the level is still on its way up.
    EXPECT_LT (peakOf (out.data() + changeAt + 100, 100), 0.5f);

    // The settled tone is the yardstick: about 0.97 * 0.142 = 0.138 per sample. The glide may
    // exceed that by 5 percent at most.
    const auto steady = largestStep (out, changeAt + 8192, changeAt + 16384);
    EXPECT_LE (largestStep (out, changeAt, changeAt + 1100), 1.05 * steady);
}

TEST (FilterSmoothing, PlainDesignJumpsAtOnce)
{
    FilterDesign<RBJ::Design::LowPass, 2, DirectFormI> filter;
    filter.setParamById (idQ, 0.7071);
    const auto out = glide (filter, 500.0, 2000.0, changeAt + 22050);

    // Only 100 samples are allowed after the change, too few for a glide over 1024, so the new
    // cutoff must apply at once.
    EXPECT_NEAR (levelDb (out, changeAt + 100, 2048), -0.26, 0.05);
}

TEST (FilterSmoothing, EveryFamilyGlidesWithoutAStep)
{
    struct Case
    {
        DesignSpec spec;
        double from, to; // cutoffs that keep the 1 kHz tone in the pass band
    };

    const Case cases[] = {
        { ChebyshevI::Design::LowPass<50>::spec, 1500.0, 4000.0 },
        { ChebyshevII::Design::LowPass<50>::spec, 4000.0, 10000.0 },
        { Elliptic::Design::LowPass<50>::spec, 1500.0, 4000.0 },
        { Bessel::Design::LowPass<25>::spec, 1500.0, 4000.0 },
        { Legendre::Design::LowPass<25>::spec, 1500.0, 4000.0 },
        { Butterworth::Design::BandPass<50>::spec, 800.0, 1250.0 },
    };

    for (const auto& c : cases)
    {
        // The plain design shows what a step looks like in the same glide.
        double ratios[2] {};

        for (const int transition : { 1024, 0 })
        {
            // A transition of 0 asks the factory for the plain design; both variants get the same
            // settings and the same signal.
            auto filter = createFilter (c.spec, 2, StateForm::directFormI, transition);
            filter->setParamById (idOrder, 4.0);
            // Only the band pass uses this; the low passes have no bandwidth and ignore it.
            filter->setParamById (idBandwidthHz, 2000.0);
            const auto out = glide (*filter, c.from, c.to, changeAt + 22050);
            const auto steady = largestStep (out, changeAt + 8192, changeAt + 16384);
            // Index 0 holds the smoothed design and 1 the plain one, each relative to its own
            // settled tone, so differing pass-band gains do not matter.
            ratios[transition == 0 ? 1 : 0] = largestStep (out, changeAt, changeAt + 1100) / steady;

            if (transition > 0)
            {
                // The extra 512 samples let the filter's own ringing fade after the glide ends.
                EXPECT_NEAR (levelDb (out, changeAt + 1024 + 512, 2048), levelDb (out, changeAt + 8192, 8192), 0.05) << filter->getFamilyName();
            }
        }

        EXPECT_LE (ratios[0], 1.05) << getFamilyName (c.spec.family);
        // The plain design must clearly exceed the limit, which shows that the measure can detect
        // a step in this signal.
        EXPECT_GT (ratios[1], 1.2) << getFamilyName (c.spec.family);
    }

    // The custom pole glides too.
    SmoothedFilterDesign<Custom::Design::TwoPole, 2, DirectFormI> twoPole (1024);
    // This design has no cutoff for glide to move, so the loop below repeats its block pattern and
    // changes the pole radius instead.
    setParams (twoPole, { { idPoleRho, 0.2 }, { idPoleTheta, 0.5 } });
    auto signal = sineSignal (1000.0, rate, changeAt + 22050);
    for (int start = 0; start < (int) signal.size(); start += block)
    {
        if (start == changeAt)
            twoPole.setParamById (idPoleRho, 0.6);
        float* channels[] = { signal.data() + start };
        twoPole.process (std::min (block, (int) signal.size() - start), channels, 1);
    }
    EXPECT_LE (largestStep (signal, changeAt, changeAt + 1100), 1.05 * largestStep (signal, changeAt + 8192, changeAt + 16384));
}

TEST (FilterSmoothing, SampleRateAndOrderChangesJump)
{
    // Built with a transition of 1024, so a fast change of order cannot be put down to a design
    // without smoothing.
    SmoothedFilterDesign<Butterworth::Design::LowPass<8>, 1, DirectFormI> filter (1024);
    filter.setParamById (idFrequency, 1000.0);
    filter.setParamById (idOrder, 2.0);
    auto signal = sineSignal (2000.0, rate, 8192);
    float* channels[] = { signal.data() };
    filter.process (4096, channels, 1);

    filter.setParamById (idOrder, 8.0);
    // Continues in the same buffer, so the tone keeps its phase across the change and the filter
    // keeps its state.
    channels[0] = signal.data() + 4096;
    filter.process (4096, channels, 1);

    // Order 8 at twice the cutoff, right after the change.
    EXPECT_NEAR (toDb (toneAmplitude (signal.data() + 4096 + 1024, 3072, 2000.0, rate)), -48.52, 0.1);
}
