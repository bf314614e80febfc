#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// The audio content of one clip track: a stereo buffer held at the track's rate, the file it came from
// or is written to, a "Clip Loader" thread that fills it, and a per-bin RMS cache for waveform views.
//
// The audio thread may read the buffer while isLoading() is false and the loader is not running; it
// never takes the clip's lock.
class AudioClip : public juce::ChangeBroadcaster, public juce::Thread
{
public:
    AudioClip();
    ~AudioClip() override;

    // Starts loading the file on the loader thread. False (and an empty clip) when no such file exists;
    // true without reloading when the file is the one already loaded.
    bool loadFile (const juce::File& file);

    // Empties the clip. From any thread but the loader, a running load is stopped first.
    void clear();

    // Writes the whole buffer synchronously (".wav" 32-bit float, ".aif"/".aiff" 24-bit AIFF, else
    // 24-bit FLAC) through a temporary file beside the target. On success the path becomes the written
    // file; on failure the path and any existing file stay as they were.
    bool writeToFile (const juce::String& targetPath);

    // Writes the buffer to the given path on the loader thread.
    void writeToFileAsync (const juce::String& targetPath);
    // The path an asynchronous write is heading for, empty when none is pending.
    juce::String getPendingWritePath() const;
    // Test hook: runs on the loader thread just before an asynchronous write.
    std::function<void()> beforeAsyncWrite;

    void buildLevelCache (float samplesPerBin);

    // Refreshes the cache bins over freshly recorded samples; a negative start counts from the end.
    // Skips the work rather than wait when the clip's lock is busy.
    void updateLevels (int startSample, int numSamples);

    // The averaged level a waveform view draws at one pixel; channel -1 or 0 is left, 1 is right.
    float getLevel (int samplePosition, int samplesPerPixel, int channel);

    void saveState (juce::ValueTree& tree) const;
    void loadState (const juce::ValueTree& tree);

    // The clip's path, empty when it names a folder.
    juce::String getFilePath() const;
    juce::String getPath() const;

    juce::AudioBuffer<float>& getBuffer() noexcept { return buffer; }
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }
    int getNumSamples() const noexcept { return buffer.getNumSamples(); }

    void setSampleRate (float newRate) noexcept { sampleRate = newRate; }
    float getSampleRate() const noexcept { return sampleRate; }

    bool isLoading() const noexcept { return loading.load(); }
    float getLevelResolution() const noexcept { return levelResolution; }
    int getNumLevelBins() const noexcept { return levelCache[0].size(); }

    const juce::CriticalSection& getLock() const noexcept { return lock; }

    void run() override;

private:
    void loadFromFile();
    void normalise();
    void setPath (const juce::String& newPath);
    void stopLoader();
    bool isLoaderThread() const noexcept { return juce::Thread::getCurrentThread() == this; }
    static float binRms (const juce::AudioBuffer<float>& source, int channel, int start, int length);

    juce::AudioBuffer<float> buffer { 2, 0 };
    juce::String path;
    juce::String pendingWritePath;
    float sampleRate = 0.0f;
    float levelResolution = 0.0f;
    juce::Array<float> levelCache[2];
    std::atomic<bool> loading { false };
    std::atomic<bool> writeRequested { false };
    juce::CriticalSection lock;
    juce::CriticalSection pathLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioClip)
};
