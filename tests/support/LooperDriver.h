#pragma once

#include "framework/EngineContext.h"
#include "looper/PostedCallDispatcher.h"
#include "looper/RivettaProcessor.h"
#include "looper/SamplePlayer.h"
#include "support/FakePlayHead.h"
#include "support/TempDataRoot.h"

#include <atomic>
#include <functional>
#include <memory>

namespace rivetta::test
{
// Runs the main processor offline, block by block, as a host or the standalone player would: the
// shared play head advances ("Master Sync" 0) or a scripted host head is copied ("Master Sync" 1).
// Posted calls and parameter notifications are delivered between blocks by drain().
class LooperDriver
{
public:
    static constexpr double rate = 44100.0;
    static constexpr int block = 512;
    static constexpr int bar = 88200; // 120 BPM, 4/4

    // Another sample rate than the driver's own leaves bar and rate above wrong: ask the shared data.
    explicit LooperDriver (bool followScriptedHost = false, int numChannels = 2, double sampleRate = rate)
        : shared (EngineContext::getShared()), channels (numChannels)
    {
        shared->deviceSetup.set (sampleRate, block);
        resetSharedHead();

        processor = std::make_unique<RivettaProcessor>();
        processor->createEffectsHost();
        processor->finishConstruction();
        processor->setPlayConfigDetails (numChannels, numChannels, sampleRate, block);
        processor->prepareToPlay (sampleRate, block);
        processor->setPlayHead (followScriptedHost ? static_cast<juce::AudioPlayHead*> (&host) : &shared->playHead);
        // the main instance reads its settings on its worker and adopts them on this thread: that ends
        // before the driver sets anything, or the settings would undo it
        pumpUntil ([this] { return processor->settingsLoadStatus.load() >= 0 && ! processor->isBusy(); });
        setMasterSync (followScriptedHost);
        drain();
    }

    ~LooperDriver()
    {
        drain();
        processor.reset();
        pumpMessages (10);
        PostedCallDispatcher::getInstance().drain();
    }

    // Puts the shared transport back at bar 0, 120 BPM, 4/4, stopped.
    void resetSharedHead (double bpm = 120.0, double ppq = 0.0, bool playing = false)
    {
        FakePlayHead start (bpm, ppq, playing);
        shared->playHead.copyPositionFrom (&start);
    }

    void setMasterSync (bool on)
    {
        processor->getParam (RivettaProcessor::masterSyncIndex)->setValueNotifyingHost (on ? 1.0f : 0.0f);
        drain();
    }

    // Delivers posted calls and parameter notifications: everything queued before a marker message has
    // run once the marker has, however loaded the machine is. Twice, for what the first round posts.
    void drain()
    {
        for (int round = 0; round < 2; ++round)
        {
            PostedCallDispatcher::getInstance().drain();

            auto reached = std::make_shared<std::atomic<bool>> (false);
            juce::MessageManager::callAsync ([reached] { *reached = true; });
            pumpUntil ([&reached] { return reached->load(); }, 10000);

            PostedCallDispatcher::getInstance().drain();
        }
    }

    // Sets a processor parameter as a host would and delivers its notifications.
    void hostSets (int index, float normalised)
    {
        processor->getParam (index)->setValueNotifyingHost (normalised);
        drain();
    }

    // One block; the input is filled per channel and sample (absolute sample count since the driver
    // began), the output is kept in out.
    void runBlock (const std::function<float (int channel, juce::int64 sample)>& input = {},
                   juce::MidiBuffer* midiIn = nullptr)
    {
        in.setSize (channels, block, false, false, true);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                in.setSample (c, i, input ? input (c, samplesRun + i) : 0.0f);

        juce::MidiBuffer midi;

        if (midiIn != nullptr)
            midi = *midiIn;

        // in keeps the input; out is processed in place
        out.makeCopyOf (in);
        processor->processBlock (out, midi);
        lastMidi = midi;
        samplesRun += block;
    }

    void runBlocks (int count, const std::function<float (int, juce::int64)>& input = {})
    {
        for (int i = 0; i < count; ++i)
            runBlock (input);
    }

    SamplePlayer& track (int index) { return *processor->getTrack (index); }

    // Writes a synthetic loop straight into a track's clip and makes it a looping, playing track.
    static void fillClip (SamplePlayer& t, int numSamples, const std::function<float (int, int)>& sample)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, sample (c, i));

        t.getClip().setContent (buffer);
    }

    std::shared_ptr<EngineContext> shared;
    FakePlayHead host { 120.0, 0.0 };
    std::unique_ptr<RivettaProcessor> processor;
    juce::AudioBuffer<float> in, out;
    juce::MidiBuffer lastMidi;
    juce::int64 samplesRun = 0;
    int channels = 2;
};
} // namespace rivetta::test
