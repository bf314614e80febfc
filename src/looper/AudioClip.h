#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "platform/ReservedMemory.h"

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

// The audio content of one clip track: a stereo take held at the track's rate, the file it came from
// or is written to, a "Clip Loader" thread that loads, writes and resamples it, and a per-bin RMS cache
// for waveform views.
//
// Takes are swapped, never resized or freed under a reader: a load, a clear, a folded recording or a
// resampled take is built apart and published whole; the take it replaces is let go once the audio
// thread no longer reads it. The audio thread brackets each block with beginBlock/endBlock and never
// takes a lock that another thread holds for long; every other thread reads a take through a counted
// reference, and copies its samples in short stretches under the content lock.
class AudioClip : public juce::ChangeBroadcaster, public juce::Thread
{
public:
    // One stereo take. Its buffer may be longer than the take (room for a recording to grow); samples
    // past the length are silent.
    class Take : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Take>;

        Take (int capacity, double rate);
        // A take for a recording: room for maxCapacity samples reserved, capacity of it usable now. Its
        // samples never move while the room grows, so growing it copies nothing. Null when the system
        // will not reserve the room.
        static Ptr withReservedRoom (int capacity, int maxCapacity, double rate);

        int getLength() const noexcept { return length.load(); }
        // The samples that may be written: all of the buffer, or what of the reserved room is usable.
        int getCapacity() const noexcept { return room[0] != nullptr ? usable.load() : samples.getNumSamples(); }
        bool hasReservedRoom() const noexcept { return room[0] != nullptr; }
        int getMaxCapacity() const noexcept { return samples.getNumSamples(); }
        // A take with reserved room: makes it usable up to the given capacity (never beyond the reserved
        // room). Answers whether that much is usable. Never on the audio thread.
        bool growRoom (int newCapacity);

        juce::AudioBuffer<float> samples;
        std::atomic<int> length { 0 };
        // How far a recording has written: samples [0, written) are settled and never written again.
        std::atomic<int> written { 0 };
        // Counts the audio thread's writes over existing samples (stacks).
        std::atomic<int> changes { 0 };
        // The changes the clip's file holds; equal to changes while the file is current.
        std::atomic<int> savedChanges { 0 };
        const double sampleRate;

        // A take made bigger for a recording keeps the one it was copied from until the audio thread
        // has copied what it wrote there meanwhile.
        Ptr grownFrom;
        int copiedUpTo = 0;
        std::atomic<bool> awaitingGap { false };

    private:
        Take (double rate, std::unique_ptr<ReservedMemory> left, std::unique_ptr<ReservedMemory> right, int maxCapacity);

        std::unique_ptr<ReservedMemory> room[2];
        std::atomic<int> usable { 0 };
    };

    AudioClip();
    ~AudioClip() override;

    // Starts loading the file on the loader thread. False (and an empty clip) when no such file exists;
    // true without reloading when the file is the one already loaded.
    bool loadFile (const juce::File& file);

    // Empties the clip at once; a load in progress is abandoned, a file write in progress still ends.
    void clear();

    // Writes the take synchronously (".wav" 32-bit float, ".aif"/".aiff" 24-bit AIFF, else 24-bit FLAC)
    // through a temporary file beside the target. On success the path becomes the written file; on
    // failure the path and any existing file stay as they were.
    bool writeToFile (const juce::String& targetPath);

    // Queues a write of the current take to the given path on the loader thread; the take plays on.
    void writeToFileAsync (const juce::String& targetPath);
    // The path a queued or running write of the current take, as it is now, is heading for; empty when
    // none is (or the take has changed since it was queued).
    juce::String getPendingWritePath() const;
    // True while the take holds samples that no file holds: recorded and never written, or stacked onto
    // since its file was written or loaded.
    bool hasUnsavedChanges() const;
    // Test hook: runs on the loader thread just before an asynchronous write.
    std::function<void()> beforeAsyncWrite;

    // Publishes a copy of the samples as the clip's take (no file). Any thread but the audio thread.
    void setContent (const juce::AudioBuffer<float>& content);
    // A copy of the current take, sized to its length. Any thread but the audio thread.
    juce::AudioBuffer<float> getContent() const;
    // A silent take of the given length with room to grow to capacity; the path is emptied. A take for
    // a recording counts nothing as settled yet: its recorder settles it as it writes. Any thread but
    // the audio thread.
    void startEmptyTake (int length, int capacity, bool forRecording);
    // The current take, null when empty. Any thread but the audio thread.
    Take::Ptr getTake() const;
    // Publishes a take built elsewhere (the record helper's folded loop). Any thread but the audio thread.
    void publishTake (Take::Ptr take);

    // Record helper: gives a recording room ahead of its write head: makes more of a take's reserved
    // room usable when less than recordingLeadSeconds (or a quarter of the take) are left, or (past or without reserved room)
    // copies the take into one twice its size when less than half of it is left. Answers whether the
    // room grew. Never on the audio thread.
    static constexpr double recordingLeadSeconds = 20.0, reservedRecordingSeconds = 3600.0;
    static constexpr int maxReservedRecording = std::numeric_limits<int>::max() / 2;
    bool ensureRecordingRoom();
    // Lets go of takes the audio thread no longer reads.
    void releaseRetiredTakes();

    // Audio thread, once per block: the take to read and write until endBlock (null when there is
    // none). The take stays valid until endBlock, whatever other threads publish meanwhile.
    Take* beginBlock() noexcept;
    void endBlock() noexcept;
    // Audio thread: whether the block's take is still the clip's (nothing replaced it meanwhile).
    bool isCurrentTake (const Take* take) const noexcept { return take != nullptr && published.load() == take; }
    // Audio thread: guards writes over settled samples against readers copying them; only tried.
    juce::SpinLock& getContentLock() noexcept { return contentLock; }
    // Audio thread: a recording's take grew or was stacked onto.
    void noteLength (int newLength) noexcept { numSamples = newLength; }

    void buildLevelCache (float samplesPerBin);

    // Refreshes the cache bins over freshly recorded samples of the take; a negative start counts from
    // the end. Audio thread: skips the work rather than wait when the clip's lock is busy, and never
    // grows the cache past the room reserved for the take.
    void updateLevels (const Take& take, int startSample, int numSamples);
    // The same for the current take, from any thread but the audio thread.
    void updateLevels (int startSample, int numSamples);

    // The averaged level a waveform view draws at one pixel; channel -1 or 0 is left, 1 is right.
    float getLevel (int samplePosition, int samplesPerPixel, int channel);

    void saveState (juce::ValueTree& tree) const;
    void loadState (const juce::ValueTree& tree);

    // The clip's path when it names an existing file, else empty (a folder, a deleted file, a recording
    // not yet written). getPath answers the stored path whatever it names.
    juce::String getFilePath() const;
    juce::String getPath() const;

    int getNumSamples() const noexcept { return numSamples.load(); }

    // The rate takes are held at from now on. A take in memory held at another rate is resampled to it
    // on the loader thread (the clip counts as loading meanwhile); a file is reloaded by its track.
    void setSampleRate (float newRate);
    float getSampleRate() const noexcept { return sampleRate.load(); }

    bool isLoading() const noexcept { return loading.load(); }
    // Counts the loads that ended with a take from a file.
    int getNumCompletedLoads() const noexcept { return completedLoads.load(); }
    // True while the loader thread has a job: a load, a write or a resample.
    bool isWorking() const;
    float getLevelResolution() const noexcept { return levelResolution; }
    int getNumLevelBins() const noexcept { return levelCache[0].size(); }

    // Held by the loader at the start of each job, by cache builds and while takes are published.
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    void run() override;

private:
    struct Job
    {
        enum Kind
        {
            load,
            write,
            resample
        };

        Kind kind = load;
        juce::String path;
        Take::Ptr take;
        int generation = 0;
        int changesWhenQueued = 0;
    };

    void loadFromFile (const Job& job);
    void writeJob (const Job& job);
    void resampleJob (const Job& job);
    bool writeTakeToFile (const Take& take, const juce::String& targetPath, bool fromLoader);
    void queueJob (Job job);
    bool isCurrentGeneration (int generation) const noexcept { return generation == loadGeneration.load(); }
    // Under the lock: makes the take the clip's own (null for none); the path is set by the caller.
    void publishLocked (Take::Ptr take);
    void clearLevelCacheLocked();
    void reserveLevelCacheLocked (int capacity);
    void setPath (const juce::String& newPath);
    bool isLoaderThread() const noexcept { return juce::Thread::getCurrentThread() == this; }
    // Copies [start, start + count) of the take's two channels into dest at destStart, in stretches.
    void copySamples (const Take& take, int start, int count, juce::AudioBuffer<float>& dest, int destStart) const;
    static float binRms (const juce::AudioBuffer<float>& source, int channel, int start, int length);
    void normalise (juce::AudioBuffer<float>& samples) const;

    Take::Ptr current; // guarded by lock
    std::atomic<Take*> published { nullptr };
    std::atomic<Take*> audioReading { nullptr };
    juce::ReferenceCountedArray<Take> retired; // guarded by lock
    std::atomic<int> numSamples { 0 };

    juce::String path;
    std::atomic<float> sampleRate { 0.0f };
    float levelResolution = 0.0f;
    juce::Array<float> levelCache[2];
    int levelCapacity = 0;
    std::atomic<bool> loading { false };
    std::atomic<int> loadGeneration { 0 };
    std::atomic<int> completedLoads { 0 };
    juce::CriticalSection lock;
    mutable juce::CriticalSection pathLock;
    mutable juce::SpinLock contentLock;

    // The loader's queue; guarded by jobLock.
    juce::Array<Job> jobs;
    Job running;
    bool loaderIdle = true;
    juce::CriticalSection jobLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioClip)
};
