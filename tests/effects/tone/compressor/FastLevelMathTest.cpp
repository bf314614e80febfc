#include "effects/tone/compressor/FastLevelMath.h"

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
