/*
 * Tests how a library scans folders for audio files and turns them into Track and Sample entries.
 * Each test writes small files below a temporary user folder, starts a scan and pumps messages
 * until it is done, because entries are applied on the message thread. The lists are then searched
 * by full path. A hook called for each file lets tests hold or slow the scanner and so stop it at
 * a known point. Where the stored result matters, the library is destroyed first and its file is
 * read afterwards.
 */
#include "library/AudioScanner.h"
#include "support/LibraryTestSupport.h"

#include <thread>

using namespace rivetta::test;

namespace
{
constexpr double rate = 8000.0;

// A mono file of the given length at 8000 Hz, written with JUCE's own writer for its extension.
juce::File writeAudio (const juce::File& file, int numSamples)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    juce::AudioBuffer<float> buffer (1, juce::jmax (1, numSamples));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.25f * std::sin ((float) i * 0.1f));

    auto stream = file.createOutputStream();
    EXPECT_NE (stream, nullptr);
    // A writer that was created owns the stream, so the stream is released only after that;
    // otherwise it would be deleted twice.
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, 1, 16, {}, 0));
    EXPECT_NE (writer, nullptr);
    stream.release();
    if (numSamples > 0)
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    return file;
}

juce::ValueTree withPath (const juce::ValueTree& list, const juce::File& file)
{
    return list.getChildWithProperty ("path", file.getFullPathName());
}

int countWithPath (const juce::ValueTree& list, const juce::File& file)
{
    int n = 0;
    for (const auto& e : list)
        n += e["path"].toString() == file.getFullPathName() ? 1 : 0;
    return n;
}

juce::StringArray folderFiles (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true))
        names.add (f.getFileName() + ":" + juce::String (f.getSize()));
    names.sort (false);
    return names;
}
} // namespace

class AudioScanTest : public LibraryTest
{
protected:
    void TearDown() override
    {
        // The hook is static and may refer to a test's local variables, so it must not stay behind
        // for the next test.
        AudioScanner::setFileHook ({});
        LibraryTest::TearDown();
    }

    // Scans the folders as the scan window does and waits until the scan is done.
    void scan (const juce::StringArray& folders)
    {
        library->rescanFolders (folders);
        EXPECT_TRUE (pumpUntil ([this] { return ! library->isScanning(); }, 10000));
    }

    juce::File dir = userDataRoot().getChildFile ("Scanned");
};

TEST_F (AudioScanTest, LengthRuleAndKeys)
{
    auto& lib = makeLibrary();
    // At 8000 Hz, 480000 samples are exactly 60 seconds and make a Track, while 479920 are 59.99
    // seconds and make a Sample.
    const auto track = writeAudio (dir.getChildFile ("Long/long #2.wav"), 480000);
    const auto sample = writeAudio (dir.getChildFile ("Short/short.aiff"), 479920);
    const auto kick = writeAudio (dir.getChildFile ("Drums/kick #1.wav"), 12000);

    scan ({ dir.getFullPathName() });

    EXPECT_TRUE (withPath (lib.getTracks(), track).isValid());
    EXPECT_FALSE (withPath (lib.getSamples(), track).isValid());
    EXPECT_TRUE (withPath (lib.getSamples(), sample).isValid());
    EXPECT_EQ (lib.getSamples().getNumChildren(), 2);
    EXPECT_EQ (lib.getTracks().getNumChildren(), 1);

    const auto k = withPath (lib.getSamples(), kick);
    ASSERT_TRUE (k.isValid());
    // A Sample loses the # in its title and filename but keeps it in its name; the Track below
    // keeps it in all three. The artist is the name of the folder that holds the file.
    EXPECT_EQ (k["title"].toString(), "kick 1");
    EXPECT_EQ (k["filename"].toString(), "kick 1");
    EXPECT_EQ (k["name"].toString(), "kick #1");
    for (const auto* key : { "path", "source", "originalFile" })
        EXPECT_EQ (k[key].toString(), kick.getFullPathName()) << key;
    EXPECT_EQ (k["artist"].toString(), "Drums");
    for (const auto* key : { "length", "duration" })
    {
        // The length must be stored as a number and not as text: 12000 / 8000 = 1.5 seconds.
        EXPECT_TRUE (k[key].isDouble()) << key;
        EXPECT_DOUBLE_EQ ((double) k[key], 1.5) << key;
    }
    EXPECT_TRUE (k["UID"].isInt());

    const auto t = withPath (lib.getTracks(), track);
    EXPECT_EQ (t["title"].toString(), "long #2");
    EXPECT_EQ (t["filename"].toString(), "long #2");
    EXPECT_EQ (t["name"].toString(), "long #2");
    EXPECT_EQ (t["artist"].toString(), "Long");
    EXPECT_DOUBLE_EQ ((double) t["length"], 60.0);

    // a second scan keeps a Track's own title, sets a Sample's again, numbers both anew
    auto storedTrack = withPath (lib.getTracks(), track);
    auto storedKick = withPath (lib.getSamples(), kick);
    storedTrack.setProperty ("title", "My song", nullptr);
    storedKick.setProperty ("title", "renamed", nullptr);
    // The numbers are copied out before the scan, because the handles may show the new values
    // afterwards.
    const int trackUid = storedTrack["UID"], kickUid = storedKick["UID"];

    lib.startScan (dir.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return ! lib.isScanning(); }, 10000));

    EXPECT_EQ (withPath (lib.getTracks(), track)["title"].toString(), "My song");
    EXPECT_EQ (withPath (lib.getSamples(), kick)["title"].toString(), "kick 1");
    EXPECT_NE ((int) withPath (lib.getTracks(), track)["UID"], trackUid);
    EXPECT_NE ((int) withPath (lib.getSamples(), kick)["UID"], kickUid);
    EXPECT_EQ (lib.getSamples().getNumChildren(), 2);
    EXPECT_EQ (lib.getTracks().getNumChildren(), 1);
}

TEST_F (AudioScanTest, AddFileReturnsTheEntryOrInvalid)
{
    auto& lib = makeLibrary();
    const auto kick = writeAudio (dir.getChildFile ("kick.wav"), 800);
    const auto added = lib.addFile (kick.getFullPathName());
    ASSERT_TRUE (added.isValid());
    EXPECT_EQ (added["title"].toString(), "kick");
    EXPECT_EQ (countWithPath (lib.getSamples(), kick), 1);

    // an entry that existed comes back as the library's own node
    const auto again = lib.addFile (kick.getFullPathName());
    // Comparing two ValueTrees asks whether they share one node, not whether their contents are
    // alike, so this proves that no copy came back.
    EXPECT_EQ (again, withPath (lib.getSamples(), kick));
    EXPECT_EQ (countWithPath (lib.getSamples(), kick), 1);

    EXPECT_FALSE (lib.addFile (dir.getChildFile ("missing.wav").getFullPathName()).isValid());
    EXPECT_FALSE (lib.addFile (dir.getFullPathName()).isValid());
    EXPECT_FALSE (lib.addFile ({}).isValid());
    // An existing file of 800 / 8000 = 0.1 seconds is refused as a Track as well.
    EXPECT_FALSE (lib.addTrack (kick.getFullPathName()).isValid());

    // fillFileInfo only fills what is missing
    juce::ValueTree partial ("Sample");
    partial.setProperty ("path", kick.getFullPathName(), nullptr).setProperty ("title", "mine", nullptr);
    lib.fillFileInfo (partial);
    EXPECT_EQ (partial["title"].toString(), "mine");
    EXPECT_EQ (partial["name"].toString(), "kick");
    EXPECT_DOUBLE_EQ ((double) partial["duration"], 0.1);
}

TEST_F (AudioScanTest, SkipRules)
{
    // The name given here marks a folder whose own files are skipped, while files in its
    // subfolders are still taken. Loading finishes only while messages are pumped, so the test
    // waits for it before scanning.
    library = std::make_unique<LibraryManager> ("Excluded");
    ASSERT_TRUE (pumpUntil ([this] { return library->isLoaded(); }));
    auto& lib = *library;

    const auto preview = writeAudio (dir.getChildFile ("kick_p.wav"), 800);
    // The skip rule is case-sensitive, and so must the file system be, or both names would mean
    // one file.
    const auto upper = writeAudio (dir.getChildFile ("kick_P.wav"), 800);
    const auto excluded = writeAudio (dir.getChildFile ("Excluded/a.wav"), 800);
    const auto deeper = writeAudio (dir.getChildFile ("Excluded/sub/b.wav"), 800);
    const auto inSub = writeAudio (dir.getChildFile ("sub/c.wav"), 800);

    const auto sub = dir.getChildFile ("sub").getFullPathName();
    // The folder is given twice and its subfolder once more, yet each file may be listed only
    // once. The three entries expected are kick_P, Excluded/sub/b and sub/c.
    scan ({ dir.getFullPathName(), sub, dir.getFullPathName() });

    EXPECT_EQ (countWithPath (lib.getSamples(), preview), 0);
    EXPECT_EQ (countWithPath (lib.getSamples(), upper), 1);
    EXPECT_EQ (countWithPath (lib.getSamples(), excluded), 0);
    EXPECT_EQ (countWithPath (lib.getSamples(), deeper), 1);
    EXPECT_EQ (countWithPath (lib.getSamples(), inSub), 1);
    EXPECT_EQ (lib.getSamples().getNumChildren(), 3);

    const auto dirs = lib.getLibrary().getChildWithName ("directories");
    int listed = 0;
    for (const auto& d : dirs)
        listed += d["path"].toString() == dir.getFullPathName() ? 1 : 0;
    EXPECT_EQ (listed, 1);
    EXPECT_TRUE (dirs.getChildWithProperty ("path", sub).isValid());
}

TEST_F (AudioScanTest, FolderLinksToTheirOwnFoldersListEachFileOnceAndTheScanEnds)
{
    auto& lib = makeLibrary();
    const auto a = writeAudio (dir.getChildFile ("a.wav"), 800);
    const auto b = writeAudio (dir.getChildFile ("sub/b.wav"), 800);

    // one link to the scanned folder, then a second one below it
    const std::pair<const char*, juce::File> links[] = { { "self", dir }, { "sub/up", dir } };

    for (const auto& [link, target] : links)
    {
        SCOPED_TRACE (link);
        // The links stay in place, so the second round scans with both of them present.
        ASSERT_TRUE (target.createSymbolicLink (dir.getChildFile (link), false));

        scan ({ dir.getFullPathName() }); // which fails when the scan has not ended in 10 s

        EXPECT_EQ (lib.getSamples().getNumChildren(), 2);
        EXPECT_EQ (countWithPath (lib.getSamples(), a), 1);
        EXPECT_EQ (countWithPath (lib.getSamples(), b), 1);
    }
}

TEST_F (AudioScanTest, BrokenFilesAreSkippedAndStoredEntriesKept)
{
    juce::ValueTree stored ("Samples");
    for (int i = 0; i < 5; ++i)
    {
        auto e = entry ("Sample", "stored " + juce::String (i), "Elsewhere");
        e.setProperty ("path", "/elsewhere/stored" + juce::String (i) + ".wav", nullptr);
        e.setProperty ("UID", 10000 + i, nullptr);
        stored.appendChild (e, nullptr);
    }
    // The stored entries must be on disk before the library is created, because it reads them
    // while loading.
    writeLibraryFile ("Samples", stored);

    for (int i = 0; i < 20; ++i)
        writeAudio (dir.getChildFile ("clip" + juce::String (i) + ".wav"), 400 + i);
    dir.getChildFile ("empty.wav").create();
    writeAudio (dir.getChildFile ("silent.wav"), 0);
    {
        // The fixed seed gives the same noise on every run, so a failure can be repeated.
        juce::Random random (1234);
        juce::MemoryBlock noise (4096);
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        dir.getChildFile ("corrupt.wav").replaceWithData (noise.getData(), noise.getSize());
        juce::MemoryBlock whole;
        dir.getChildFile ("clip0.wav").loadFileAsData (whole);
        // 30 bytes end inside the WAV header, before any audio data.
        dir.getChildFile ("half.wav").replaceWithData (whole.getData(), 30);
        dir.getChildFile ("notes.mp3").replaceWithText ("not audio at all\n");
    }
    const auto before = folderFiles (dir);

    auto& again = makeLibrary();
    again.startScan (dir.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return ! again.isScanning(); }, 10000));

    // The 5 stored entries and 20 readable clips make 25. The stored ones keep their places at the
    // front and their contents, although the scan never met their files.
    ASSERT_EQ (again.getSamples().getNumChildren(), 25);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (again.getSamples().getChild (i).isEquivalentTo (stored.getChild (i))) << i;
    EXPECT_EQ (folderFiles (dir), before);

    // Destroying the library finishes its writing, so the file is read only after this.
    library = nullptr;
    const auto written = LibraryFiles::readTree (libraryFile ("Samples"));
    ASSERT_TRUE (written.tree.isValid());
    EXPECT_EQ (written.tree.getNumChildren(), 25);
}

TEST_F (AudioScanTest, ARescanStopsTheRunningScanAndKeepsOnlyItsEntries)
{
    auto& lib = makeLibrary();
    const auto slowDir = dir.getChildFile ("slow");
    const auto fastDir = dir.getChildFile ("fast");
    for (int i = 0; i < 10; ++i)
        writeAudio (slowDir.getChildFile ("s" + juce::String (i) + ".wav"), 400);
    writeAudio (fastDir.getChildFile ("f.wav"), 400);

    std::atomic<int> slowFiles { 0 };
    std::atomic<bool> slow { true };
    // Holds the scanner inside its first slow file until the flag drops. The hook runs beside the
    // test thread, which keeps pumping messages meanwhile, so both values are atomic.
    AudioScanner::setFileHook ([&] (const juce::File& f) {
        if (f.isAChildOf (slowDir))
        {
            ++slowFiles;
            while (slow.load())
                juce::Thread::sleep (2);
        }
    });

    lib.rescanFolders ({ slowDir.getFullPathName() });
    ASSERT_TRUE (pumpUntil ([&] { return slowFiles.load() == 1; }));
    EXPECT_TRUE (lib.isScanning());

    // the stop is only seen at the next file: let the held one go once the rescan has asked
    std::thread releaser ([&] {
        juce::Thread::sleep (50);
        slow = false;
    });
    lib.rescanFolders ({ fastDir.getFullPathName() });
    releaser.join();
    // Still one: the stopped scan went on to none of the other nine slow files.
    EXPECT_EQ (slowFiles.load(), 1);

    ASSERT_TRUE (pumpUntil ([&] { return ! lib.isScanning(); }));
    // Further pumping gives late messages from the stopped scan a chance to arrive, so wrongly
    // added entries would show in the count.
    pumpMessages (100);
    ASSERT_EQ (lib.getSamples().getNumChildren(), 1);
    EXPECT_EQ (lib.getSamples().getChild (0)["title"].toString(), "f");
}

TEST_F (AudioScanTest, DestroyingTheLibraryDuringAScanWaitsForTheScannerAndWritesWholeBatches)
{
    auto& lib = makeLibrary();
    for (int i = 0; i < 200; ++i)
        writeAudio (dir.getChildFile ("c" + juce::String (i) + ".wav"), 100);

    std::atomic<int> seen { 0 };
    AudioScanner::setFileHook ([&] (const juce::File&) {
        ++seen;
        // One millisecond per file stretches the scan to at least 200 ms, enough to destroy the
        // library while it is still running.
        juce::Thread::sleep (1);
    });
    lib.rescanFolders ({ dir.getFullPathName() });
    ASSERT_TRUE (pumpUntil ([&] { return lib.getSamples().getNumChildren() > 0; }));
    EXPECT_TRUE (lib.isScanning());

    // No messages are pumped between this count and the destruction, so no further batch can be
    // applied in between and the file must hold this many entries.
    const int appliedBefore = lib.getSamples().getNumChildren();
    library = nullptr;
    const int seenAtEnd = seen.load();
    pumpMessages (50);
    EXPECT_EQ (seen.load(), seenAtEnd); // the scanner had ended

    const auto written = LibraryFiles::readTree (libraryFile ("Samples"));
    ASSERT_TRUE (written.tree.isValid());
    // only what the message thread applied, whole batches; nothing after the destruction
    EXPECT_EQ (written.tree.getNumChildren(), appliedBefore);
    // Fewer than 200 entries confirm that the scan was cut short and had not simply finished.
    EXPECT_LT (written.tree.getNumChildren(), 200);
}
