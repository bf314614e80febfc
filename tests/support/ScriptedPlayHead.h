#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace rivetta::test
{
// A host transport whose tempo, position and playing flag a test sets; 4/4.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (playing);
        return info;
    }

    double bpm = 120.0, ppq = 0.0;
    bool playing = true;
};
} // namespace rivetta::test
