#include "looper/AudioClip.h"

#include "dsp/BufferResampler.h"
#include "framework/DataFolders.h"
#include "platform/CooperativeStop.h"
#include "platform/OutsideText.h"
#include "platform/PathHelper.h"

#include <cmath>
#include <limits>

namespace
{
constexpr int readBlockSize = 8192;
constexpr int writeBlockSize = 2048;
constexpr int copyStretch = 16384; // samples copied per hold of the content lock
constexpr float normaliseTarget = 0.707f;
constexpr float maxNormaliseGain = 100.0f;
constexpr int writesFinishWithinMs = 30000;

// What the clip writes into its own takes' files, so that reloading one gives back the same levels.
const char* const ownTakeSoftware = "QM Rivetta";

// Store previews are only ever downloaded into these folders; a "_p.mp3" anywhere else is the user's.
bool isInsideStoreFolders (const juce::File& folder)
{
    if (userDataRoot() == juce::File())
        return false;

    for (const auto& storeFolder : { downloadsFolder(), libraryFolder() })
        if (folder == storeFolder || folder.isAChildOf (storeFolder))
            return true;

    return false;
}

juce::File fileFromText (const juce::String& text)
{
    // stored paths may come from any host chunk: control characters make no path of ours
    const auto normalised = PathHelper::normaliseSeparators (text);
    if (normalised.isEmpty() || ! juce::File::isAbsolutePath (normalised) || ! OutsideText::isCleanName (normalised))
        return {};
    return juce::File (normalised);
}

bool namesExistingFile (const juce::String& text) { return fileFromText (text).existsAsFile(); }
} // namespace

//==============================================================================
AudioClip::Take::Take (int capacity, double rate) : sampleRate (rate)
{
    samples.setSize (2, juce::jmax (0, capacity));
    samples.clear();
}

AudioClip::Take::Take (double rate, std::unique_ptr<ReservedMemory> left, std::unique_ptr<ReservedMemory> right, int maxCapacity)
    : sampleRate (rate)
{
    room[0] = std::move (left);
    room[1] = std::move (right);
    float* channels[] = { static_cast<float*> (room[0]->getData()), static_cast<float*> (room[1]->getData()) };
    samples.setDataToReferTo (channels, 2, maxCapacity);
}

AudioClip::Take::Ptr AudioClip::Take::withReservedRoom (int capacity, int maxCapacity, double rate)
{
    capacity = juce::jmax (0, capacity);
    maxCapacity = juce::jmax (capacity, maxCapacity, 1);
    const auto bytes = (size_t) maxCapacity * sizeof (float);
    auto left = std::make_unique<ReservedMemory> (bytes);
    auto right = std::make_unique<ReservedMemory> (bytes);

    if (! left->isValid() || ! right->isValid())
        return nullptr;

    Ptr take (new Take (rate, std::move (left), std::move (right), maxCapacity));
    return take->growRoom (capacity) ? take : nullptr;
}

bool AudioClip::Take::growRoom (int newCapacity)
{
    if (room[0] == nullptr || newCapacity > getMaxCapacity())
        return false;

    if (newCapacity <= usable.load())
        return true;

    const auto bytes = (size_t) newCapacity * sizeof (float);

    if (! room[0]->makeUsable (bytes) || ! room[1]->makeUsable (bytes))
        return false;

    // published after both channels' pages are there: the recorder writes up to it at once
    usable = newCapacity;
    return true;
}

//==============================================================================
AudioClip::AudioClip() : juce::Thread ("Clip Loader") {}

AudioClip::~AudioClip()
{
    // Loads go; a take being written reaches its file first, so a state saved just before the clip
    // goes still finds it.
    {
        const juce::ScopedLock sl (jobLock);
        for (int i = jobs.size(); --i >= 0;)
            if (jobs.getReference (i).kind != Job::write)
                jobs.remove (i);
    }

    ++loadGeneration;
    loading = false;

    if (! isLoaderThread())
    {
        waitForThreadToExit (writesFinishWithinMs);
        rivetta::stopThreadCooperatively (*this);
    }

    const juce::ScopedLock sl (lock);
    published = nullptr;
    current = nullptr;
    retired.clear();
}

//==============================================================================
juce::String AudioClip::getPath() const
{
    const juce::ScopedLock sl (pathLock);
    return path;
}

void AudioClip::setPath (const juce::String& newPath)
{
    const juce::ScopedLock sl (pathLock);
    path = newPath;
}

juce::String AudioClip::getFilePath() const
{
    const auto p = getPath();
    return namesExistingFile (p) ? p : juce::String();
}

//==============================================================================
void AudioClip::publishLocked (Take::Ptr take)
{
    auto old = current;
    current = take;
    published = take.get();
    numSamples = take != nullptr ? take->getLength() : 0;

    if (old != nullptr)
        retired.add (old);

    for (int i = retired.size(); --i >= 0;)
        if (retired.getObjectPointerUnchecked (i) != audioReading.load())
            retired.remove (i);

    if (take != nullptr)
        reserveLevelCacheLocked (take->getCapacity());
}

void AudioClip::releaseRetiredTakes()
{
    const juce::ScopedLock sl (lock);

    for (int i = retired.size(); --i >= 0;)
        if (retired.getObjectPointerUnchecked (i) != audioReading.load())
            retired.remove (i);

    // A grown take lets go of the one it came from once the audio thread has copied what it needed.
    if (current != nullptr && current->grownFrom != nullptr && ! current->awaitingGap.load())
        current->grownFrom = nullptr;
}

void AudioClip::publishTake (Take::Ptr take)
{
    {
        const juce::ScopedLock sl (lock);
        publishLocked (take);
    }
    sendChangeMessage();
}

AudioClip::Take::Ptr AudioClip::getTake() const
{
    const juce::ScopedLock sl (lock);
    return current;
}

AudioClip::Take* AudioClip::beginBlock() noexcept
{
    auto* take = published.load();

    for (;;)
    {
        audioReading.store (take);
        auto* again = published.load();

        if (again == take)
            break;

        take = again;
    }

    if (take != nullptr && take->awaitingGap.load())
    {
        // What the recording wrote into the smaller take while this one was being filled.
        auto* from = take->grownFrom.get();
        const auto end = juce::jmin (from->written.load(), take->getCapacity());
        const auto start = juce::jmin (take->copiedUpTo, end);

        for (int ch = 0; ch < 2; ++ch)
            if (end > start)
                take->samples.copyFrom (ch, start, from->samples, ch, start, end - start);

        take->written = juce::jmax (take->written.load(), end);
        take->length = juce::jmin (take->getCapacity(), juce::jmax (take->getLength(), from->getLength()));
        take->changes = from->changes.load();
        numSamples = take->getLength();
        take->awaitingGap = false;
    }

    return take;
}

void AudioClip::endBlock() noexcept { audioReading.store (nullptr); }

//==============================================================================
void AudioClip::copySamples (const Take& take, int start, int count, juce::AudioBuffer<float>& dest, int destStart) const
{
    for (int done = 0; done < count;)
    {
        const auto n = juce::jmin (copyStretch, count - done);
        {
            const juce::SpinLock::ScopedLockType sl (contentLock);
            // through the sample pointers: the take's "cleared" flag is the audio thread's to write
            for (int ch = 0; ch < 2; ++ch)
                dest.copyFrom (ch, destStart + done, take.samples.getReadPointer (ch, start + done), n);
        }
        done += n;
    }
}

void AudioClip::setContent (const juce::AudioBuffer<float>& content)
{
    const auto length = content.getNumSamples();
    Take::Ptr take (new Take (length, (double) sampleRate.load()));

    for (int ch = 0; ch < 2 && content.getNumChannels() > 0; ++ch)
        take->samples.copyFrom (ch, 0, content, juce::jmin (ch, content.getNumChannels() - 1), 0, length);

    take->length = length;
    take->written = length;
    take->changes = 1; // held by no file

    {
        const juce::ScopedLock sl (lock);
        publishLocked (take);
        clearLevelCacheLocked();
        reserveLevelCacheLocked (length);
        setPath ({});
    }
    sendChangeMessage();
}

juce::AudioBuffer<float> AudioClip::getContent() const
{
    const auto take = getTake();
    const auto length = take != nullptr ? take->getLength() : 0;
    juce::AudioBuffer<float> content (2, length);
    content.clear();

    if (take != nullptr)
        copySamples (*take, 0, juce::jmin (length, take->written.load()), content, 0);

    return content;
}

void AudioClip::startEmptyTake (int length, int capacity, bool forRecording)
{
    length = juce::jmax (0, length);
    const auto rate = (double) sampleRate.load();
    Take::Ptr take;

    // A recording grows in room reserved for an hour of it, which never moves; a plain buffer (grown by
    // copying) when the system will not reserve that.
    if (forRecording)
        take = Take::withReservedRoom (juce::jmax (length, capacity),
                                       (int) juce::jmin ((double) maxReservedRecording, (rate > 0.0 ? rate : 48000.0) * reservedRecordingSeconds),
                                       rate);

    if (take == nullptr)
        take = new Take (juce::jmax (length, capacity), rate);

    take->length = length;
    take->written = forRecording ? 0 : length;
    take->changes = 1;

    {
        const juce::ScopedLock sl (lock);
        publishLocked (take);
        clearLevelCacheLocked();
        reserveLevelCacheLocked (take->getCapacity());
        setPath ({});
    }
    sendChangeMessage();
}

bool AudioClip::ensureRecordingRoom()
{
    auto take = getTake();

    if (take == nullptr || take->awaitingGap.load())
        return false;

    const auto written = take->written.load();
    const auto capacity = take->getCapacity();

    if (take->hasReservedRoom() && capacity < take->getMaxCapacity())
    {
        // A good stretch of the reserved room is kept usable ahead of the write head, a second at a
        // time, so the recorder's room grows steadily and nothing is copied. A longer take keeps more
        // ahead (a quarter of it): the system can be slow to provide memory for a while.
        const auto rate = take->sampleRate > 0.0 ? take->sampleRate : 48000.0;
        const auto lead = juce::jmax ((juce::int64) (rate * recordingLeadSeconds), (juce::int64) written / 4);

        if ((juce::int64) capacity - written >= lead)
            return false;

        const auto target = (int) juce::jmin ((juce::int64) take->getMaxCapacity(), (juce::int64) written + 2 * lead);
        const auto step = juce::jmax (1, (int) rate);

        for (auto c = capacity; c < target;)
        {
            c = juce::jmin (target, c + step);

            if (! take->growRoom (c))
                break;
        }

        {
            const juce::ScopedLock sl (lock);
            if (current == take)
                reserveLevelCacheLocked (take->getCapacity());
        }

        return take->getCapacity() > capacity;
    }

    if (capacity - written >= capacity / 2)
        return false;

    // Twice the size: the copy below takes far less time than the half left to record into.
    const auto bigger = (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max() / 2, (juce::int64) capacity * 2);

    if (bigger <= capacity)
        return false;

    Take::Ptr grown;

    try
    {
        grown = new Take (bigger, take->sampleRate);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    // [0, written) is settled: the recorder only writes past it. The samples are read through their
    // pointers: the buffer's own copy would read its "cleared" flag, which the audio thread writes.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::copy (grown->samples.getWritePointer (ch), take->samples.getReadPointer (ch), written);

    grown->written = written;
    grown->length = take->getLength();
    grown->changes = take->changes.load();
    grown->grownFrom = take;
    grown->copiedUpTo = written;
    grown->awaitingGap = true;

    {
        const juce::ScopedLock sl (lock);

        // A clear or a load came first: this take is no longer the clip's.
        if (current != take)
            return false;

        publishLocked (grown);
        numSamples = juce::jmax (take->getLength(), grown->getLength());
    }

    return true;
}

//==============================================================================
void AudioClip::queueJob (Job job)
{
    bool start = false;
    {
        const juce::ScopedLock sl (jobLock);
        jobs.add (job);

        if (loaderIdle)
        {
            loaderIdle = false;
            start = true;
        }
    }

    if (! start)
        return;

    // An idle loader is on its way out of run(); a new run starts once it is gone.
    if (! isLoaderThread())
        waitForThreadToExit (-1);

    startThread (juce::Thread::Priority::normal);
}

bool AudioClip::isWorking() const
{
    const juce::ScopedLock sl (jobLock);
    return ! loaderIdle;
}

void AudioClip::run()
{
    for (;;)
    {
        Job job;
        {
            const juce::ScopedLock sl (jobLock);

            if (jobs.isEmpty() || threadShouldExit())
            {
                // asked to stop: the loads still queued are abandoned
                if (! jobs.isEmpty())
                    loading = false;

                jobs.clear();
                running = {};
                loaderIdle = true;
                return;
            }

            job = jobs.removeAndReturn (0);
            running = job;
        }

        // A caller holding the clip's lock holds the next job back.
        {
            const juce::ScopedLock sl (lock);
        }

        switch (job.kind)
        {
            case Job::load: loadFromFile (job); break;
            case Job::write: writeJob (job); break;
            case Job::resample: resampleJob (job); break;
        }

        {
            const juce::ScopedLock sl (jobLock);
            running = {};
        }

        sendChangeMessage();
    }
}

//==============================================================================
bool AudioClip::loadFile (const juce::File& file)
{
    // Already this clip's file: nothing is reloaded, and a load of it still queued stays marked as such.
    if (file.getFullPathName() == getPath())
    {
        bool loadQueued = false;
        {
            const juce::ScopedLock sl (jobLock);
            loadQueued = running.kind == Job::load && running.path.isNotEmpty();
            for (const auto& j : jobs)
                loadQueued = loadQueued || j.kind == Job::load;
        }

        if (! loadQueued)
            loading = false;

        return true;
    }

    if (! file.existsAsFile())
    {
        loading = false;
        clear();
        return false;
    }

    const auto preview = file.getSiblingFile (file.getFileNameWithoutExtension() + "_p.mp3");
    if (preview != file && preview.existsAsFile() && isInsideStoreFolders (file.getParentDirectory()))
        preview.deleteFile();

    int generation = 0;
    {
        // A load still running or queued is abandoned: it reads another path.
        const juce::ScopedLock sl (jobLock);
        for (int i = jobs.size(); --i >= 0;)
            if (jobs.getReference (i).kind != Job::write)
                jobs.remove (i);
    }
    {
        const juce::ScopedLock sl (lock);
        generation = ++loadGeneration;
        loading = true;
        setPath (file.getFullPathName());
    }

    Job job;
    job.kind = Job::load;
    job.path = file.getFullPathName();
    job.generation = generation;
    queueJob (job);
    return true;
}

void AudioClip::loadFromFile (const Job& job)
{
    const auto stillWanted = [this, &job] { return ! threadShouldExit() && isCurrentGeneration (job.generation); };

    const auto finish = [this, &job] (Take::Ptr take, bool publish) {
        const juce::ScopedLock sl (lock);

        if (! isCurrentGeneration (job.generation))
            return;

        if (publish)
        {
            publishLocked (take);
            ++completedLoads;
        }
        else
        {
            publishLocked (nullptr);
            clearLevelCacheLocked();
            setPath ({});
        }

        loading = false;
    };

    const auto file = fileFromText (job.path);
    if (! file.existsAsFile())
    {
        // The file went away between the request and the load: nothing to show, nothing to write.
        finish (nullptr, false);
        return;
    }

    // Told to stop while it waited for the clip: nothing is allocated or read.
    if (! stillWanted())
    {
        if (isCurrentGeneration (job.generation))
            loading = false;
        return;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->lengthInSamples < 0
        || reader->lengthInSamples > std::numeric_limits<int>::max() / 2 || reader->sampleRate <= 0.0)
    {
        finish (nullptr, false);
        return;
    }

    const auto length = (int) reader->lengthInSamples;
    const auto fileRate = reader->sampleRate;
    const auto rate = (double) sampleRate.load();
    const bool ownTake = reader->metadataValues[juce::WavAudioFormat::riffInfoSoftware] == ownTakeSoftware;
    Take::Ptr take;

    try
    {
        juce::AudioBuffer<float> read (2, length);
        read.clear();

        for (int pos = 0; pos < length; pos += readBlockSize)
        {
            if (! stillWanted())
            {
                // Stopped with what was read: nothing of it is shown, and no cache is built.
                if (isCurrentGeneration (job.generation))
                    loading = false;
                return;
            }

            const auto count = juce::jmin (readBlockSize, length - pos);
            reader->read (&read, pos, count, pos, true, true);

            if (reader->numChannels == 1)
                read.copyFrom (1, pos, read, 0, pos, count);
        }

        if (fileRate != rate)
        {
            const auto newLength = rate > 0.0 ? (int) std::ceil (rate * (double) length / fileRate) : 0;
            take = new Take (juce::jmax (0, newLength), rate);

            if (newLength > 0 && length > 0)
            {
                BufferResampler resampler;
                resampler.setSampleRate ((int) rate);
                resampler.resampleInto (read, take->samples);
            }

            take->length = juce::jmax (0, newLength);
        }
        else
        {
            take = new Take (0, rate);
            take->samples = std::move (read);
            take->length = length;
        }
    }
    catch (const std::bad_alloc&)
    {
        finish (nullptr, false);
        return;
    }

    take->written = take->getLength();

    if (! ownTake && (double) take->getLength() < rate * 60.0)
        normalise (take->samples);

    if (! stillWanted())
    {
        if (isCurrentGeneration (job.generation))
            loading = false;
        return;
    }

    finish (take, true);
    buildLevelCache (levelResolution);
}

void AudioClip::normalise (juce::AudioBuffer<float>& samples) const
{
    const auto length = samples.getNumSamples();
    if (length == 0)
        return;

    // The absolute peak: a clip whose loudest excursion is negative must not be blown up.
    const auto peak = samples.getMagnitude (0, length);
    if (! (peak > 0.0f))
        return;

    const auto gain = normaliseTarget / peak;
    if (gain <= maxNormaliseGain)
        samples.applyGain (gain);
}

void AudioClip::setSampleRate (float newRate)
{
    const auto old = sampleRate.exchange (newRate);

    // A take with a path (a file, or a recording still being written to one) is read again instead.
    const auto p = getPath();
    if (old == newRate || ! (newRate > 0.0f) || (p.isNotEmpty() && ! fileFromText (p).isDirectory()))
        return;

    // A take in memory (recorded, folded, stacked) follows the new rate off the audio thread.
    const auto take = getTake();
    if (take == nullptr || take->getLength() == 0 || take->sampleRate == (double) newRate || ! (take->sampleRate > 0.0)
        || take->written.load() < take->getLength())
        return;

    Job job;
    job.kind = Job::resample;
    job.take = take;
    job.generation = loadGeneration.load();
    loading = true;
    queueJob (job);
}

void AudioClip::resampleJob (const Job& job)
{
    const auto rate = (double) sampleRate.load();
    // The take as it is now: a resample for an earlier change of rate may have replaced the one queued.
    const auto source = getTake();
    const auto length = source != nullptr && source->sampleRate > 0.0 && source->sampleRate != rate
                                && source->written.load() >= source->getLength()
                            ? source->getLength()
                            : 0;
    Take::Ptr take;

    if (isCurrentGeneration (job.generation) && rate > 0.0 && length > 0)
    {
        try
        {
            juce::AudioBuffer<float> original (2, length);
            original.clear();
            copySamples (*source, 0, length, original, 0);

            const auto newLength = (int) std::ceil (rate * (double) length / source->sampleRate);
            take = new Take (newLength, rate);
            BufferResampler resampler;
            resampler.setSampleRate ((int) rate);
            resampler.resampleInto (original, take->samples);
            take->length = newLength;
            take->written = newLength;
            take->changes = 1;
        }
        catch (const std::bad_alloc&)
        {
            take = nullptr;
        }
    }

    {
        const juce::ScopedLock sl (lock);

        if (! isCurrentGeneration (job.generation))
            return;

        if (take != nullptr && current == source)
        {
            publishLocked (take);
            clearLevelCacheLocked();
            reserveLevelCacheLocked (take->getCapacity());
        }

        loading = false;
    }

    buildLevelCache (512.0f);
}

//==============================================================================
void AudioClip::clear()
{
    {
        const juce::ScopedLock sl (jobLock);
        for (int i = jobs.size(); --i >= 0;)
            if (jobs.getReference (i).kind != Job::write)
                jobs.remove (i);
    }

    {
        const juce::ScopedLock sl (lock);
        ++loadGeneration;
        loading = false;
        publishLocked (nullptr);
        clearLevelCacheLocked();
        setPath ({});
    }

    sendChangeMessage();
}

//==============================================================================
bool AudioClip::hasUnsavedChanges() const
{
    const auto take = getTake();

    if (take == nullptr || take->getLength() == 0)
        return false;

    return getPath().isEmpty() || take->changes.load() != take->savedChanges.load();
}

void AudioClip::writeToFileAsync (const juce::String& targetPath)
{
    Job job;
    job.kind = Job::write;
    job.path = targetPath;
    job.take = getTake();
    job.changesWhenQueued = job.take != nullptr ? job.take->changes.load() : 0;

    if (job.take == nullptr)
        return;

    queueJob (job);
}

juce::String AudioClip::getPendingWritePath() const
{
    const auto take = getTake();

    if (take == nullptr)
        return {};

    const auto changes = take->changes.load();
    const juce::ScopedLock sl (jobLock);

    for (int i = jobs.size(); --i >= 0;)
        if (const auto& j = jobs.getReference (i); j.kind == Job::write && j.take == take && j.changesWhenQueued == changes)
            return j.path;

    if (running.kind == Job::write && running.take == take && running.changesWhenQueued == changes)
        return running.path;

    return {};
}

void AudioClip::writeJob (const Job& job)
{
    if (beforeAsyncWrite)
        beforeAsyncWrite();

    const auto changes = job.take->changes.load();

    if (! writeTakeToFile (*job.take, job.path, true))
        return;

    const juce::ScopedLock sl (lock);

    // The clip moved on to another take meanwhile: the file holds the old one and names nothing here.
    if (current == job.take)
    {
        job.take->savedChanges = changes;
        setPath (juce::File (job.path).getFullPathName());
    }
}

bool AudioClip::writeToFile (const juce::String& targetPath)
{
    const auto take = getTake();

    if (take == nullptr)
        return false;

    const auto changes = take->changes.load();

    if (! writeTakeToFile (*take, targetPath, isLoaderThread()))
        return false;

    take->savedChanges = changes;
    setPath (juce::File (targetPath).getFullPathName());
    return true;
}

bool AudioClip::writeTakeToFile (const Take& take, const juce::String& targetPath, bool fromLoader)
{
    const auto rate = take.sampleRate > 0.0 ? take.sampleRate : (double) sampleRate.load();

    if (targetPath.isEmpty() || ! juce::File::isAbsolutePath (targetPath) || ! (rate > 0.0))
        return false;

    const juce::File target (targetPath);
    if (! target.getParentDirectory().createDirectory())
        return false;

    const auto extension = target.getFileExtension().toLowerCase();
    std::unique_ptr<juce::AudioFormat> format;
    int bitsPerSample = 24;
    juce::StringPairArray metadata;

    if (extension == ".wav")
    {
        format = std::make_unique<juce::WavAudioFormat>();
        bitsPerSample = 32;
        metadata.set (juce::WavAudioFormat::riffInfoSoftware, ownTakeSoftware);
    }
    else if (extension == ".aif" || extension == ".aiff")
    {
        format = std::make_unique<juce::AiffAudioFormat>();
    }
    else
    {
        format = std::make_unique<juce::FlacAudioFormat>();
    }

    // The take as it is now; the track plays (and may stack) on while the copy is written.
    const auto length = take.getLength();
    juce::AudioBuffer<float> copy;

    try
    {
        copy.setSize (2, length);
        copy.clear();
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    copySamples (take, 0, juce::jmin (length, take.written.load()), copy, 0);

    // Written beside the target and moved over it at the end, so a failed write loses no old file.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile(), 16384);
    if (stream->failedToOpen())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, 2, bitsPerSample, metadata, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    for (int pos = 0; pos < length; pos += writeBlockSize)
    {
        if (fromLoader && threadShouldExit())
            return false;

        if (! writer->writeFromAudioSampleBuffer (copy, pos, juce::jmin (writeBlockSize, length - pos)))
            return false;
    }

    writer->flush();
    writer.reset();

    return temp.overwriteTargetFileWithTemporary();
}

//==============================================================================
float AudioClip::binRms (const juce::AudioBuffer<float>& source, int channel, int start, int length)
{
    if (channel >= source.getNumChannels() || length <= 0 || start < 0 || start + length > source.getNumSamples())
        return 0.0f;

    // JUCE's getRMSLevel, without its read of the "cleared" flag the audio thread writes
    const auto* data = source.getReadPointer (channel, start);
    double sum = 0.0;

    for (int i = 0; i < length; ++i)
        sum += data[i] * data[i];

    return (float) std::sqrt (sum / length);
}

void AudioClip::clearLevelCacheLocked()
{
    levelResolution = 0.0f;
    levelCapacity = 0;

    for (auto& bins : levelCache)
        bins.clear();
}

void AudioClip::reserveLevelCacheLocked (int capacity)
{
    // The recorder's bins are 512 samples, or finer once a view asked for finer ones.
    const auto resolution = levelResolution > 0.0f ? juce::jmin (512.0f, levelResolution) : 512.0f;
    const auto bins = (int) std::ceil ((double) capacity / (double) resolution) + 2;

    if (bins <= levelCapacity)
        return;

    for (auto& cache : levelCache)
        cache.ensureStorageAllocated (bins);

    levelCapacity = bins;
}

void AudioClip::buildLevelCache (float samplesPerBin)
{
    const auto take = getTake();

    if (samplesPerBin <= 0.0f || loading || take == nullptr || take->getLength() == 0)
        return;

    {
        const juce::ScopedLock sl (lock);

        const auto length = take->getLength();
        const auto settled = juce::jmin (length, take->written.load());
        const auto binCount = (double) length / (double) samplesPerBin;
        int i = 0;

        for (; (double) i < binCount; ++i)
        {
            const auto start = (int) ((double) i * samplesPerBin);
            const auto end = juce::jmin (settled, (int) ((double) (i + 1) * samplesPerBin));

            for (int ch = 0; ch < 2; ++ch)
            {
                float level = 0.0f;
                {
                    const juce::SpinLock::ScopedLockType cl (contentLock);
                    level = binRms (take->samples, ch, start, end - start);
                }

                if (i < levelCache[ch].size())
                    levelCache[ch].set (i, level);
                else
                    levelCache[ch].add (level);
            }
        }

        // Bins past the clip's end would still show an older, longer clip.
        for (auto& bins : levelCache)
            if (bins.size() > i)
                bins.removeRange (i, bins.size() - i);

        levelResolution = samplesPerBin;
        levelCapacity = juce::jmax (levelCapacity, levelCache[0].size());
        reserveLevelCacheLocked (take->getCapacity());
    }

    sendChangeMessage();
}

void AudioClip::updateLevels (int startSample, int count)
{
    if (const auto take = getTake())
    {
        const juce::ScopedLock sl (lock);
        updateLevels (*take, startSample, count);
    }
}

void AudioClip::updateLevels (const Take& take, int startSample, int count)
{
    // Called from the recording path: never wait for a cache build.
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked())
        return;

    if (levelResolution <= 0.0f)
        levelResolution = 512.0f;

    const auto length = take.getLength();
    if (length == 0)
        return;

    if (startSample < 0)
        startSample += length;

    const auto firstBin = (int) ((float) startSample / levelResolution);
    const auto binCount = juce::jmax (1, (int) ((float) count / levelResolution));

    for (int bin = juce::jmax (0, firstBin); bin < firstBin + binCount; ++bin)
    {
        const auto start = (int) ((double) bin * levelResolution);
        if (start < 0 || start >= length)
            continue;

        const auto end = juce::jmin (length, (int) ((double) (bin + 1) * levelResolution));

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& bins = levelCache[ch];

            // only into room reserved for the take: a view's finer cache may not have it
            while (bins.size() <= bin && bins.size() < levelCapacity)
                bins.add (0.0f);

            if (bin < bins.size())
                bins.set (bin, binRms (take.samples, ch, start, end - start));
        }
    }
}

float AudioClip::getLevel (int samplePosition, int samplesPerPixel, int channel)
{
    if (loading || samplesPerPixel <= 0)
        return 0.0f;

    // A view never waits for a cache build or the recorder: while the lock is busy it draws nothing.
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked())
        return 0.0f;

    if (levelResolution <= 0.0f || levelResolution > (float) samplesPerPixel)
        buildLevelCache ((float) samplesPerPixel);

    if (levelResolution <= 0.0f)
        return 0.0f;

    if (samplePosition < 0 || samplePosition > getNumSamples())
        return 0.0f;

    if ((float) samplesPerPixel != levelResolution)
        samplePosition -= samplePosition % samplesPerPixel;

    const auto& left = levelCache[0];
    const auto& chosen = channel == 1 ? levelCache[1] : levelCache[0];
    const auto terms = (double) samplesPerPixel / (double) levelResolution + 3.0;
    const auto firstIndex = (double) samplePosition / (double) levelResolution;

    double sum = 0.0;
    for (int i = 0; (double) i < terms; ++i)
    {
        const auto index = (int) ((double) i + firstIndex);
        if (index < left.size() && index < chosen.size())
            sum += (double) chosen.getUnchecked (index) / terms;
    }
    return (float) sum;
}

//==============================================================================
void AudioClip::saveState (juce::ValueTree& tree) const
{
    auto child = tree.getOrCreateChildWithName ("AudioClip", nullptr);
    const auto currentPath = getPath();
    const juce::String value = namesExistingFile (currentPath) ? currentPath : juce::String();
    child.setProperty ("path", value, nullptr);
    tree.setProperty ("path", value, nullptr);
}

void AudioClip::loadState (const juce::ValueTree& tree)
{
    if (loading)
        return;

    juce::String candidate;
    if (tree.hasProperty ("fileToLoad"))
        candidate = tree["fileToLoad"].toString();

    if (tree.hasProperty ("path") && ! namesExistingFile (candidate))
        candidate = tree["path"].toString();

    auto file = fileFromText (candidate);

    if (! file.existsAsFile())
    {
        const auto child = tree.getChildWithName ("AudioClip");
        const auto childPath = child.isValid() ? child["path"].toString() : juce::String();
        if (childPath.isNotEmpty())
            file = fileFromText (childPath);
    }

    if (file.existsAsFile())
        loadFile (file);
    else
        clear();
}
