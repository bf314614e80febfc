/*
 * Keeps the transport position in a SeqLock and the tempo in a separate atomic, joining the two
 * when a position is read. Each block moves the position either by advance, which steps it at the
 * current tempo, or by copyPositionFrom, which takes the host's. Both also record where the block
 * starts and where the next one is due, in quarter notes.
 */
#include "framework/CustomPlayHead.h"

#include <cmath>

CustomPlayHead::CustomPlayHead()
{
    state.update ([] (State& s) {
        auto& position = s.position;
        position.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        position.setFrameRate (juce::AudioPlayHead::FrameRate().withBaseRate (30));
        position.setPpqPositionOfLastBarStart (0.0);
        position.setPpqPosition (0.0);
        position.setIsPlaying (true);
        position.setIsRecording (false);
        position.setIsLooping (false);
    });
}

juce::Optional<juce::AudioPlayHead::PositionInfo> CustomPlayHead::getPosition() const
{
    // The stored position carries no tempo of its own, so the copy gets it here; NaN leaves the
    // field empty, whereas getBpm answers 120.
    auto position = state.load().position;
    if (const auto bpm = tempo.load (std::memory_order_relaxed); ! std::isnan (bpm))
        position.setBpm (bpm);
    else
        position.setBpm ({});
    return position;
}

double CustomPlayHead::getBpm() const noexcept
{
    const auto bpm = tempo.load (std::memory_order_relaxed);
    return std::isnan (bpm) ? 120.0 : bpm;
}

double CustomPlayHead::getPpqPosition() const noexcept { return state.load().position.getPpqPosition().orFallback (0.0); }

int CustomPlayHead::getTimeSigNumerator() const noexcept
{
    if (const auto sig = state.load().position.getTimeSignature())
        return sig->numerator;
    return 4;
}

int CustomPlayHead::getBeatInBar() const noexcept
{
    const auto position = state.load().position;
    // The cast drops the fraction: in 4/4, position 5.75 gives 5, 5 % 4 is 1, so the beat is 2.
    const auto p = (int) (float) position.getPpqPosition().orFallback (0.0);
    const auto sig = position.getTimeSignature();
    const auto n = sig.hasValue() ? sig->numerator : 4;
    // A numerator of 0 would make the remainder below a division by zero.
    if (n == 0)
        return 1;
    return (p % n) + 1;
}

float CustomPlayHead::setBpm (float bpm) noexcept
{
    tempo.store ((double) bpm, std::memory_order_relaxed);
    return bpm;
}

void CustomPlayHead::advance (int numSamples, float sampleRate) noexcept
{
    // Read once before the update, so the whole step uses one tempo even if setBpm runs meanwhile.
    const auto bpm = getBpm();

    state.update ([numSamples, sampleRate, bpm] (State& s) {
        auto& position = s.position;
        position.setIsPlaying (true);

        // Sample time is an exact integer sum: a float sum would stop counting after a few minutes.
        const auto samples = position.getTimeInSamples().orFallback (0) + (juce::int64) numSamples;
        position.setTimeInSamples (samples);

        // The position before the step belongs to this block's first sample. At 120 bpm and 48000
        // Hz, 480 samples then add 480 * 120 / 60 / 48000 = 0.02 quarter notes.
        s.previousPpq = position.getPpqPosition().orFallback (0.0);
        // A rate of 0 would make the step infinite: the position then holds still.
        const auto increment = sampleRate > 0.0f
                                   ? (float) numSamples * ((float) bpm * 0.016666668f * (1.0f / sampleRate))
                                   : 0.0f;
        position.setPpqPosition (s.previousPpq + (double) increment);
        s.nextBlockPpq = *position.getPpqPosition();

        // Without a rate the seconds keep their last value, though the sample count has still
        // moved on.
        if (sampleRate > 0.0f)
            position.setTimeInSeconds ((double) samples / (double) sampleRate);
    });
}

void CustomPlayHead::copyPositionFrom (juce::AudioPlayHead* host, int offsetSamples, double sampleRate, int numSamples)
{
    if (host == nullptr)
        return;

    const auto hostPosition = host->getPosition();
    if (! hostPosition.hasValue())
        return;

    const auto& h = *hostPosition;
    // A host that gives no tempo leaves the last one in force.
    if (const auto hostBpm = h.getBpm())
        tempo.store (*hostBpm, std::memory_order_relaxed);
    const auto bpm = getBpm();

    state.update ([&h, offsetSamples, sampleRate, numSamples, bpm] (State& s) {
        auto& position = s.position;

        if (const auto sig = h.getTimeSignature())
            position.setTimeSignature (*sig);

        position.setIsPlaying (h.getIsPlaying());
        position.setIsLooping (h.getIsLooping());
        position.setIsRecording (h.getIsRecording());

        // With no ppq position from the host, the last block's start is used instead.
        position.setPpqPosition (h.getPpqPosition().orFallback (s.previousPpq));
        s.previousPpq = *position.getPpqPosition();

        position.setPpqPositionOfLastBarStart (h.getPpqPositionOfLastBarStart().orFallback (0.0));

        position.setFrameRate (h.getFrameRate());
        // Unlike the ppq position, times the host leaves out become empty here rather than keeping
        // old values.
        position.setTimeInSeconds (h.getTimeInSeconds());
        position.setTimeInSamples (h.getTimeInSamples());

        // Moves the copy on to where this part begins: 480 samples in at 48000 Hz is 0.01 s, or
        // 0.02 quarter notes at 120 bpm. The block start has to follow, while the bar start stays
        // as the host gave it.
        if (offsetSamples > 0 && sampleRate > 0.0)
        {
            const auto seconds = (double) offsetSamples / sampleRate;
            position.setPpqPosition (*position.getPpqPosition() + seconds * bpm / 60.0);
            s.previousPpq = *position.getPpqPosition();

            if (const auto t = position.getTimeInSamples())
                position.setTimeInSamples (*t + offsetSamples);

            if (const auto t = position.getTimeInSeconds())
                position.setTimeInSeconds (*t + seconds);
        }

        // Counts from the moved position, so the offset is included. A negative length counts as
        // 0, and without a rate the next block is expected at this same position.
        s.nextBlockPpq = *position.getPpqPosition()
                         + (sampleRate > 0.0 ? (double) juce::jmax (0, numSamples) / sampleRate * bpm / 60.0 : 0.0);
    });
}
