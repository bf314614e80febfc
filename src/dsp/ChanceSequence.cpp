/*
 * Draws whether a step fires, and moves the chances to and from a ValueTree. Saving reads through
 * getChance and restoring writes through setChance, so restored values are limited like set ones
 * and shouldTrigger compares only finite numbers in 0..1.
 */
#include "ChanceSequence.h"

#include <cmath>

namespace
{
juce::Identifier propertyFor (int step)
{
    return "prob" + juce::String (step);
}
} // namespace

ChanceSequence::ChanceSequence() : random (juce::Time::currentTimeMillis() % 1000)
{
    for (auto& c : chances)
        c.store (0.0f);
}

bool ChanceSequence::shouldTrigger (int step) noexcept
{
    const auto chance = getChance (step);
    // juce::Random::nextFloat already stays below 1 (at most 1 - 2^-23).
    const auto draw = random.nextFloat();

    // The comparison is strict so that chance 0 never fires, even on a draw of exactly 0, while
    // chance 1 is above every draw and always fires.
    if (chance > draw)
    {
        lastFiredStep.store (step);
        return true;
    }

    return false;
}

void ChanceSequence::setChance (int step, float chance) noexcept
{
    if (juce::isPositiveAndBelow (step, numSteps))
        chances[(size_t) step].store (std::isfinite (chance) ? juce::jlimit (0.0f, 1.0f, chance) : 0.0f);
}

float ChanceSequence::getChance (int step) const noexcept
{
    return juce::isPositiveAndBelow (step, numSteps) ? chances[(size_t) step].load() : 0.0f;
}

void ChanceSequence::saveState (juce::ValueTree tree) const
{
    for (int i = 0; i < numSteps; ++i)
        tree.setProperty (propertyFor (i), (double) getChance (i), nullptr);
}

void ChanceSequence::restoreState (const juce::ValueTree& tree) noexcept
{
    for (int i = 0; i < numSteps; ++i)
        setChance (i, (float) (double) tree.getProperty (propertyFor (i), 0.0));
}
