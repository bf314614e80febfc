#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace rivetta::test
{
// The one host transport of the tests: it answers the position a test gives it, field by field (an
// empty position by default), or no position at all while `none` is set.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    FakePlayHead() = default;
    explicit FakePlayHead (PositionInfo position) : info (position) {}

    // A transport at the tempo and quarter-note position, in numerator/4.
    FakePlayHead (double bpm, double ppq, bool playing = true, int numerator = 4) { set (bpm, ppq, playing, numerator); }

    void set (double bpm, double ppq, bool playing = true, int numerator = 4)
    {
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setTimeSignature (TimeSignature { numerator, 4 });
        info.setIsPlaying (playing);
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (none)
            return {};
        return info;
    }

    PositionInfo info;
    bool none = false;
};
} // namespace rivetta::test
