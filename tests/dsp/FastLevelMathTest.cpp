#include "dsp/FastLevelMath.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (FastLevelMath, LogarithmAndPowerAgreeWithTheLibraryToFarBelowAThousandthOfADecibel)
{
    // every level a detector meets, from -200 dB to +40 dB, in steps that touch every mantissa region
    for (double db = -200.0; db <= 40.0; db += 0.0137)
    {
        const auto x = (float) std::pow (10.0, db / 20.0);
        ASSERT_NEAR (6.02059991 * FastLevelMath::log2 (x), 20.0 * std::log10 ((double) x), 1.0e-4) << db;
    }

    for (double y = -40.0; y <= 40.0; y += 0.0071)
        ASSERT_NEAR (FastLevelMath::exp2 ((float) y) / std::exp2 (y), 1.0, 2.0e-6) << y;

    EXPECT_EQ (FastLevelMath::exp2 (0.0f), 1.0f);
    EXPECT_EQ (FastLevelMath::log2 (1.0f), 0.0f);
    EXPECT_GT (FastLevelMath::exp2 (-1000.0f), 0.0f); // limited, never a denormal or zero
}

#if FAST_LEVEL_MATH_VECTORS
// A block of gains must not depend on where a value falls in it: four at once give what one at a time gives.
TEST (FastLevelMath, FourAtOnceGiveExactlyWhatOneAtATimeGives)
{
    auto check = [] (auto scalar, auto vector, float from, float to, float step) {
        for (float x = from; x < to; x += 4.0f * step)
        {
            alignas (16) float in[4] = { x, x + step, -x, x + 3.0f * step }, out[4];
            _mm_store_ps (out, vector (_mm_load_ps (in)));

            for (int k = 0; k < 4; ++k)
                if (out[k] != scalar (in[k]))
                    return testing::AssertionFailure() << in[k] << ": " << out[k] << " for " << scalar (in[k]);
        }
        return testing::AssertionSuccess();
    };

    EXPECT_TRUE (check ([] (float x) { return FastLevelMath::exp2 (x); }, [] (__m128 x) { return FastLevelMath::exp2 (x); }, -200.0f, 200.0f, 0.00731f));
    EXPECT_TRUE (check ([] (float x) { return FastLevelMath::log2 (std::abs (x) + 1.0e-30f); },
                        [] (__m128 x) { return FastLevelMath::log2 (_mm_add_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), x), _mm_set1_ps (1.0e-30f))); },
                        1.0e-7f, 40.0f, 0.000913f));
}
#endif
