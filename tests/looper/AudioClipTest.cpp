/*
 * Tests AudioClip on real audio files in a temporary folder: loading, writing, the level cache,
 * saved paths and the room of a recording. A load runs on the clip's own thread, so a test sets
 * the sample rate, calls loadFile and waits in waitForLoad before it looks at the samples. The
 * helpers write known signals and read results back through JUCE's own formats, so the clip is not
 * checked against its own code. A derived fixture adds a file long enough for a clear, an exit
 * request or the destructor to meet a loader that is still running.
 */
#include "looper/AudioClip.h"

#include "support/ChangeCounter.h"
#include "support/TempDataRoot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
using rivetta::test::ChangeCounter;
using rivetta::test::pumpMessages;
using rivetta::test::pumpUntil;

// Writes the buffer as a file whose format follows the extension (float WAV unless bits say otherwise).
void writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 32)
{
    file.getParentDirectory().createDirectory();
    // A JUCE file output stream appends to an existing file, so an old one has to go first.
    file.deleteFile();

    std::unique_ptr<juce::AudioFormat> format;
    const auto ext = file.getFileExtension();
    if (ext == ".flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (ext == ".aif" || ext == ".aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = file.createOutputStream();
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream from the moment it exists. Letting go only after the null check
    // means that the stream is still freed here if no writer could be made, and is not freed twice
    // if one was.
    stream.release();
    // The file is complete only once the writer is destroyed at the end of this function, so
    // readers must open it after the call.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// Writes the same wave to each channel. The tests pick tones with a whole number of samples per
// cycle: 441 Hz at 44100 Hz repeats every 100 samples, with its peak at sample 25 and its trough
// at 75.
juce::AudioBuffer<float> sine (int channels, int samples, double rate, double hz, float amplitude)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return b;
}

// Gives null when no basic format can open the file, so callers check before they use the reader.
// The caller owns the result.
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

class AudioClipTest : public rivetta::test::DataRootTest
{
protected:
    void SetUp() override
    {
        work = dataRoot.getAppData().getChildFile ("work");
        work.createDirectory();
    }

    // Both conditions are needed: an abandoned load stops counting as loading at once, while its
    // thread runs on to the next block. The result is false when the time runs out, which is why
    // callers assert it.
    static bool waitForLoad (AudioClip& clip)
    {
        return pumpUntil ([&] { return ! clip.isLoading() && ! clip.isThreadRunning(); }, 20000);
    }

    juce::File work;
};

TEST_F (AudioClipTest, LoadsMonoIntoBothChannelsAndResamplesToTheClipRate)
{
    const auto mono = work.getChildFile ("mono.wav");
    writeAudioFile (mono, sine (1, 4410, 44100.0, 441.0, 0.707f), 44100.0);

    AudioClip clip;
    clip.setSampleRate (44100.0f);
    ASSERT_TRUE (clip.loadFile (mono));
    ASSERT_TRUE (waitForLoad (clip));
    ASSERT_EQ (clip.getNumSamples(), 4410);
    const auto monoContent = clip.getContent();
    for (int i = 0; i < 4410; ++i)
        ASSERT_EQ (monoContent.getSample (0, i), monoContent.getSample (1, i)) << i;
    // A short clip is brought to a peak of 0.707. The file already has that peak, so its level
    // must come back unchanged.
    EXPECT_NEAR (monoContent.getMagnitude (0, 0, 4410), 0.707f, 1.0e-3f);
    EXPECT_EQ (clip.getPath(), mono.getFullPathName());

    const auto at48k = work.getChildFile ("48k.wav");
    writeAudioFile (at48k, sine (2, 4800, 48000.0, 480.0, 0.5f), 48000.0);
    ASSERT_TRUE (clip.loadFile (at48k));
    ASSERT_TRUE (waitForLoad (clip));
    // 4800 samples at 48000 Hz last 0.1 s, which is 4410 samples at the clip's rate.
    EXPECT_EQ (clip.getNumSamples(), 4410);
    // Still a 480 Hz tone after the change of rate: 4410 samples at 44100 Hz hold 48 cycles.
    int crossings = 0;
    const auto content = clip.getContent();
    for (int i = 1; i < clip.getNumSamples(); ++i)
        if ((content.getSample (0, i - 1) < 0.0f) != (content.getSample (0, i) < 0.0f))
            ++crossings;
    // Each cycle changes sign twice, so 48 cycles make about 96 changes. The margin of 2 allows
    // for the two ends. Samples merely cut to length without resampling would hold about 44 cycles
    // and fail.
    EXPECT_NEAR (crossings, 96, 2);
}

TEST_F (AudioClipTest, LoadsEveryFormatItCanWrite)
{
    for (const auto* name : { "clip.wav", "clip.aif", "clip.aiff", "clip.flac" })
    {
        SCOPED_TRACE (name);
        const auto file = work.getChildFile (name);
        // JUCE's AIFF and FLAC writers do not go up to 32 bits, so asking for more than 24 there
        // would give no writer.
        const auto bits = juce::String (name).endsWith (".wav") ? 32 : 24;
        writeAudioFile (file, sine (2, 3000, 44100.0, 441.0, 0.707f), 44100.0, bits);

        AudioClip clip;
        clip.setSampleRate (44100.0f);
        ASSERT_TRUE (clip.loadFile (file));
        ASSERT_TRUE (waitForLoad (clip));
        ASSERT_EQ (clip.getNumSamples(), 3000);
        const auto content = clip.getContent();
        // A quarter and three quarters of the way through the 100-sample cycle lie the peak and
        // the trough; reading one from each channel covers both.
        EXPECT_NEAR (content.getSample (0, 25), 0.707f, 1.0e-3f);
        EXPECT_NEAR (content.getSample (1, 75), -0.707f, 1.0e-3f);
    }
}

TEST_F (AudioClipTest, LoadRequestsThatFindNothingToLoad)
{
    const auto file = work.getChildFile ("a.wav");
    writeAudioFile (file, sine (2, 1000, 44100.0, 441.0, 0.5f), 44100.0);

    AudioClip clip;
    clip.setSampleRate (44100.0f);
    ChangeCounter changes;
    clip.addChangeListener (&changes);

    ASSERT_TRUE (clip.loadFile (file));
    ASSERT_TRUE (waitForLoad (clip));
    ASSERT_EQ (clip.getNumSamples(), 1000);

    // The same path again: true, and no new load.
    EXPECT_TRUE (clip.loadFile (file));
    EXPECT_FALSE (clip.isThreadRunning());
    EXPECT_FALSE (clip.isLoading());
    EXPECT_EQ (clip.getNumSamples(), 1000);

    // A missing path empties the clip.
    EXPECT_FALSE (clip.loadFile (work.getChildFile ("missing.wav")));
    EXPECT_FALSE (clip.isLoading());
    EXPECT_EQ (clip.getNumSamples(), 0);
    EXPECT_TRUE (clip.getPath().isEmpty());

    // A text file dressed as audio: accepted for loading, then the clip is empty and says so.
    const auto text = work.getChildFile ("x.wav");
    text.replaceWithText ("not audio at all");
    // Change messages are delivered later through the message loop. Those of the earlier loads
    // have to arrive before the count is reset, or they would pass for the message expected from
    // the text file.
    pumpMessages (20);
    changes.count = 0;
    EXPECT_TRUE (clip.loadFile (text));
    ASSERT_TRUE (waitForLoad (clip));
    EXPECT_EQ (clip.getNumSamples(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return changes.count > 0; }));

    // The counter is declared after the clip and is destroyed before it, so it must be taken off
    // the list while it still exists.
    clip.removeChangeListener (&changes);
}

TEST_F (AudioClipTest, LoadBeforeTheTrackIsPreparedKeepsThePathOnly)
{
    const auto file = work.getChildFile ("early.wav");
    writeAudioFile (file, sine (2, 2000, 44100.0, 441.0, 0.5f), 44100.0);

    AudioClip clip;
    // No sample rate has been set, so the samples have no rate to be converted to. The request is
    // still accepted and the thread ends without any content.
    ASSERT_TRUE (clip.loadFile (file));
    ASSERT_TRUE (waitForLoad (clip));
    EXPECT_EQ (clip.getPath(), file.getFullPathName());
    EXPECT_EQ (clip.getNumSamples(), 0);
}

TEST_F (AudioClipTest, StorePreviewIsDeletedOnlyInsideTheDataRoot)
{
    const juce::AudioBuffer<float> audio = sine (2, 500, 44100.0, 441.0, 0.5f);

    const auto storeFolder = dataRoot.getDataRoot().getChildFile ("Downloads/API/Media/x");
    const auto storeLoop = storeFolder.getChildFile ("loop.wav");
    writeAudioFile (storeLoop, audio, 44100.0);
    // The preview of "loop.wav" is the file named "loop_p.mp3" beside it. The two files that
    // follow share either the extension or the base name but not both, and have to stay.
    ASSERT_TRUE (storeFolder.getChildFile ("loop_p.mp3").replaceWithText ("preview"));
    ASSERT_TRUE (storeFolder.getChildFile ("other.mp3").replaceWithText ("keep"));
    ASSERT_TRUE (storeFolder.getChildFile ("loop.txt").replaceWithText ("keep"));

    const auto userLoop = work.getChildFile ("loop.wav");
    writeAudioFile (userLoop, audio, 44100.0);
    // The same preview name next to a loop outside the data root, where the file is the user's own
    // and must survive.
    ASSERT_TRUE (work.getChildFile ("loop_p.mp3").replaceWithText ("mine"));

    AudioClip clip;
    clip.setSampleRate (44100.0f);
    ASSERT_TRUE (clip.loadFile (storeLoop));
    ASSERT_TRUE (waitForLoad (clip));
    EXPECT_FALSE (storeFolder.getChildFile ("loop_p.mp3").exists());
    EXPECT_TRUE (storeFolder.getChildFile ("other.mp3").existsAsFile());
    EXPECT_TRUE (storeFolder.getChildFile ("loop.txt").existsAsFile());
    EXPECT_TRUE (storeLoop.existsAsFile());

    ASSERT_TRUE (clip.loadFile (userLoop));
    ASSERT_TRUE (waitForLoad (clip));
    EXPECT_TRUE (work.getChildFile ("loop_p.mp3").existsAsFile());
    EXPECT_TRUE (userLoop.existsAsFile());
}

TEST_F (AudioClipTest, NormalisesShortClipsByTheirAbsolutePeak)
{
    // A low rate keeps the minute-long case small, at 480000 samples.
    constexpr double rate = 8000.0;

    struct Case
    {
        const char* name;
        double seconds;
        float positivePeak, negativePeak;
        float expectedGain;
    };

    // A peak of 0.5 calls for a gain of 0.707 / 0.5 = 1.414. In the second row the largest
    // positive sample is just 0.01, so looking at positive values alone would give 70.7. A peak of
    // 0.005 would need a gain of about 141 and is left as it is, as are silence and a clip of 60
    // s.
    const Case cases[] = {
        { "peak 0.5", 10.0, 0.5f, 0.0f, 0.707f / 0.5f },
        { "+0.01 and -0.5", 10.0, 0.01f, -0.5f, 0.707f / 0.5f },
        { "too quiet to lift", 10.0, 0.005f, 0.0f, 1.0f },
        { "a minute long", 60.0, 0.5f, 0.0f, 1.0f },
        { "silence", 10.0, 0.0f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto length = (int) (c.seconds * rate);
        juce::AudioBuffer<float> audio (1, length);
        audio.clear();
        audio.setSample (0, 1000, c.positivePeak);
        audio.setSample (0, 2000, c.negativePeak);
        // A third sample at half the peak shows that one gain is applied to the whole clip: in the
        // first row 0.25 becomes about 0.354.
        audio.setSample (0, 3000, c.positivePeak * 0.5f);

        const auto file = work.getChildFile (juce::String (c.name).replaceCharacter (' ', '_') + ".wav");
        writeAudioFile (file, audio, rate);

        AudioClip clip;
        clip.setSampleRate ((float) rate);
        ASSERT_TRUE (clip.loadFile (file));
        ASSERT_TRUE (waitForLoad (clip));
        ASSERT_EQ (clip.getNumSamples(), length);

        const auto b = clip.getContent();
        EXPECT_NEAR (b.getSample (0, 1000), c.positivePeak * c.expectedGain, 1.0e-4f);
        // Read from the right channel although the file is mono, so the gain must have reached
        // both copies.
        EXPECT_NEAR (b.getSample (1, 2000), c.negativePeak * c.expectedGain, 1.0e-4f);
        EXPECT_NEAR (b.getSample (0, 3000), c.positivePeak * 0.5f * c.expectedGain, 1.0e-4f);
    }
}

TEST_F (AudioClipTest, WritesEveryFormatWithAllFramesAndTakesThePath)
{
    struct Case
    {
        const char* name;
        int samples;
        const char* formatName;
        int bits;
        bool floatingPoint;
    };

    const Case cases[] = {
        { "five.wav", 5000, "WAV file", 32, true },
        { "one.wav", 1000, "WAV file", 32, true },
        { "five.flac", 5000, "FLAC file", 24, false },
        { "five.aif", 5000, "AIFF file", 24, false },
        { "five.aiff", 5000, "AIFF file", 24, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioClip clip;
        clip.setSampleRate (48000.0f);
        auto samples = sine (2, c.samples, 48000.0, 480.0, 0.5f);
        // The right channel is the left one inverted, so swapped channels, or one channel written
        // twice, would show when the file is read back.
        samples.applyGain (1, 0, c.samples, -1.0f);
        clip.setContent (samples);

        // The folder "out" does not exist before the first round; writing the file has to create
        // it.
        const auto target = work.getChildFile ("out").getChildFile (c.name);
        ASSERT_TRUE (clip.writeToFile (target.getFullPathName()));
        EXPECT_EQ (clip.getPath(), target.getFullPathName());

        auto reader = openReader (target);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), juce::String (c.formatName));
        EXPECT_EQ (reader->lengthInSamples, c.samples);
        EXPECT_EQ ((int) reader->numChannels, 2);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ ((int) reader->bitsPerSample, c.bits);
        EXPECT_EQ (reader->usesFloatingPointData, c.floatingPoint);

        juce::AudioBuffer<float> back (2, c.samples);
        reader->read (&back, 0, c.samples, 0, true, true);
        // A cycle is 100 samples long, so steps of 97 land on a different phase each time and do
        // not keep hitting the same value.
        for (int i = 0; i < c.samples; i += 97)
        {
            EXPECT_NEAR (back.getSample (0, i), samples.getSample (0, i), 1.0e-5f);
            EXPECT_NEAR (back.getSample (1, i), samples.getSample (1, i), 1.0e-5f);
        }
        // The steps end at sample 4947 of 5000, so the last sample is checked by itself. A final
        // block that was not written out in full would show here.
        EXPECT_NEAR (back.getSample (0, c.samples - 1), samples.getSample (0, c.samples - 1), 1.0e-5f);
    }

    // Only the targets are left in the folder: no temporary files.
    EXPECT_EQ (work.getChildFile ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                    | juce::File::ignoreHiddenFiles,
                                                                "*"),
               5);
    // Counts once more with hidden files included, so that a hidden temporary file would make it
    // six.
    EXPECT_EQ (work.getChildFile ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 5);
}

TEST_F (AudioClipTest, FailedWriteLeavesPathAndExistingFileAlone)
{
    const auto original = work.getChildFile ("keep.wav");
    writeAudioFile (original, sine (2, 300, 44100.0, 441.0, 0.5f), 44100.0);

    AudioClip clip;
    clip.setSampleRate (44100.0f);
    // The load gives the clip a path, without which there would be nothing for a failed write to
    // disturb.
    ASSERT_TRUE (clip.loadFile (original));
    ASSERT_TRUE (waitForLoad (clip));

    // A folder where the file should go cannot be replaced.
    const auto occupied = work.getChildFile ("occupied.wav");
    ASSERT_TRUE (occupied.createDirectory());
    // With a file inside, the test can also see whether the attempt emptied the folder.
    ASSERT_TRUE (occupied.getChildFile ("inside.txt").replaceWithText ("x"));
    EXPECT_FALSE (clip.writeToFile (occupied.getFullPathName()));
    EXPECT_TRUE (occupied.isDirectory());
    EXPECT_TRUE (occupied.getChildFile ("inside.txt").existsAsFile());

    // A parent that is a file cannot become a folder.
    EXPECT_FALSE (clip.writeToFile (original.getChildFile ("sub.wav").getFullPathName()));
    EXPECT_FALSE (clip.writeToFile ("relative/path.wav"));

    EXPECT_EQ (clip.getPath(), original.getFullPathName());
    auto reader = openReader (original);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 300);

    // Nothing but the original file, the occupied folder and its content.
    juce::Array<juce::File> left;
    work.findChildFiles (left, juce::File::findFilesAndDirectories, true, "*");
    EXPECT_EQ (left.size(), 3);
}

TEST_F (AudioClipTest, LoaderThreadWritesOnlyWhenAskedTo)
{
    const auto file = work.getChildFile ("gone.wav");
    writeAudioFile (file, sine (2, 1000, 44100.0, 441.0, 0.5f), 44100.0);

    AudioClip clip;
    clip.setSampleRate (44100.0f);
    ASSERT_TRUE (clip.loadFile (file));
    ASSERT_TRUE (waitForLoad (clip));
    // With the file gone, any write of the buffer to the clip's path would bring it back and be
    // noticed.
    ASSERT_TRUE (file.deleteFile());

    // A loader run without a request must not recreate the file from the buffer.
    clip.startThread();
    ASSERT_TRUE (waitForLoad (clip));
    EXPECT_FALSE (file.exists());

    const auto asked = work.getChildFile ("asked.flac");
    clip.writeToFileAsync (asked.getFullPathName());
    // The write happens on the clip's thread, so the file and the new path are looked at only
    // after that thread has ended.
    ASSERT_TRUE (pumpUntil ([&] { return ! clip.isThreadRunning(); }));
    EXPECT_TRUE (asked.existsAsFile());
    EXPECT_EQ (clip.getPath(), asked.getFullPathName());
}

TEST_F (AudioClipTest, LevelCacheResolutionFollowsTheFinestRequest)
{
    AudioClip clip;
    clip.setSampleRate (44100.0f);

    // Every 256-sample stretch has its own constant level, so each bin's RMS is known.
    constexpr int stretches = 40;
    juce::AudioBuffer<float> b (2, stretches * 256);
    // Levels run from 0.01 for stretch 0 to 0.40 for stretch 39.
    const auto levelOf = [] (int k) { return 0.01f * (float) (k + 1); };
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        // Alternating signs put the mean at 0 but leave the RMS at the level, so a cache that
        // averaged the raw samples would fail. The right channel has half the level, which tells
        // the channels apart.
        b.setSample (0, i, ((i & 1) ? -1.0f : 1.0f) * levelOf (i / 256));
        b.setSample (1, i, 0.5f * levelOf (i / 256));
    }
    clip.setContent (b);

    // Starts with coarse bins, 10240 / 512 = 20 of them, so that the request for 256 samples below
    // has to rebuild. That request averages 256 / 256 + 3 = 4 bins from bin 5 on: (0.06 + 0.07 +
    // 0.08 + 0.09) / 4 = 0.075.
    clip.buildLevelCache (512.0f);
    ASSERT_EQ (clip.getLevelResolution(), 512.0f);
    EXPECT_EQ (clip.getNumLevelBins(), stretches / 2);

    // A finer request rebuilds at its own resolution.
    EXPECT_NEAR (clip.getLevel (256 * 5, 256, 0), (levelOf (5) + levelOf (6) + levelOf (7) + levelOf (8)) / 4.0f,
                 1.0e-5f);
    EXPECT_EQ (clip.getLevelResolution(), 256.0f);
    EXPECT_EQ (clip.getNumLevelBins(), stretches);

    // A coarser request reuses it: 1024 / 256 + 3 = 7 bins, each weighted 1/7.
    const auto coarse = clip.getLevel (1024 + 100, 1024, 0);
    EXPECT_EQ (clip.getLevelResolution(), 256.0f);
    float expected = 0.0f;
    for (int k = 4; k < 11; ++k)
        expected += levelOf (k) / 7.0f;
    EXPECT_NEAR (coarse, expected, 1.0e-5f);
    // Sample 1024 is the first of bin 4, so the same seven bins are read; the right channel gives
    // half, 0.04.
    EXPECT_NEAR (clip.getLevel (1024, 1024, 1), expected * 0.5f, 1.0e-5f);

    // Near the end fewer bins remain, beyond it there is nothing.
    float tail = 0.0f;
    // Bins 37 to 39 are all that is left, yet the divisor stays at 4: (0.38 + 0.39 + 0.40) / 4 =
    // 0.2925. The level therefore falls off toward the end of the clip.
    for (int k = 37; k < stretches; ++k)
        tail += levelOf (k) / 4.0f;
    EXPECT_NEAR (clip.getLevel (256 * 37, 256, 0), tail, 1.0e-5f);
    // Positions past the end or before the start give 0 and must not index outside the cache.
    EXPECT_EQ (clip.getLevel (b.getNumSamples() + 1, 256, 0), 0.0f);
    EXPECT_EQ (clip.getLevel (-1, 256, 0), 0.0f);

    clip.clear();
    EXPECT_EQ (clip.getLevelResolution(), 0.0f);
    EXPECT_EQ (clip.getNumLevelBins(), 0);

    // After a clear the recorder's first update works in bins of 512.
    b.setSize (2, 2048);
    b.clear();
    for (int i = 0; i < 2048; ++i)
        b.setSample (0, i, 0.25f);
    clip.setContent (b);
    // Samples 1024 to 2047 are bins 2 and 3 of 512 samples each. The read from 1024 asks for 512 /
    // 512 + 3 = 4 bins and finds these two, so the result is 0.5 / 4 = 0.125.
    clip.updateLevels (1024, 1024);
    EXPECT_EQ (clip.getLevelResolution(), 512.0f);
    EXPECT_EQ (clip.getNumLevelBins(), 4);
    EXPECT_NEAR (clip.getLevel (1024, 512, 0), (0.25f + 0.25f) / 4.0f, 1.0e-6f);
    // A negative start is ignored, so the number of bins stays as it was.
    clip.updateLevels (-512, 100);
    EXPECT_EQ (clip.getNumLevelBins(), 4);
}

TEST_F (AudioClipTest, SavedPathPrefersTheFirstUsableEntry)
{
    const auto first = work.getChildFile ("first.wav");
    const auto second = work.getChildFile ("second.wav");
    // The lengths of 600 and 700 samples show which of the two files was really loaded.
    writeAudioFile (first, sine (2, 600, 44100.0, 441.0, 0.5f), 44100.0);
    writeAudioFile (second, sine (2, 700, 44100.0, 441.0, 0.5f), 44100.0);
    const auto missing = work.getChildFile ("missing.wav").getFullPathName();

    AudioClip clip;
    clip.setSampleRate (44100.0f);

    {
        juce::ValueTree state ("player0");
        state.setProperty ("fileToLoad", missing, nullptr);
        state.setProperty ("path", first.getFullPathName(), nullptr);
        // An entry naming a file that does not exist is passed over and the next one is tried, so
        // one stale entry does not cost the clip its content.
        clip.loadState (state);
        ASSERT_TRUE (waitForLoad (clip));
        EXPECT_EQ (clip.getPath(), first.getFullPathName());
        EXPECT_EQ (clip.getNumSamples(), 600);
    }
    {
        juce::ValueTree state ("player0");
        state.setProperty ("fileToLoad", missing, nullptr);
        state.setProperty ("path", missing, nullptr);
        juce::ValueTree child ("AudioClip");
        // Stored on another system with the other separator.
        child.setProperty ("path", second.getFullPathName().replaceCharacter ('/', '\\'), nullptr);
        state.appendChild (child, nullptr);
        clip.loadState (state);
        ASSERT_TRUE (waitForLoad (clip));
        EXPECT_EQ (clip.getPath(), second.getFullPathName());
        EXPECT_EQ (clip.getNumSamples(), 700);
    }
    {
        // a control character makes no path of ours, even where such a file exists
        const auto odd = work.getChildFile ("odd" + juce::String::charToString (1) + ".wav");
        writeAudioFile (odd, sine (2, 800, 44100.0, 441.0, 0.5f), 44100.0);
        ASSERT_TRUE (odd.existsAsFile());

        // A separate clip, because the other one already holds a path and samples, and this test
        // needs to see that none are taken on.
        AudioClip other;
        other.setSampleRate (44100.0f);
        juce::ValueTree state ("player0");
        state.setProperty ("path", odd.getFullPathName(), nullptr);
        other.loadState (state);
        EXPECT_FALSE (other.isLoading());
        EXPECT_EQ (other.getNumSamples(), 0);
        EXPECT_TRUE (other.getPath().isEmpty());
    }
    {
        juce::ValueTree saved ("player0");
        // The path is stored twice, on the node itself and on its "AudioClip" child, which are two
        // of the places loadState reads from.
        clip.saveState (saved);
        EXPECT_EQ (saved["path"].toString(), second.getFullPathName());
        EXPECT_EQ (saved.getChildWithName ("AudioClip")["path"].toString(), second.getFullPathName());

        ASSERT_TRUE (second.deleteFile());
        // Saving again once the file is gone stores an empty path in both places. The tree is the
        // one used before, so the child count of 1 below shows that the existing child is updated
        // and no second one is added.
        clip.saveState (saved);
        EXPECT_EQ (saved["path"].toString(), juce::String());
        EXPECT_EQ (saved.getChildWithName ("AudioClip")["path"].toString(), juce::String());
        EXPECT_EQ (saved.getNumChildren(), 1);
    }
    {
        juce::ValueTree state ("player0");
        state.setProperty ("path", missing, nullptr);
        // The clip still holds 700 samples at this point. A state without a usable path must empty
        // it, not leave the old content in place.
        clip.loadState (state);
        EXPECT_EQ (clip.getNumSamples(), 0);
        EXPECT_TRUE (clip.getPath().isEmpty());
    }
}

class AudioClipLongLoadTest : public AudioClipTest
{
protected:
    void SetUp() override
    {
        // The base version comes first because it creates the folder the long file is written to.
        AudioClipTest::SetUp();
        // Five minutes of 16-bit mono: a load of many 8192-sample blocks.
        longFile = work.getChildFile ("long.wav");
        // 13230000 samples make 1615 blocks, so a load has many points at which it can notice a
        // request to stop.
        writeAudioFile (longFile, sine (1, 44100 * 300, 44100.0, 100.0, 0.5f), 44100.0, 16);
    }

    juce::File longFile;
};

TEST_F (AudioClipLongLoadTest, DestroyingTheClipStopsTheLoaderCooperatively)
{
    auto clip = std::make_unique<AudioClip>();
    clip->setSampleRate (44100.0f);
    ASSERT_TRUE (clip->loadFile (longFile));
    EXPECT_TRUE (clip->isLoading());
    // The loader is still using the clip's members here, so the destructor has to end the thread
    // before they go. The test passes by getting past this call without a crash or a hang.
    clip.reset();
    SUCCEED();
}

TEST_F (AudioClipLongLoadTest, AskedToExitTheLoaderStopsAtItsNextBlock)
{
    AudioClip clip;
    clip.setSampleRate (44100.0f);

    // Holding the clip's lock keeps the loader waiting at the start of its load.
    {
        const juce::ScopedLock sl (clip.getLock());
        // JUCE's critical sections may be entered again by the thread that holds them, so loadFile
        // can take the lock here without blocking itself.
        ASSERT_TRUE (clip.loadFile (longFile));
        // Has to come before the lock is released; otherwise the loader could read any number of
        // blocks before it sees the request.
        clip.signalThreadShouldExit();
    }

    ASSERT_TRUE (pumpUntil ([&] { return ! clip.isThreadRunning(); }));
    EXPECT_FALSE (clip.isLoading());
    // Nothing was read past the block at which the request was seen; the clip keeps its path.
    EXPECT_EQ (clip.getContent().getMagnitude (0, clip.getNumSamples()), 0.0f);
    EXPECT_EQ (clip.getLevelResolution(), 0.0f);
    EXPECT_EQ (clip.getPath(), longFile.getFullPathName());
}

TEST_F (AudioClipLongLoadTest, ClearDuringALoadLeavesTheClipEmpty)
{
    AudioClip clip;
    clip.setSampleRate (44100.0f);
    clip.buildLevelCache (512.0f);
    ASSERT_TRUE (clip.loadFile (longFile));
    clip.clear();
    // the load is abandoned at once; the loader ends at its next block
    EXPECT_FALSE (clip.isLoading());
    EXPECT_EQ (clip.getNumSamples(), 0);
    EXPECT_EQ (clip.getLevelResolution(), 0.0f);
    EXPECT_TRUE (clip.getPath().isEmpty());

    // While a load runs the views see no levels.
    ASSERT_TRUE (clip.loadFile (longFile));
    // The loader from before the clear may still be finishing its block when this second load is
    // requested, so the full length checked below also proves that the request was not lost.
    EXPECT_EQ (clip.getLevel (0, 512, 0), 0.0f);
    ASSERT_TRUE (waitForLoad (clip));
    EXPECT_EQ (clip.getNumSamples(), 44100 * 300);
    // A minute or longer keeps its level.
    EXPECT_NEAR (clip.getContent().getMagnitude (0, 0, clip.getNumSamples()), 0.5f, 1.0e-3f);
}
} // namespace

// A recording's take keeps room ahead of what it has written: the record helper makes more of the
// take's reserved room usable, in place, so the samples the audio thread writes into never move and
// nothing written is copied or lost.
TEST_F (AudioClipTest, RecordingRoomGrowsInPlaceAheadOfTheWrites)
{
    AudioClip clip;
    clip.setSampleRate (44100.0f);
    // At 44100 Hz the two sizes are 2 s and 8 s.
    clip.startEmptyTake (88200, 352800, true);

    const auto take = clip.getTake();
    ASSERT_NE (take, nullptr);
    ASSERT_TRUE (take->hasReservedRoom());
    // Kept for the whole test: writing through this one pointer is valid only as long as growing
    // never moves the samples, and the address is compared at the end.
    auto* left = take->samples.getWritePointer (0);
    const auto lead = (int) (44100.0 * AudioClip::recordingLeadSeconds);

    // The steps move from well inside the 352800 samples given above, to 800 short of them, to far
    // beyond.
    for (int written : { 100000, 352000, 5000000 })
    {
        // what the recorder would have written by now, within the room it had
        const auto start = take->written.load();
        // A recorder cannot write past the usable room, so the target is cut to the capacity. The
        // check at the end of the round uses this value and not the one from the list.
        const auto end = juce::jmin (written, take->getCapacity());
        for (int i = start; i < end; ++i)
            left[i] = (float) (i % 1000) / 1000.0f;
        // Stored after the samples, so the count never covers samples that are not there yet.
        take->written = end;

        // True means that room was added and another call may add more; false ends the loop. The
        // limit of 8 rounds keeps a helper that never says false from hanging the test.
        for (int round = 0; round < 8 && clip.ensureRecordingRoom(); ++round)
        {
        }

        EXPECT_GE (take->getCapacity(), end + lead) << written;
    }

    // Growing must keep the same take object as well as the same memory, since a writer may hold
    // on to either.
    EXPECT_EQ (clip.getTake(), take);
    EXPECT_EQ (take->samples.getWritePointer (0), left);
    // Sample 351999 was written in the second round as 0.999 and has to survive the growth that
    // came after it.
    EXPECT_FLOAT_EQ (left[352000 - 1], (float) ((352000 - 1) % 1000) / 1000.0f);
    // The last usable sample lies beyond what was written, so it must be readable and silent.
    EXPECT_EQ (left[take->getCapacity() - 1], 0.0f);
}
