/*
 * Tests the preview player with local files and with a simulated web server. The helpers write WAV
 * data from a sample function, push blocks through the player as an audio device would, and
 * collect what it adds, so results can be compared with the same function again. File tests
 * prepare the player, request a file and run blocks until it stops. Web tests share a fake server
 * whose connection and byte supply are opened step by step, which lets a test look at the player
 * at a chosen stage of a download. Since the download runs beside the test, those tests poll for
 * the outcome.
 */
#include "library/AudioPlayer.h"
#include "online/ServiceSettings.h"
#include "support/TempDataRoot.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>

namespace
{
using rivetta::test::DataRootTest;

using SampleFn = std::function<float (int channel, int index)>;

float sine (double hz, double rate, int index) { return 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * index / rate); }

// Encodes a float WAV into the stream (which the writer then owns).
void encodeWav (juce::OutputStream* stream, double rate, int channels, int numSamples, const SampleFn& fn)
{
    juce::WavAudioFormat wav;
    // 32 bits makes JUCE store floats, so samples come back without rounding and tests can compare
    // them closely with the generating function.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, (unsigned int) channels, 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The buffer keeps at least one sample even for an empty file; the write below is skipped
    // then, which leaves a valid WAV with a header and no audio.
    juce::AudioBuffer<float> buffer (channels, juce::jmax (1, numSamples));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, fn (c, i));
    if (numSamples > 0)
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

juce::File writeWav (const juce::File& file, double rate, int channels, int numSamples, const SampleFn& fn)
{
    file.getParentDirectory().createDirectory();
    // An output stream on an existing file continues at its end, so an older file must go first.
    file.deleteFile();
    encodeWav (file.createOutputStream().release(), rate, channels, numSamples, fn);
    return file;
}

juce::MemoryBlock wavBytes (double rate, int channels, int numSamples, const SampleFn& fn)
{
    juce::MemoryBlock block;
    // The writer deletes this stream inside encodeWav, which completes the header and trims the
    // block to the bytes written; only after that is the block ready to return.
    encodeWav (new juce::MemoryOutputStream (block, false), rate, channels, numSamples, fn);
    return block;
}

// Runs one block of the given size through the player on this thread, which stands for the audio thread.
juce::AudioBuffer<float> runBlock (AudioPlayer& player, int numSamples = 512, float fill = 0.25f)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), fill, numSamples);
    player.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
    return buffer;
}

// Plays the preview block by block until it stops; answers the samples it added (channel 0, fill removed).
std::vector<float> playToEnd (AudioPlayer& player, int blockSize = 512, int maxBlocks = 2000)
{
    std::vector<float> out;
    // The block limit ends the loop if playback never stops; 2000 blocks of 512 are about 23
    // seconds at 44.1 kHz, far beyond a preview.
    for (int b = 0; b < maxBlocks && player.isPlaying(); ++b)
    {
        const auto block = runBlock (player, blockSize, 0.0f);
        for (int i = 0; i < blockSize; ++i)
            out.push_back (block.getSample (0, i));
    }
    return out;
}

int countZeroCrossings (const std::vector<float>& samples, size_t from, size_t to)
{
    int crossings = 0;
    // Each sample is compared with the one before it, hence the start at from + 1. Zero counts as
    // positive, and to must not exceed the number of samples.
    for (auto i = from + 1; i < to; ++i)
        if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f))
            ++crossings;
    return crossings;
}

class PreviewPlayer : public DataRootTest
{
protected:
    juce::File file (const juce::String& name) const { return dataRoot.getAppData().getChildFile (name); }

    AudioPlayer player;
};

//==============================================================================
TEST_F (PreviewPlayer, FilesPlayThreeSecondsAtTheDeviceRate)
{
    player.prepareToPlay (512, 44100.0);

    struct Case
    {
        const char* name;
        double fileRate;
        int channels;
        int expectedLength;
    };

    // 132300 is 3 x 44100. The 48 kHz length is that same number of file samples converted to the
    // device rate: 132300 x 44100 / 48000 = 121550.6, cut to 121550, or about 2.76 seconds.
    const Case cases[] = {
        { "stereo 44.1 kHz", 44100.0, 2, 132300 },
        { "stereo 48 kHz", 48000.0, 2, 121550 },
        { "mono 44.1 kHz", 44100.0, 1, 132300 },
        { "mono 48 kHz", 48000.0, 1, 121550 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rate = c.fileRate;
        // 1 kHz on the left, 2 kHz on the right: the resampled preview must keep both frequencies.
        const auto wav = writeWav (file (juce::String (c.name) + ".wav"), rate, c.channels, (int) (10 * rate),
                                   [rate] (int ch, int i) { return sine (1000.0 * (ch + 1), rate, i); });

        player.playFile (wav.getFullPathName());
        ASSERT_TRUE (player.isPlaying());
        EXPECT_EQ (player.getCurrentFile(), wav.getFullPathName());
        EXPECT_EQ (player.getPreviewLength(), c.expectedLength);

        juce::AudioBuffer<float> first (2, 512);
        first.clear();
        player.getNextAudioBlock (juce::AudioSourceChannelInfo (first));
        // A mono file fills both channels.
        if (c.channels == 1)
        {
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (first.getSample (0, i), first.getSample (1, i));
        }

        auto played = playToEnd (player);
        // The first block was taken separately to compare its channels, so it goes back to the
        // front to make the recording complete.
        played.insert (played.begin(), first.getReadPointer (0), first.getReadPointer (0) + 512);

        EXPECT_FALSE (player.isPlaying());
        EXPECT_TRUE (player.getCurrentFile().isEmpty());
        // Every block adds the preview; the one that reaches its end is the last.
        EXPECT_EQ ((int) played.size(), (c.expectedLength + 511) / 512 * 512);

        // 1 kHz at the device rate: 2000 zero crossings per second, away from the fading last block.
        const auto seconds = 2.5;
        const auto crossings = countZeroCrossings (played, 0, (size_t) (seconds * 44100.0));
        EXPECT_NEAR (crossings, 2000.0 * seconds, 3.0);

        // Only a file at the device rate is played without resampling, so only there can the
        // samples be compared one by one.
        if (rate == 44100.0)
        {
            for (int i = 0; i < 1000; ++i)
                ASSERT_FLOAT_EQ (played[(size_t) i], sine (1000.0, rate, i));
        }
    }
}

TEST_F (PreviewPlayer, ShortPreviewFadesAcrossItsBlockAndStops)
{
    player.prepareToPlay (512, 44100.0);
    const auto wav = writeWav (file ("short.wav"), 44100.0, 2, 100, [] (int, int) { return 0.5f; });

    player.playFile (wav.getFullPathName());
    ASSERT_TRUE (player.isPlaying());

    const auto block = runBlock (player, 512, 0.25f);
    for (int c = 0; c < 2; ++c)
    {
        // The fade falls by 5/512 per sample, where 5 is 512 / 100 in whole numbers. The first
        // sample adds the full 0.5, and sample 99 adds 0.5 x (1 - 495/512), about 0.017, so the
        // preview ends almost silent without a jump.
        for (int j = 0; j < 100; ++j)
            ASSERT_NEAR (block.getSample (c, j), 0.25f + 0.5f * (1.0f - 5.0f * (float) j / 512.0f), 1e-6f) << j;
        for (int j = 100; j < 512; ++j)
            ASSERT_EQ (block.getSample (c, j), 0.25f) << j;
    }
    EXPECT_FALSE (player.isPlaying());

    // Played out: the next block is untouched.
    const auto after = runBlock (player, 512, 0.25f);
    // The largest magnitude alone would not reveal a smaller sample, so the minimum is checked
    // too; together they pin the channel to 0.25.
    EXPECT_EQ (after.getMagnitude (0, 512), 0.25f);
    EXPECT_EQ (after.findMinMax (0, 0, 512).getStart(), 0.25f);
}

TEST_F (PreviewPlayer, EmptyPreviewStopsAtOnceWithoutTouchingTheBlock)
{
    player.prepareToPlay (512, 44100.0);
    const auto wav = writeWav (file ("empty.wav"), 44100.0, 2, 0, [] (int, int) { return 0.0f; });

    player.playFile (wav.getFullPathName());
    const auto block = runBlock (player, 512, 0.25f);
    EXPECT_FALSE (player.isPlaying());
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (block.findMinMax (c, 0, 512), juce::Range<float> (0.25f, 0.25f));
}

TEST_F (PreviewPlayer, SameFileRestartsWhilePlayingAndStaysSilentOnceEnded)
{
    player.prepareToPlay (512, 44100.0);
    // Each sample encodes its own position, and dividing by 65536 is exact in a float, so the
    // value tells where in the file playback stands.
    const auto wav = writeWav (file ("ramp.wav"), 44100.0, 2, 44100, [] (int, int i) { return (float) i / 65536.0f; });

    player.playFile (wav.getFullPathName());
    // Ten blocks move playback to sample 5120, whose value is about 0.078; a restart is then
    // clearly told apart by a block that begins at 0.
    for (int b = 0; b < 10; ++b)
        runBlock (player, 512, 0.0f);

    player.playFile (wav.getFullPathName());
    ASSERT_TRUE (player.isPlaying());
    const auto restarted = runBlock (player, 512, 0.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ (restarted.getSample (1, i), (float) i / 65536.0f);

    playToEnd (player);
    ASSERT_FALSE (player.isPlaying());

    // The same call that restarted a running preview starts nothing once that preview has played
    // to its end.
    player.playFile (wav.getFullPathName());
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (runBlock (player, 512, 0.0f).getMagnitude (0, 512), 0.0f);
}

TEST_F (PreviewPlayer, RequestsThatCannotPlayLeaveSilence)
{
    player.prepareToPlay (512, 44100.0);
    const auto wav = writeWav (file ("tone.wav"), 44100.0, 2, 44100, [] (int, int i) { return sine (440.0, 44100.0, i); });
    auto text = file ("notes.wav");
    text.replaceWithText ("not audio at all");

    player.playFile (wav.getFullPathName());
    ASSERT_TRUE (player.isPlaying());

    // A relative path changes nothing.
    player.playFile ("tone.wav");
    EXPECT_TRUE (player.isPlaying());

    // A missing file stops the preview; a file no reader takes plays nothing.
    player.playFile (file ("missing.wav").getFullPathName());
    EXPECT_FALSE (player.isPlaying());

    player.playFile (text.getFullPathName());
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (runBlock (player, 512, 0.0f).getMagnitude (0, 512), 0.0f);

    // Not prepared: nothing is loaded.
    AudioPlayer unprepared;
    unprepared.playFile (wav.getFullPathName());
    EXPECT_FALSE (unprepared.isPlaying());

    // The tone plays again after all that.
    player.playFile (wav.getFullPathName());
    EXPECT_TRUE (player.isPlaying());
    // The result says whether a preview was stopped, so a second call in a row answers false.
    EXPECT_TRUE (player.stopPlaying());
    EXPECT_FALSE (player.stopPlaying());
}

TEST_F (PreviewPlayer, AudioThreadSkipsThePreviewWhileTheLockIsTaken)
{
    player.prepareToPlay (512, 44100.0);
    const auto wav = writeWav (file ("tone.wav"), 44100.0, 2, 44100, [] (int, int i) { return sine (440.0, 44100.0, i); });
    player.playFile (wav.getFullPathName());

    juce::AudioBuffer<float> skipped;
    {
        const juce::ScopedLock sl (AudioPlayer::getPreviewLock());
        // The block has to run on another thread, because a JUCE critical section lets its own
        // holder enter again and the player would then get the lock. Joining inside the scope
        // keeps the lock held for the whole block.
        std::thread audio ([&] { skipped = runBlock (player, 512, 0.0f); });
        audio.join();
    }
    EXPECT_EQ (skipped.getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (player.isPlaying());
    // The missed block did not end the preview. A 440 Hz tone has a period of about 100 samples,
    // so one block of 512 contains full peaks close to 0.5.
    EXPECT_GT (runBlock (player, 512, 0.0f).getMagnitude (0, 512), 0.4f);
}

//==============================================================================
// Serves a byte block as a web stream, as fast or as slowly as the test says, or not at all.
struct FakeServer
{
    juce::MemoryBlock bytes;
    std::atomic<size_t> released { 0 };
    std::atomic<int> opens { 0 };
    juce::WaitableEvent connected { true };

    class Stream : public juce::InputStream
    {
    public:
        explicit Stream (FakeServer& s) : server (s) {}
        juce::int64 getTotalLength() override { return (juce::int64) server.bytes.getSize(); }
        // Compares with the full size and not with what is released, so a stalled server looks
        // like a slow one and not like the end of the data.
        bool isExhausted() override { return position >= server.bytes.getSize(); }
        juce::int64 getPosition() override { return (juce::int64) position; }
        bool setPosition (juce::int64) override { return false; }
        int read (void* dest, int wanted) override
        {
            const auto available = juce::jmin (server.released.load(), server.bytes.getSize());
            // Nothing new is released yet: zero bytes while the stream is not exhausted means
            // wait, and the short sleep keeps a polling reader from spinning.
            if (position >= available)
            {
                juce::Thread::sleep (2);
                return 0;
            }
            const auto n = juce::jmin ((size_t) wanted, available - position);
            memcpy (dest, static_cast<const char*> (server.bytes.getData()) + position, n);
            position += n;
            return (int) n;
        }

    private:
        FakeServer& server;
        size_t position = 0;
    };

    AudioPlayer::StreamOpener opener()
    {
        return [this] (const juce::URL&, int, const std::function<bool()>& shouldStop) -> std::unique_ptr<juce::InputStream> {
            ++opens;
            // Waits in steps of 5 ms so that a request given up before the connection is noticed
            // soon; it then yields no stream.
            while (! connected.wait (5))
                if (shouldStop())
                    return nullptr;
            return std::make_unique<Stream> (*this);
        };
    }

    void releaseAll() { released = bytes.getSize(); }
};

// Sets up the configured hosts, a one-second tone to serve and a prepared player that takes its
// streams from the fake server. The service settings are global, so the destructor resets them for
// the tests that follow.
class WebPreview : public PreviewPlayer
{
protected:
    WebPreview()
    {
        ServiceSettings::setWebServiceEndpoint ("https://service.rivetta.test/api/");
        ServiceSettings::setSiteAddress ("https://www.rivetta.test/");
        server.bytes = wavBytes (44100.0, 2, 44100, [] (int, int i) { return sine (440.0, 44100.0, i); });
        player.prepareToPlay (512, 44100.0);
        player.setStreamOpener (server.opener());
    }

    ~WebPreview() override { ServiceSettings::reset(); }

    static bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            // The condition gets one more look after the deadline, so a thread that woke late does
            // not fail a test whose result has arrived.
            if (juce::Time::getMillisecondCounter() > end)
                return condition();
            juce::Thread::sleep (2);
        }
        return true;
    }

    FakeServer server;
    const juce::URL previewUrl { "https://service.rivetta.test/media/clip_p.mp3" };
};

TEST_F (WebPreview, PlayUrlReturnsAtOnceAndBlocksPassThroughUntilReady)
{
    player.playUrl (previewUrl);
    // The server is not connected yet, so the request can only be waiting in the opener at this
    // point.
    EXPECT_TRUE (player.isDownloading());
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (server.released.load(), 0u);

    // Connected, half served: still nothing plays.
    server.connected.signal();
    server.released = server.bytes.getSize() / 2;
    // The pauses add up to at least 20 ms, which gives the download time to take in the first half
    // and start playing too early if it could.
    for (int b = 0; b < 20; ++b)
    {
        const auto block = runBlock (player, 512, 0.25f);
        ASSERT_EQ (block.findMinMax (0, 0, 512), juce::Range<float> (0.25f, 0.25f));
        juce::Thread::sleep (1);
    }
    EXPECT_FALSE (player.isPlaying());

    server.releaseAll();
    ASSERT_TRUE (waitFor ([&] { return player.isPlaying(); }));
    EXPECT_EQ (player.getPreviewLength(), 44100);
    EXPECT_TRUE (player.getCurrentFile().isEmpty()); // a web preview names no local file

    const auto block = runBlock (player, 512, 0.0f);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ (block.getSample (0, i), sine (440.0, 44100.0, i));
    EXPECT_EQ (server.opens.load(), 1);
}

TEST_F (WebPreview, StalledServerEndsAtTheTimeoutAndNothingPlays)
{
    player.setWebTimeouts (200, 300);
    server.connected.signal();
    // After 1000 bytes the reads return nothing while the stream is still not exhausted, so it is
    // up to the player's own timeout to end the download.
    server.released = 1000;

    player.playUrl (previewUrl);
    ASSERT_TRUE (waitFor ([&] { return ! player.isDownloading(); }));
    EXPECT_FALSE (player.isPlaying());
    EXPECT_EQ (runBlock (player, 512, 0.0f).getMagnitude (0, 512), 0.0f);

    // A server that never connects ends the same way.
    FakeServer silent;
    player.setStreamOpener (silent.opener());
    player.playUrl (previewUrl);
    EXPECT_TRUE (player.isDownloading());
    player.stopPlaying();
    player.playUrl (juce::URL ("http://service.rivetta.test/other_p.mp3")); // supersedes, opens nothing
    ASSERT_TRUE (waitFor ([&] { return ! player.isDownloading(); }));
    EXPECT_FALSE (player.isPlaying());
}

TEST_F (WebPreview, OnlyHttpsOnConfiguredHostsOpensAConnection)
{
    struct Case
    {
        const char* address;
        bool allowed;
    };

    // Upper case in the host and an explicit port are accepted. The host must match as a whole, so
    // one that merely begins with a configured name is refused, and a user part before an @ is
    // refused even when the host behind it is configured.
    const Case cases[] = {
        { "https://service.rivetta.test/media/a_p.mp3", true },
        { "https://SERVICE.rivetta.test:8443/media/a_p.mp3", true },
        { "https://www.rivetta.test/previews/a_p.mp3", true },
        { "http://service.rivetta.test/media/a_p.mp3", false },
        { "ftp://service.rivetta.test/a_p.mp3", false },
        { "https://evil.test/a_p.mp3", false },
        { "https://service.rivetta.test.evil.test/a_p.mp3", false },
        { "https://service.rivetta.test@evil.test/a_p.mp3", false },
        { "https://evil.test@service.rivetta.test/a_p.mp3", false },
        { "file:///etc/passwd", false },
        { "", false },
    };

    // With the server open and all bytes released, a request that got past the address check would
    // connect and show up in the opens count below.
    server.connected.signal();
    server.releaseAll();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (AudioPlayer::isAllowedPreviewAddress (juce::URL (c.address)), c.allowed);

        // Only refused addresses are requested, which is why the count of connections must stay at
        // zero.
        if (! c.allowed)
        {
            player.playUrl (juce::URL (c.address));
            EXPECT_FALSE (player.isDownloading());
        }
    }

    EXPECT_EQ (server.opens.load(), 0);
    EXPECT_FALSE (player.isPlaying());

    // Nothing is fetched while no service is configured at all.
    ServiceSettings::setWebServiceEndpoint ({});
    ServiceSettings::setSiteAddress ({});
    EXPECT_FALSE (AudioPlayer::isAllowedPreviewAddress (previewUrl));
}

TEST_F (WebPreview, PreparingDuringASlowDownloadKeepsThePreviewIntact)
{
    server.connected.signal();
    player.playUrl (previewUrl);

    const auto total = server.bytes.getSize();
    for (int i = 0; i < 100; ++i)
    {
        // Multiplying before dividing gives even steps; the last round releases 99 percent, so the
        // download cannot finish within the loop.
        server.released = total * (size_t) i / 100;
        // The remainders by 2 and by 3 combine both block sizes with both rates, for example 256
        // at 48000 for i = 0 and 1024 at 22050 for i = 1.
        player.prepareToPlay (i % 2 == 0 ? 256 : 1024, i % 3 == 0 ? 48000.0 : 22050.0);
        runBlock (player, 256, 0.0f);
        juce::Thread::sleep (1);
    }
    // The device returns to the file's rate before the last bytes arrive, so the finished preview
    // is expected unresampled with all its 44100 samples.
    player.prepareToPlay (512, 44100.0);
    server.releaseAll();

    ASSERT_TRUE (waitFor ([&] { return player.isPlaying(); }));
    EXPECT_EQ (player.getPreviewLength(), 44100);
    const auto samples = playToEnd (player);
    ASSERT_GE (samples.size(), 44000u);
    // The last block starts at 86 x 512 = 44032 and fades out, so stopping at 44000 compares only
    // samples at full level.
    for (size_t i = 0; i < 44000; ++i)
        ASSERT_FLOAT_EQ (samples[i], sine (440.0, 44100.0, (int) i)) << i;
}

TEST_F (WebPreview, LocalFileAfterAWebRequestWins)
{
    server.connected.signal();
    // 100 bytes leave the web request unfinished until the local file is playing; releasing the
    // rest then tests that a late download does not replace it.
    server.released = 100;
    player.playUrl (previewUrl);

    const auto wav = writeWav (file ("local.wav"), 44100.0, 2, 44100, [] (int, int) { return 0.125f; });
    player.playFile (wav.getFullPathName());
    server.releaseAll();

    ASSERT_TRUE (waitFor ([&] { return ! player.isDownloading(); }));
    ASSERT_TRUE (player.isPlaying());
    EXPECT_EQ (player.getCurrentFile(), wav.getFullPathName());
    // The local file holds a constant 0.125 and the web preview a sine, so one sample tells which
    // of them is playing.
    EXPECT_FLOAT_EQ (runBlock (player, 512, 0.0f).getSample (0, 10), 0.125f);
}
} // namespace
