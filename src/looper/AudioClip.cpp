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
constexpr float normaliseTarget = 0.707f;
constexpr float maxNormaliseGain = 100.0f;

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

bool namesExistingFile (const juce::String& text)
{
    return fileFromText (text).existsAsFile();
}
} // namespace

AudioClip::AudioClip()
    : juce::Thread ("Clip Loader")
{
}

AudioClip::~AudioClip()
{
    loading = false;
    stopLoader();
}

void AudioClip::stopLoader()
{
    if (! isLoaderThread())
        rivetta::stopThreadCooperatively (*this);
}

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
    if (p.isNotEmpty() && fileFromText (p).isDirectory())
        return {};
    return p;
}

bool AudioClip::loadFile (const juce::File& file)
{
    // Already this clip's file: nothing is reloaded, and a load of it still running stays marked as such.
    if (file.getFullPathName() == getPath())
    {
        if (! isThreadRunning())
            loading = false;
        return true;
    }

    loading = true;

    if (! file.existsAsFile())
    {
        loading = false;
        clear();
        return false;
    }

    const auto preview = file.getSiblingFile (file.getFileNameWithoutExtension() + "_p.mp3");
    if (preview != file && preview.existsAsFile() && isInsideStoreFolders (file.getParentDirectory()))
        preview.deleteFile();

    // A load still running reads the old path; let it stop at its next block before starting anew.
    if (isThreadRunning())
    {
        stopLoader();
        loading = true;
    }

    setPath (file.getFullPathName());
    startThread (juce::Thread::Priority::normal);
    return true;
}

void AudioClip::writeToFileAsync (const juce::String& targetPath)
{
    if (isThreadRunning())
        stopLoader();

    {
        const juce::ScopedLock sl (pathLock);
        pendingWritePath = targetPath;
    }
    writeRequested = true;
    startThread (juce::Thread::Priority::normal);
}

juce::String AudioClip::getPendingWritePath() const
{
    const juce::ScopedLock sl (pathLock);
    return pendingWritePath;
}

void AudioClip::run()
{
    if (writeRequested.exchange (false))
    {
        juce::String target;
        {
            const juce::ScopedLock sl (pathLock);
            target = pendingWritePath;
        }
        if (beforeAsyncWrite)
            beforeAsyncWrite();
        writeToFile (target);
        {
            const juce::ScopedLock sl (pathLock);
            if (pendingWritePath == target)
                pendingWritePath.clear();
        }
    }
    else if (loading)
    {
        loadFromFile();
    }
    else
    {
        return;
    }

    sendChangeMessage();
}

void AudioClip::loadFromFile()
{
    const auto file = fileFromText (getPath());
    if (! file.existsAsFile())
    {
        // The file went away between the request and the load: nothing to show, nothing to write.
        loading = false;
        clear();
        return;
    }

    loading = true;
    const juce::ScopedLock sl (lock);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    const auto fail = [this] {
        loading = false;
        clear();
    };

    if (reader == nullptr || reader->lengthInSamples < 0
        || reader->lengthInSamples > std::numeric_limits<int>::max() || reader->sampleRate <= 0.0)
    {
        fail();
        return;
    }

    const auto length = (int) reader->lengthInSamples;
    const auto fileRate = reader->sampleRate;

    try
    {
        buffer.setSize (2, length);
        buffer.clear();

        for (int pos = 0; pos < length; pos += readBlockSize)
        {
            if (threadShouldExit())
            {
                loading = false;
                return;
            }

            const auto count = juce::jmin (readBlockSize, length - pos);
            reader->read (&buffer, pos, count, pos, true, true);

            if (reader->numChannels == 1)
                buffer.copyFrom (1, pos, buffer, 0, pos, count);
        }

        if (fileRate != (double) sampleRate)
        {
            const auto newLength = (int) std::ceil ((double) sampleRate * (double) length / fileRate);

            if (newLength <= 0 || length == 0)
            {
                buffer.setSize (2, 0);
            }
            else
            {
                juce::AudioBuffer<float> original (buffer);
                buffer.setSize (2, newLength, false, false, false);
                buffer.clear();

                BufferResampler resampler;
                resampler.setSampleRate ((int) sampleRate);
                resampler.resampleInto (original, buffer);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        fail();
        return;
    }

    loading = false;

    if ((double) buffer.getNumSamples() < (double) sampleRate * 60.0)
        normalise();

    buildLevelCache (levelResolution);
}

void AudioClip::normalise()
{
    const auto length = buffer.getNumSamples();
    if (length == 0)
        return;

    // The absolute peak: a clip whose loudest excursion is negative must not be blown up.
    const auto peak = buffer.getMagnitude (0, length);
    if (! (peak > 0.0f))
        return;

    const auto gain = normaliseTarget / peak;
    if (gain <= maxNormaliseGain)
        buffer.applyGain (gain);
}

void AudioClip::clear()
{
    if (! isLoaderThread())
    {
        // Stop the loader before taking the lock: it holds the lock for a whole load and checks its
        // exit flag between blocks, so waiting for it while holding the lock would never end.
        loading = false;
        stopLoader();
    }

    const juce::ScopedLock sl (lock);

    if (! loading)
    {
        buffer.setSize (2, 0);
        levelResolution = 0.0f;
        for (auto& bins : levelCache)
            bins.clear();
        setPath ({});
        sendChangeMessage();
    }
}

bool AudioClip::writeToFile (const juce::String& targetPath)
{
    if (targetPath.isEmpty() || ! juce::File::isAbsolutePath (targetPath) || sampleRate <= 0.0f)
        return false;

    const juce::File target (targetPath);
    if (! target.getParentDirectory().createDirectory())
        return false;

    const auto extension = target.getFileExtension().toLowerCase();
    std::unique_ptr<juce::AudioFormat> format;
    int bitsPerSample = 24;

    if (extension == ".wav")
    {
        format = std::make_unique<juce::WavAudioFormat>();
        bitsPerSample = 32;
    }
    else if (extension == ".aif" || extension == ".aiff")
    {
        format = std::make_unique<juce::AiffAudioFormat>();
    }
    else
    {
        format = std::make_unique<juce::FlacAudioFormat>();
    }

    // Written beside the target and moved over it at the end, so a failed write loses no old file.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile(), 16384);
    if (stream->failedToOpen())
        return false;

    const juce::ScopedLock sl (lock);

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), (double) sampleRate, 2, bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    const auto length = buffer.getNumSamples();
    for (int pos = 0; pos < length; pos += writeBlockSize)
    {
        if (isLoaderThread() && threadShouldExit())
            return false;

        if (! writer->writeFromAudioSampleBuffer (buffer, pos, juce::jmin (writeBlockSize, length - pos)))
            return false;
    }

    writer->flush();
    writer.reset();

    if (! temp.overwriteTargetFileWithTemporary())
        return false;

    setPath (target.getFullPathName());
    return true;
}

float AudioClip::binRms (const juce::AudioBuffer<float>& source, int channel, int start, int length)
{
    if (channel >= source.getNumChannels() || length <= 0 || start < 0 || start + length > source.getNumSamples())
        return 0.0f;
    return source.getRMSLevel (channel, start, length);
}

void AudioClip::buildLevelCache (float samplesPerBin)
{
    if (samplesPerBin <= 0.0f || loading || buffer.getNumSamples() == 0)
        return;

    {
        const juce::ScopedLock sl (lock);

        const auto length = buffer.getNumSamples();
        const auto binCount = (double) length / (double) samplesPerBin;
        int i = 0;

        for (; (double) i < binCount; ++i)
        {
            const auto start = (int) ((double) i * samplesPerBin);
            const auto end = juce::jmin (length, (int) ((double) (i + 1) * samplesPerBin));

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto level = binRms (buffer, ch, start, end - start);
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
    }

    sendChangeMessage();
}

void AudioClip::updateLevels (int startSample, int numSamples)
{
    // Called from the recording path: never wait for the loader or a cache build.
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked())
        return;

    if (levelResolution <= 0.0f)
        levelResolution = 512.0f;

    const auto length = buffer.getNumSamples();
    if (length == 0)
        return;

    if (startSample < 0)
        startSample += length;

    const auto firstBin = (int) ((float) startSample / levelResolution);
    const auto binCount = juce::jmax (1, (int) ((float) numSamples / levelResolution));

    for (int bin = juce::jmax (0, firstBin); bin < firstBin + binCount; ++bin)
    {
        const auto start = (int) ((double) bin * levelResolution);
        if (start < 0 || start >= length)
            continue;

        const auto end = juce::jmin (length, (int) ((double) (bin + 1) * levelResolution));

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& bins = levelCache[ch];
            while (bins.size() <= bin)
                bins.add (0.0f);
            bins.set (bin, binRms (buffer, ch, start, end - start));
        }
    }
}

float AudioClip::getLevel (int samplePosition, int samplesPerPixel, int channel)
{
    if (loading || samplesPerPixel <= 0)
        return 0.0f;

    // A view never waits for a load or the recorder: while the lock is busy it draws nothing.
    const juce::ScopedTryLock sl (lock);
    if (! sl.isLocked())
        return 0.0f;

    if (levelResolution <= 0.0f || levelResolution > (float) samplesPerPixel)
        buildLevelCache ((float) samplesPerPixel);

    if (levelResolution <= 0.0f)
        return 0.0f;

    if (samplePosition < 0 || samplePosition > buffer.getNumSamples())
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

void AudioClip::saveState (juce::ValueTree& tree) const
{
    auto child = tree.getOrCreateChildWithName ("AudioClip", nullptr);
    const auto current = getPath();
    const juce::String value = namesExistingFile (current) ? current : juce::String();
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
