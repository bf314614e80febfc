#pragma once

#include "framework/EngineContext.h"
#include "looper/SamplePlayer.h"
#include "looper/SamplePlayerEffectsHost.h"
#include "support/ChangeCounter.h"
#include "support/FakePlayHead.h"
#include "support/TempDataRoot.h"

#include <memory>

namespace rivetta::test
{

// Counts change messages of one broadcaster.
// A finished track at the shared rate 44100 and block 512, on the shared play head at 120 BPM in 4/4
// (88200 samples per bar).
class TrackTest : public DataRootTest
{
protected:
    static constexpr int bar = 88200;

    void SetUp() override
    {
        shared = EngineContext::getShared();
        shared->deviceSetup.set (44100.0, 512);
        setTransport (120.0, 0.0);

        track = std::make_unique<SamplePlayer>();
        track->setPlayHead (&shared->playHead);
        track->prepareToPlay (44100.0, 512);
        pumpMessages (10);
    }

    void TearDown() override
    {
        track.reset();
        pumpMessages (10);
    }

    void setTransport (double bpm, double ppq, bool playing = true)
    {
        transport.set (bpm, ppq, playing);
        shared->playHead.copyPositionFrom (&transport);
    }

    // A recorded clip: samples in memory, no path.
    void fillClip (int numSamples, float value = 0.25f)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);

        track->getClip().setContent (buffer);
    }

    MidiParam& param (int index) { return *track->getParam (index); }

    // Sets a parameter the way a host does (its own notification plus the parameter's posted one) and
    // lets both arrive.
    void hostSets (int index, float normalised)
    {
        param (index).setValueNotifyingHost (normalised);
        pumpMessages (20);
    }

    std::shared_ptr<EngineContext> shared;
    FakePlayHead transport { 120.0, 0.0 };
    std::unique_ptr<SamplePlayer> track;
};
} // namespace rivetta::test
