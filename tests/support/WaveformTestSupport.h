#pragma once

#include "support/JuceTest.h"
#include "support/SamplePlayerTestSupport.h"
#include "support/WavFixtures.h"

namespace rivetta::test
{
// A prepared track that loads sine WAVs written into the test's data root.
class WaveformTest : public TrackTest
{
protected:
    juce::File sineFile (const juce::String& name, double seconds, float amplitude = 0.5f)
    {
        return writeSine (dataRoot.getAppData().getChildFile (name), seconds, amplitude);
    }

    // Loads the file into the track and waits until its audio is there.
    bool loadClip (const juce::File& file)
    {
        track->loadMediaFile (file.getFullPathName());
        const bool loaded = pumpUntil ([this] { return track->holdsAudio() && ! track->isBusy(); });
        pumpMessages (20);
        return loaded;
    }
};
} // namespace rivetta::test
