/*
 * Folds the play head's quarter-note position into a fraction of its bar, with fallbacks for
 * values the host leaves out.
 */
#include "BarPhase.h"

#include <cmath>

double getBarPhase (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept
{
    if (! position.hasValue())
        return 0.0;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && *bpm == 0.0)
        return 0.0;

    const auto timeSignature = position->getTimeSignature();
    const auto numerator = timeSignature.hasValue() ? timeSignature->numerator : 4;
    const auto beatsPerBar = (double) juce::jlimit (2, 20, numerator);
    const auto ppq = position->getPpqPosition().orFallback (0.0);

    // In 4/4, ppq 9 leaves 1, so 0.25; ppq -1 gives -0.25, as fmod keeps the sign.
    const auto phase = std::fmod (ppq, beatsPerBar) / beatsPerBar;

    // Not a number also ends up here, so the result always lies in 0..1.
    if (! (phase >= 0.0))
        return 0.0;

    const auto limited = juce::jmin (phase, 1.0);
    return limited == 1.0 ? 0.0 : limited;
}
