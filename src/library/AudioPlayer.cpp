/*
 * Loads a short sound from disk or the web, converts it to the device rate and mixes it into the
 * audio blocks. A local file is decoded on the caller's thread; a web address goes to the
 * Downloader thread, which collects the bytes and hands them to handleDownloaded. Both routes end
 * in install, which swaps the buffer in under the preview lock. Each new load takes a fresh
 * requestSerial, and work carrying an older serial is dropped. Nothing loads until prepareToPlay
 * has set a device rate.
 */
#include "library/AudioPlayer.h"
#include "online/ServiceSettings.h"
#include "platform/CooperativeStop.h"

namespace
{
std::unique_ptr<juce::InputStream> openFromNetwork (const juce::URL& url, int connectTimeoutMs,
                                                    const std::function<bool()>& shouldStop)
{
    if (shouldStop())
        return nullptr;

    auto stream = std::make_unique<juce::WebInputStream> (url, false);
    // A redirect could lead anywhere; only the address that was checked is fetched.
    stream->withConnectionTimeout (connectTimeoutMs).withNumRedirectsToFollow (0);

    if (! stream->connect (nullptr))
        return nullptr;

    // An error page must not reach the decoder. Since redirects are not followed, a 3xx answer
    // also ends here.
    const auto status = stream->getStatusCode();
    if (status < 200 || status >= 300)
        return nullptr;

    return stream;
}
} // namespace

//==============================================================================
class AudioPlayer::Downloader : public rivetta::CooperativeThread
{
public:
    explicit Downloader (AudioPlayer& ownerToUse) : rivetta::CooperativeThread ("Preview Download"), owner (ownerToUse) {}
    ~Downloader() override { stopCooperatively(); }

    // Holds one request at a time, so a newer one replaces an address not yet fetched. The flag is
    // raised under the lock that run() holds when clearing it, so run() cannot wipe out the mark
    // of a request that has just arrived.
    void request (const juce::URL& url, juce::uint32 serial)
    {
        {
            const juce::ScopedLock sl (lock);
            pendingUrl = url;
            pendingSerial = serial;
            hasPending = true;
            owner.downloading = true;
        }

        if (! isThreadRunning())
            startThread();

        notify();
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            juce::URL url;
            juce::uint32 serial = 0;
            {
                const juce::ScopedLock sl (lock);
                if (! hasPending)
                {
                    owner.downloading = false;
                }
                else
                {
                    url = pendingUrl;
                    serial = pendingSerial;
                    hasPending = false;
                }
            }

            // Zero stands for no work, as playUrl increments the serial before use and the first
            // is 1. A notify sent before the wait begins is kept by the thread's event, so a
            // request arriving in between is not missed.
            if (serial == 0)
            {
                wait (-1);
                continue;
            }

            fetch (url, serial);
        }

        owner.downloading = false;
    }

private:
    void fetch (const juce::URL& url, juce::uint32 serial)
    {
        // Loading another file or asking for another address changes the serial, which abandons
        // this download as well.
        const auto shouldStop = [this, serial] { return threadShouldExit() || owner.requestSerial.load() != serial; };
        // Taken before the stream is opened, so connecting uses up part of the read time-out. The
        // unsigned difference survives the counter's wrap: from 4294967290 to 10 gives 16 ms.
        const auto started = juce::Time::getMillisecondCounter();
        const auto readTimeout = (juce::uint32) juce::jmax (0, owner.readTimeoutMs.load());
        const auto limit = (size_t) juce::jmax (0, owner.webReadLimit.load());

        StreamOpener opener;
        {
            // The opener is copied so that the lock is not held during a slow connection, which
            // would block setStreamOpener.
            const juce::ScopedLock sl (owner.openerLock);
            opener = owner.streamOpener;
        }
        if (! opener)
            opener = openFromNetwork;

        auto stream = opener (url, owner.connectTimeoutMs.load(), shouldStop);
        if (stream == nullptr)
            return;

        juce::MemoryBlock bytes (limit, false);
        size_t total = 0;
        auto* data = static_cast<char*> (bytes.getData());

        while (total < limit)
        {
            if (shouldStop() || juce::Time::getMillisecondCounter() - started > readTimeout)
            {
                if (auto* web = dynamic_cast<juce::WebInputStream*> (stream.get()))
                    web->cancel();
                return; // a stopped or timed-out read plays nothing
            }

            // Small portions let the loop check for a stop or time-out between reads.
            const auto wanted = (int) juce::jmin ((size_t) 16384, limit - total);
            const auto got = stream->read (data + total, wanted);

            if (got < 0)
                return;

            if (got == 0)
            {
                if (stream->isExhausted())
                    break;
                // No bytes yet, but the stream is not at its end; the pause keeps the loop from
                // spinning.
                juce::Thread::sleep (2);
                continue;
            }

            total += (size_t) got;
        }

        // A stream that ended before its announced length was cut off.
        const auto announced = stream->getTotalLength();
        // With a limit of 100000, an announced 40000 that ends at 30000 is dropped, while an
        // announced 500000 read up to the limit is kept. A negative length means unknown and is
        // accepted.
        if (announced >= 0 && total < juce::jmin ((size_t) announced, limit))
            return;

        stream = nullptr;
        // The block was allocated at the full limit; the decoder must see only the bytes received.
        bytes.setSize (total);
        owner.handleDownloaded (std::move (bytes), serial);
    }

    AudioPlayer& owner;
    juce::CriticalSection lock;
    juce::URL pendingUrl;
    juce::uint32 pendingSerial = 0;
    bool hasPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Downloader)
};

//==============================================================================
juce::CriticalSection& AudioPlayer::getPreviewLock()
{
    static juce::CriticalSection lock;
    return lock;
}

AudioPlayer::AudioPlayer()
{
    formatManager.registerBasicFormats();
    // Constructs the static lock now rather than on the audio thread's first use.
    getPreviewLock();
}

AudioPlayer::~AudioPlayer()
{
    // The download thread uses every member; it goes first.
    downloader = nullptr;
}

void AudioPlayer::prepareToPlay (int, double sampleRate)
{
    // Only plain values change here, so a preparation never races a download or the audio thread.
    const auto rate = (int) sampleRate;
    deviceRate = rate;
    // At 44100 Hz this gives 132300 samples and a web limit of 1323000 bytes.
    maxSamples = (int) (sampleRate * previewSeconds);
    webReadLimit = 10 * maxSamples.load();
}

void AudioPlayer::setWebTimeouts (int connectMs, int readMs)
{
    connectTimeoutMs = connectMs;
    readTimeoutMs = readMs;
}

void AudioPlayer::setStreamOpener (StreamOpener opener)
{
    const juce::ScopedLock sl (openerLock);
    streamOpener = std::move (opener);
}

bool AudioPlayer::isAllowedPreviewAddress (const juce::URL& url) { return ServiceSettings::isAllowedServiceAddress (url); }

//==============================================================================
void AudioPlayer::playFile (const juce::String& path)
{
    requestedPath = path;

    if (! juce::File::isAbsolutePath (path))
        return;

    const juce::File file (path);
    if (! file.existsAsFile())
    {
        stop();
        return;
    }

    loadFile (file);

    // loadFile empties requestedPath when no reader can be made, which skips this part. After a
    // successful load the second call returns early, because currentFile already matches.
    if (requestedPath.isNotEmpty() && juce::File::isAbsolutePath (requestedPath))
    {
        const juce::File again (requestedPath);
        if (again.existsAsFile())
            loadFile (again);

        const juce::ScopedLock sl (getPreviewLock());
        // For a file that was already loaded, this rewind alone restarts it; playing is not set
        // here.
        position = 0;
    }
}

void AudioPlayer::stop()
{
    // A call that halts a running preview keeps the remembered file and address; they are cleared
    // only when nothing was playing.
    if (playing.exchange (false))
        return;

    currentFile = {};
    currentUrl = {};
    requestedPath = {};
}

void AudioPlayer::loadFile (const juce::File& file)
{
    if (deviceRate.load() == 0 || (currentFile.isNotEmpty() && juce::File (currentFile) == file))
        return;

    // Raised before the lock is taken, so a download still under way can no longer install its
    // result over this file.
    const auto serial = ++requestSerial;
    {
        const juce::ScopedLock sl (getPreviewLock());
        playing = false;
        position = 0;
    }

    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return;

    currentFile = file.getFullPathName();
    currentUrl = {};

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    if (reader == nullptr)
    {
        requestedPath = {};
        return;
    }

    // Decoded outside the lock, so the audio thread only ever misses the preview for a pointer swap.
    if (install (convert (*reader, deviceRate.load(), maxSamples.load()), serial))
        sendChangeMessage();
}

void AudioPlayer::playUrl (const juce::URL& url)
{
    // Comes before the address check, so a refused address also silences the current preview and
    // outdates a running download.
    const auto serial = ++requestSerial;
    {
        const juce::ScopedLock sl (getPreviewLock());
        playing = false;
    }
    // Forgetting the file lets a later playFile with the same path load it again instead of
    // returning early.
    currentFile = {};
    currentUrl = url.toString (true);

    if (! isAllowedPreviewAddress (url))
        return;

    if (downloader == nullptr)
        downloader = std::make_unique<Downloader> (*this);

    downloader->request (url, serial);
}

void AudioPlayer::handleDownloaded (juce::MemoryBlock&& bytes, juce::uint32 forRequest)
{
    const auto rate = deviceRate.load();
    if (rate == 0 || bytes.getSize() == 0)
        return;

    // The memory stream reads the bytes in place without copying, so they must outlive the reader.
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (
        std::make_unique<juce::MemoryInputStream> (bytes.getData(), bytes.getSize(), false)));
    if (reader == nullptr)
        return;

    auto converted = convert (*reader, rate, maxSamples.load());
    reader = nullptr;
    install (std::move (converted), forRequest);
}

bool AudioPlayer::install (juce::AudioBuffer<float>&& converted, juce::uint32 forRequest)
{
    {
        const juce::ScopedLock sl (getPreviewLock());
        // Checked under the lock. Requests raise the serial first and then clear playing under
        // this lock, so an outdated preview is either refused here or silenced right afterwards.
        if (requestSerial.load() != forRequest)
            return false;

        std::swap (previewBuffer, converted);
        position = 0;
        playing = true;
    }

    // The previous preview is freed here, outside the lock.
    return true;
}

juce::AudioBuffer<float> AudioPlayer::convert (juce::AudioFormatReader& reader, int rate, int limit)
{
    // Written as a negated comparison so that a NaN rate is refused too.
    if (rate <= 0 || ! (reader.sampleRate > 0.0))
        return juce::AudioBuffer<float> (2, 0);

    // The limit counts the file's own samples, before resampling: 144000 samples at 96000 Hz
    // become 72000 at 48000 Hz.
    const auto n = (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, limit), reader.lengthInSamples);
    const auto channels = juce::jlimit (1, 2, (int) reader.numChannels);

    juce::AudioBuffer<float> fromFile (channels, n);
    fromFile.clear();
    if (n > 0)
        reader.read (&fromFile, 0, n, 0, true, channels > 1);

    const auto ratio = reader.sampleRate / (double) rate;
    // This path may return a single channel, whereas resampling always gives two; the mixing code
    // copes with both.
    if (ratio == 1.0)
        return fromFile;

    const auto length = (int) ((double) n / ratio);
    juce::AudioBuffer<float> resampled (2, length);
    resampled.clear();

    for (int c = 0; c < 2; ++c)
    {
        // The interpolator carries history from sample to sample, so each channel needs its own.
        juce::LagrangeInterpolator interpolator;
        interpolator.reset();
        // Past the file's end the interpolator reads zeros, never beyond the buffer.
        interpolator.process (ratio, fromFile.getReadPointer (c % channels), resampled.getWritePointer (c), length, n, 0);
    }

    return resampled;
}

//==============================================================================
void AudioPlayer::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    if (! playing.load() || info.buffer == nullptr)
        return;

    const juce::ScopedTryLock stl (getPreviewLock());
    if (! stl.isLocked())
        return; // busy: this block goes without the preview

    const auto numSamples = info.numSamples;
    const auto length = previewBuffer.getNumSamples();
    const auto previewChannels = previewBuffer.getNumChannels();
    const auto p = position;

    if (length == 0 || previewChannels == 0)
    {
        playing = false;
        return;
    }

    if (numSamples <= 0)
        return;

    // Full level, except in the block that reaches the end, which fades towards the end.
    const auto k = juce::jmin (numSamples, length - p);
    // The integer divisions are intended to give whole steps. With length 1000, position 800 and
    // 100 samples, both gains are 1; at position 900 with 200 samples, g1 is 0 and the gain falls
    // by 0.005 per sample over the last 100.
    const auto g0 = (float) (1 - p / length);
    const auto g1 = (float) (1 - (p + numSamples) / length);
    const auto step = (g1 - g0) / (float) numSamples;

    for (int c = 0; c < info.buffer->getNumChannels(); ++c)
    {
        auto* out = info.buffer->getWritePointer (c, info.startSample);
        // The modulo repeats the preview's channels over the output's, so a mono preview is heard
        // on both sides.
        const auto* in = previewBuffer.getReadPointer (c % previewChannels, p);

        for (int j = 0; j < k; ++j)
            out[j] += in[j] * (g0 + step * (float) j);
    }

    if (p + numSamples < length)
    {
        position = p + numSamples;
    }
    else
    {
        // The buffer stays loaded, but playing is cleared, so the preview sounds once.
        position = 0;
        playing = false;
    }
}

//==============================================================================
bool AudioPlayer::stopPlaying() { return playing.exchange (false); }

// currentFile outlives the end of playback, as loadFile compares against it; the playing check
// hides it from callers.
juce::String AudioPlayer::getCurrentFile() const { return playing.load() ? currentFile : juce::String(); }

juce::String AudioPlayer::getCurrentSource() const
{
    if (! playing.load())
        return {};
    if (currentUrl.isNotEmpty())
        return currentUrl;
    return currentFile.isNotEmpty() && ! juce::File (currentFile).isDirectory() ? currentFile : juce::String();
}

int AudioPlayer::getPreviewLength() const
{
    // An audio block that arrives while this lock is held goes out without the preview.
    const juce::ScopedLock sl (getPreviewLock());
    return previewBuffer.getNumSamples();
}
