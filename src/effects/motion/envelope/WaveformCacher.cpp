/*
 * Answers curve lookups from a table of whole-millisecond values, each worked out at its first
 * use. A new length or invalidate marks the entries as unknown; getValue then calls the subclass's
 * computeValue for the neighbours it needs while holding the lock, so length and entries stay
 * consistent during a lookup.
 */
#include "effects/motion/envelope/WaveformCacher.h"

#include <cmath>

WaveformCacher::WaveformCacher()
{
    entries.reserve ((size_t) reservedEntries);
}

void WaveformCacher::setLength (float newLength)
{
    const juce::ScopedLock sl (lock);

    // The cap of 15006 needs at most 15007 entries, which fit the reserved room. A length that is
    // not finite counts as 0.
    length = std::isfinite (newLength) ? juce::jlimit (0.0f, (float) reservedEntries - 2.0f, newLength) : 0.0f;
    std::fill (entries.begin(), entries.end(), -1.0f);

    const auto wanted = (size_t) std::ceil (length) + 1;
    if (entries.size() < wanted)
        entries.resize (wanted, -1.0f);
}

void WaveformCacher::invalidate()
{
    const juce::ScopedLock sl (lock);
    std::fill (entries.begin(), entries.end(), -1.0f);
}

int WaveformCacher::getNumEntries() const
{
    const juce::ScopedLock sl (lock);
    return (int) entries.size();
}

float WaveformCacher::getValue (float x)
{
    const juce::ScopedLock sl (lock);

    const auto n = (int) entries.size();

    // Written as a negation so that NaN, for which >= is false, also becomes 0.
    if (! (x >= 0.0f))
        x = 0.0f;

    const auto upper = std::ceil (x);

    if (upper + 1.0f >= (float) n)
        return 1.0f;

    const auto k = (int) upper;
    const auto i = (int) x;
    const auto f = x - (float) i;

    for (const auto index : { i, k })
        if (entries[(size_t) index] == -1.0f)
            entries[(size_t) index] = computeValue ((float) index);

    const auto ei = entries[(size_t) i];
    return ei + (entries[(size_t) k] - ei) * f;
}

//==============================================================================
float bezierCurve (float c, float b) noexcept
{
    return 2.0f * c * (1.0f - c) * b + c * c;
}

BezierCacher::BezierCacher (MidiParam& slopeParam, bool invertSlope) : slope (slopeParam), inverted (invertSlope)
{
}

float BezierCacher::computeValue (float x)
{
    // With a length of 0 the stage is over at once, so c is 1 and the curve gives 1.
    const auto c = length > 0.0f ? juce::jlimit (0.0f, 1.0f, juce::jlimit (0.0f, length, x) / length) : 1.0f;
    auto b = slope.getValueObject() != nullptr ? slope.getNormalisedValue() : 0.5f;

    if (inverted)
        b = 1.0f - b;

    return bezierCurve (c, b);
}
