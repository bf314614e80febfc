/*
 * Checks getBarPhase(), which turns a host position into the elapsed fraction of the bar, from 0
 * up to but not including 1. The rows amount to the fractional part of ppq / numerator, with the
 * numerator held to 2 to 20. make() builds each host position from optional fields, so a row can
 * leave a value out.
 */
#include "dsp/BarPhase.h"

#include <gtest/gtest.h>

namespace
{
struct Position
{
    // An empty field means the host gave no value, which differs from 0: tempo 0 gives phase 0,
    // while a missing tempo still counts.
    juce::Optional<double> bpm;
    juce::Optional<int> numerator;
    juce::Optional<double> ppq;
};

juce::AudioPlayHead::PositionInfo make (const Position& p)
{
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (p.bpm);
    // The denominator is 4 in every row, so the 7/8 row tests the numerator alone: 3.5 / 7 = 0.5.
    if (p.numerator.hasValue())
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { *p.numerator, 4 });
    else
        info.setTimeSignature (juce::nullopt);
    info.setPpqPosition (p.ppq);
    return info;
}
} // namespace

TEST (BarPhase, EmptyPositionGivesZero)
{
    EXPECT_EQ (getBarPhase (juce::nullopt), 0.0);
}

TEST (BarPhase, Table)
{
    struct Case
    {
        const char* what;
        Position position;
        double expected;
    };

    // For example, 6 / 4 = 1.5 gives 0.5, and 25 / 20 = 1.25 gives 0.25. A negative ppq gives 0
    // instead of wrapping to 0.875.
    const Case cases[] = {
        { "tempo 0", { 0.0, 4, 6.0 }, 0.0 },
        { "4/4 at 6", { 120.0, 4, 6.0 }, 0.5 },
        { "3/4 at 6", { 120.0, 3, 6.0 }, 0.0 },
        { "7/8 at 3.5", { 120.0, 7, 3.5 }, 0.5 },
        { "count-in", { 120.0, 4, -0.5 }, 0.0 },
        { "numerator 1 as 2", { 120.0, 1, 1.5 }, 0.75 },
        { "numerator 0 as 2", { 120.0, 0, 1.5 }, 0.75 },
        { "numerator 32 as 20", { 120.0, 32, 25.0 }, 0.25 },
        { "no ppq", { 120.0, 4, juce::nullopt }, 0.0 },
        { "no time signature counts 4", { 120.0, juce::nullopt, 6.0 }, 0.5 },
        { "no tempo still counts", { juce::nullopt, 4, 7.0 }, 0.75 },
        { "just below the bar line", { 120.0, 4, 3.999 }, 0.99975 },
        { "bar line", { 120.0, 4, 8.0 }, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto phase = getBarPhase (make (c.position));
        EXPECT_NEAR (phase, c.expected, 1.0e-12) << c.what;
        // The range is checked separately because the tolerance above would let a tiny negative
        // phase through.
        EXPECT_GE (phase, 0.0) << c.what;
        EXPECT_LT (phase, 1.0) << c.what;
    }
}

TEST (BarPhase, NotANumberPpqGivesZero)
{
    // Tempo and meter are valid here, so only the ppq can cause the 0.
    EXPECT_EQ (getBarPhase (make ({ 120.0, 4, std::numeric_limits<double>::quiet_NaN() })), 0.0);
    EXPECT_EQ (getBarPhase (make ({ 120.0, 4, std::numeric_limits<double>::infinity() })), 0.0);
}
