#pragma once

#include "framework/StrictValueTreeReader.h"
#include "support/SamplePlayerTestSupport.h"

namespace rivetta::test
{
// A track whose state a test saves and loads, with the clip writer under the test's control.
class TrackStateFixture : public TrackTest
{
protected:
    juce::ValueTree saveTrack()
    {
        juce::MemoryBlock chunk;
        track->getStateInformation (chunk);
        return StrictValueTreeReader::read (chunk).tree.getChildWithName ("samplePlayer");
    }

    // Saves while the clip's writer is held, then lets it write and waits for the file.
    juce::File saveRecording()
    {
        juce::WaitableEvent release;
        std::atomic<bool> writerHeld { false };
        track->getClip().beforeAsyncWrite = [&] {
            writerHeld = true;
            release.wait (-1);
        };

        const auto saved = saveTrack(); // returns while the writer waits
        EXPECT_TRUE (pumpUntil ([&] { return writerHeld.load(); }));
        const juce::File target (saved["path"].toString());
        EXPECT_EQ (saved["fileToLoad"].toString(), target.getFullPathName());
        EXPECT_EQ (target.getSize(), 0) << "until the write, the file only holds its name";

        release.signal();
        EXPECT_TRUE (pumpUntil ([&] { return track->getClip().getPath() == target.getFullPathName() && ! track->getClip().isThreadRunning(); }));
        track->getClip().beforeAsyncWrite = nullptr;
        return target;
    }

    static juce::File writeWav (const juce::File& file, double rate, int frames, const juce::StringPairArray& tags = {})
    {
        file.getParentDirectory().createDirectory();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, tags, 0));
        juce::AudioBuffer<float> b (2, frames);
        b.clear();
        writer->writeFromAudioSampleBuffer (b, 0, frames);
        return file;
    }
};
} // namespace rivetta::test
