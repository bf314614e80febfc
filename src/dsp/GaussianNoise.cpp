/*
 * Turns pairs of uniform draws into pairs of normal values; the other two functions end in the
 * seeded fill.
 */
#include "GaussianNoise.h"

#include <cmath>
#include <limits>

void fillGaussianNoise (float* destination, int n) noexcept
{
    // Calls that see the same millisecond count modulo 1000 produce identical noise.
    fillGaussianNoise (destination, n, juce::Time::currentTimeMillis() % 1000);
}

void fillGaussianNoise (float* destination, int n, juce::int64 seed) noexcept
{
    if (destination == nullptr || n <= 0)
        return;

    juce::Random random (seed);
    constexpr auto twoPi = 6.2831855f;

    for (int i = 0; i < n; i += 2)
    {
        // Draws again while u1 is 0 or tiny, since the logarithm of 0 is infinite.
        float u1, u2;
        do
        {
            u1 = random.nextFloat();
            u2 = random.nextFloat();
        } while (u1 <= std::numeric_limits<float>::min());

        const auto rho = std::sqrt (-2.0f * std::log (u1));
        const auto angle = twoPi * u2;

        destination[i] = rho * std::cos (angle);
        // An odd n drops the last sine value.
        if (i + 1 < n)
            destination[i + 1] = rho * std::sin (angle);
    }
}

juce::Array<float> makeGaussianNoise (int n)
{
    juce::Array<float> values;

    if (n > 0)
    {
        values.resize (n);
        fillGaussianNoise (values.getRawDataPointer(), n);
    }

    return values;
}
