/*
 * Stresses one design from each family with awkward block sizes, silence, non-finite input and
 * parameter changes while running. Factories give each check a fresh filter, so one run cannot
 * affect another. The output in blocks of 512 is the reference, and other block sizes must match
 * it, decay to zero and recover through reset after bad input. The last test counts allocations
 * while parameters move and blocks are processed.
 */
#include "dsp/filters/Designs.h"
#include "dsp/filters/FilterFactory.h"

#include "FilterMeasurement.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

using namespace rivetta::test;
using namespace Dsp;

namespace
{
// A name for failure messages and a factory; each call to make gives a new filter with empty
// state.
struct Design
{
    const char* name;
    std::function<std::unique_ptr<Filter>()> make;
};

template <class D>
Design smoothed (const char* name, std::vector<std::pair<int, double>> values)
{
    // The values are captured by copy, because the parameter no longer exists when the factory is
    // called.
    return { name, [values] {
                std::unique_ptr<Filter> f = std::make_unique<SmoothedFilterDesign<D, 2, DirectFormI>> (1024);
                // Common settings come first so the list can override them, as the band pass does
                // with order 8. Designs lacking one of these ids ignore it.
                f->setParamById (idFrequency, 1000.0);
                f->setParamById (idOrder, 4.0);
                for (const auto& v : values)
                    f->setParamById (v.first, v.second);
                return f;
            } };
}

std::vector<Design> designs()
{
    return {
        smoothed<RBJ::Design::LowPass> ("RBJ low pass", {}),
        smoothed<Butterworth::Design::BandPass<8>> ("Butterworth band pass 8", { { idOrder, 8.0 }, { idBandwidthHz, 500.0 } }),
        smoothed<ChebyshevI::Design::LowPass<50>> ("Chebyshev I", {}),
        smoothed<ChebyshevII::Design::LowPass<50>> ("Chebyshev II", {}),
        smoothed<Elliptic::Design::LowPass<50>> ("Elliptic", {}),
        smoothed<Bessel::Design::LowPass<25>> ("Bessel", {}),
        smoothed<Legendre::Design::LowPass<25>> ("Legendre", {}),
        smoothed<Custom::Design::TwoPole> ("Custom two-pole", {}),
    };
}

// Runs both channels (the same signal) in blocks; answers channel 0.
std::vector<float> run (Filter& f, std::vector<float> signal, int blockSize)
{
    // The signal was taken by value and is filtered in place, so the caller's input stays intact
    // for the next run.
    auto right = signal;
    for (int start = 0; start < (int) signal.size(); start += blockSize)
    {
        float* channels[] = { signal.data() + start, right.data() + start };
        // The last block may be shorter; 88200 samples in blocks of 17, for instance, leave a
        // remainder.
        f.process (std::min (blockSize, (int) signal.size() - start), channels, 2);
    }
    return signal;
}

std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST (FilterRobustness, SilenceNaNAndBlockSizesAtEveryRate)
{
    for (const auto& d : designs())
    {
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            const int second = (int) rate;
            const auto sine = sineSignal (700.0, rate, second, 0.5);
            const auto input = concat (sine, std::vector<float> ((size_t) second, 0.0f)); // 1 s of sine, 1 s of silence

            std::vector<float> reference;
            {
                // The reference comes from its own instance, so each compared filter starts from
                // the same empty state.
                auto f = d.make();
                f->setParamById (idSampleRate, rate);
                reference = run (*f, input, 512);
            }

            // A single sample, a size that does not divide the 1024-sample transition, and one
            // longer than the whole transition.
            for (const int blockSize : { 1, 17, 4096 })
            {
                const auto where = std::string (d.name) + " at " + std::to_string ((int) rate) + " in blocks of " + std::to_string (blockSize);
                auto f = d.make();
                f->setParamById (idSampleRate, rate);
                const auto out = run (*f, input, blockSize);

                float largestDifference = 0.0f;
                int denormals = 0, notFinite = 0;
                for (size_t i = 0; i < out.size(); ++i)
                {
                    // std::max keeps its first argument when the second is NaN, so a NaN would not
                    // show in this difference; that is why non-finite samples are counted
                    // separately.
                    largestDifference = std::max (largestDifference, std::abs (out[i] - reference[i]));
                    const auto m = std::abs (out[i]);
                    // Counts magnitudes below the smallest normal float. Exact zero is left out,
                    // as it is what the tail should end in.
                    denormals += (m > 0.0f && m < FLT_MIN) ? 1 : 0;
                    notFinite += std::isfinite (out[i]) ? 0 : 1;
                }

                EXPECT_LE (largestDifference, 1.0e-5f) << where;
                EXPECT_EQ (denormals, 0) << where;
                EXPECT_EQ (notFinite, 0) << where;
                EXPECT_EQ (out.back(), 0.0f) << where << ": the tail decays to an exact 0";

                // A block with a NaN and an infinity poisons a bare design until it is reset.
                std::vector<float> bad ((size_t) blockSize, 0.1f);
                bad[0] = std::numeric_limits<float>::quiet_NaN();
                // The index is 8 for blocks of 17 and 2047 for 4096. For blocks of 1 it is 0, so
                // the infinity replaces the NaN and only one bad value goes in.
                bad[(size_t) (blockSize - 1) / 2] = std::numeric_limits<float>::infinity();
                // The output is discarded; the point is the state this leaves in the filter, which
                // reset then has to clear.
                run (*f, bad, blockSize);
                f->reset();

                // The rate is not set again, so this also relies on reset keeping the parameters.
                const auto after = run (*f, sine, blockSize);
                int afterNotFinite = 0;
                for (const auto v : after)
                    afterNotFinite += std::isfinite (v) ? 0 : 1;
                EXPECT_EQ (afterNotFinite, 0) << where;

                // Compares the second half of the sine, after the start-up transient. The
                // reference began with the same sine, so equal offsets cover the same part of the
                // tone.
                const int tail = second / 2;
                EXPECT_NEAR (toDb (toneAmplitude (after.data() + tail, tail, 700.0, rate)),
                             toDb (toneAmplitude (reference.data() + tail, tail, 700.0, rate)), 0.05)
                    << where;
            }
        }
    }
}

TEST (FilterRobustness, ProcessAndParameterChangesNeverAllocate)
{
    auto designsToRun = designs();
    auto left = sineSignal (700.0, 44100.0, 512), right = left;
    float* channels[] = { left.data(), right.data() };

    for (const auto& d : designsToRun)
    {
        auto f = d.make();
        // Runs once before counting starts, so anything allocated on first use is not held against
        // the steady state.
        f->process (512, channels, 2);

        AllocationCounter::ScopedCount count;
        for (int i = 0; i < 20; ++i)
        {
            f->setParamById (idFrequency, 500.0 + 100.0 * i);
            // Moves the two-pole design, which has no cutoff; designs without this id ignore it
            // and respond to the frequency instead.
            f->setParamById (idPoleRho, 0.1 + 0.02 * i);
            // A block of 512 is shorter than the 1024-sample transition, so each change arrives
            // before the previous glide has finished.
            f->process (512, channels, 2);
        }
        // Still inside the counted scope, so reset and the block after it must not allocate
        // either.
        f->reset();
        f->process (512, channels, 2);
        EXPECT_EQ (count.count(), 0) << d.name;
    }
}
