/*
 * Tests how the library starts, loads, saves and shuts down. Each test prepares files or a gate on
 * opening them, makes the library, and often destroys it by setting the fixture's pointer to null,
 * which stops the reader and writes the trees back. A second makeLibrary then shows what survived.
 * The gate, set with setOpenGate, is called with the file and whether it is opened for writing;
 * returning false makes that opening fail, and blocking inside it holds the thread that opens the
 * file.
 */
#include "app/MySharedData.h"
#include "library/LibraryReader.h"
#include "support/LibraryTestSupport.h"

#include <thread>

using namespace rivetta::test;

namespace
{
// Lists the child types in tree order, so a joined string checks both presence and order.
juce::StringArray childTypes (const juce::ValueTree& tree)
{
    juce::StringArray types;
    for (const auto& child : tree)
        types.add (child.getType().toString());
    return types;
}

// Reads one property of each child in order; a child without it adds an empty string, so gaps stay
// visible.
juce::StringArray titles (const juce::ValueTree& tree, const juce::Identifier& key = "title")
{
    juce::StringArray result;
    for (const auto& child : tree)
        result.add (child.getProperty (key).toString());
    return result;
}
} // namespace

TEST_F (LibraryTest, AFreshDataRootGetsItsFoldersOneLoadAndThePackList)
{
    // The reply is held back so that it cannot cause a further change message while the changes
    // are counted.
    service.setFault ("presets/list_packs/", StandInService::Fault::stall);
    auto& lib = makeLibrary();

    EXPECT_TRUE (libraryFolder().isDirectory());
    EXPECT_TRUE (userDataRoot().getChildFile ("Samples/Downloads").isDirectory());
    EXPECT_TRUE (libraryFile ("Settings").existsAsFile());
    EXPECT_EQ (libraryFile ("Settings").getSize(), 0);

    // Pumps for a fixed time instead of until the first change, so that an unwanted second one
    // would be counted too.
    pumpMessages (200);
    EXPECT_EQ (changes.count.load(), 1);

    EXPECT_EQ (childTypes (lib.getLibrary()).joinIntoString (","), "Packs,Presets,Samples,Tracks,directories");
    const auto dirs = lib.getLibrary().getChildWithName ("directories");
    ASSERT_EQ (dirs.getNumChildren(), 1);
    EXPECT_TRUE (dirs.getChild (0).hasType ("dir"));
    EXPECT_EQ (dirs.getChild (0)["path"].toString(), userDataRoot().getChildFile ("Samples/Downloads").getFullPathName());

    EXPECT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("presets/list_packs/").size() == 1; }));
    const auto sent = service.getRequestsTo ("presets/list_packs/");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0].method, "POST");
    EXPECT_EQ (sent[0].field ("product"), "Rivetta");
}

TEST_F (LibraryTest, MadeOnAWorkerWhileTheMessageThreadWaitsItCompletesAndConnectsOncePumped)
{
    juce::WaitableEvent entered;
    // Runs on whichever thread opens the file. It delays just the worker's reading of Settings,
    // which keeps the library half made while the message thread asks for it.
    LibraryFiles::setOpenGate ([&] (const juce::File& file, bool writing) {
        if (! writing && file.getFileName() == "Settings" && ! juce::MessageManager::existsAndIsCurrentThread())
        {
            entered.signal();
            juce::Thread::sleep (300); // the message thread asks meanwhile and has to wait
        }
        return true;
    });

    auto data = getSharedData();
    LibraryManager* fromWorker = nullptr;
    std::thread worker ([&] { fromWorker = data->getLibraryManager(); });
    ASSERT_TRUE (entered.wait (5000));
    // Called while the worker is still making the library: it has to wait and return the same
    // object, not make a second one. The worker must not wait for the message thread in turn, or
    // both would hang.
    auto* fromMessageThread = data->getLibraryManager();
    worker.join();

    // The join above comes first, because fromWorker is written on the other thread.
    ASSERT_EQ (fromWorker, fromMessageThread);
    // what wants the message thread was posted, not run on the worker
    EXPECT_FALSE (fromWorker->getLibrary().getChildWithName ("directories").isValid());
    EXPECT_TRUE (pumpUntil ([&] { return fromWorker->getLibrary().getChildWithName ("directories").isValid(); }));
    EXPECT_TRUE (pumpUntil ([&] { return fromWorker->isLoaded(); }));
    EXPECT_TRUE (pumpUntil ([&] { return service.getRequestsTo ("presets/list_packs/").size() == 1; }));
    // Lets open requests finish before this test gives up its hold on the shared data.
    pumpUntil ([&] { return ! fromWorker->adaptor.hasPendingRequests(); });
    data = nullptr;
}

TEST_F (LibraryTest, FilesRoundTripWithTypesOrderNumbersAndOwnership)
{
    const auto kept = dataRoot.getAppData().getChildFile ("kept folder");
    const auto gone = dataRoot.getAppData().getChildFile ("gone folder");
    ASSERT_TRUE (kept.createDirectory() && gone.createDirectory());

    auto& lib = makeLibrary();
    auto kick = entry ("Sample", "kick");
    kick.setProperty ("length", 1.5, nullptr).setProperty ("UID", 10003, nullptr);
    lib.getSamples().appendChild (kick, nullptr);
    lib.getSamples().appendChild (entry ("Sample", "snare").setProperty ("path", "/s/snare.wav", nullptr), nullptr);
    lib.getTracks().appendChild (entry ("Track", "song").setProperty ("UID", 10040, nullptr), nullptr);
    lib.scanPaths.add (kept);
    lib.scanPaths.add (gone);
    lib.uidCounter = 10050;
    OwnershipRecords::getShared().recordClip (42, 5);

    // Destroying the library is what saves it; the files are looked at from here on.
    library = nullptr;
    // Deleted after saving, so the stored list still names this folder and the next load has to
    // drop it.
    ASSERT_TRUE (gone.deleteRecursively());
    // records confirmed in the new run before the load join the stored ones
    OwnershipRecords::getShared().clear();
    OwnershipRecords::getShared().recordClip (42, 6);

    juce::StringArray files;
    for (const auto& f : libraryFolder().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        files.add (f.getFileName());
    files.sort (false);
    EXPECT_EQ (files.joinIntoString (","), "Ownership,Packs,Presets,Samples,Settings,Tracks");
    // Unlike the listing above, this one includes hidden files, so a hidden temporary file would
    // make it more than six.
    EXPECT_EQ (libraryFolder().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 6) << "no temporary file";

    auto& again = makeLibrary();
    const auto samples = again.getSamples();
    EXPECT_EQ (titles (samples).joinIntoString (","), "kick,snare");
    const auto loaded = samples.getChild (0);
    // Numbers must come back as numbers: a text format that returned "1.5" as a string would fail
    // here.
    EXPECT_TRUE (loaded["length"].isDouble());
    EXPECT_DOUBLE_EQ ((double) loaded["length"], 1.5);
    EXPECT_TRUE (loaded["title"].isString());
    EXPECT_EQ (loaded["title"].toString(), "kick");
    EXPECT_TRUE (loaded["UID"].isInt());
    EXPECT_EQ ((int) loaded["UID"], 10003);
    EXPECT_TRUE (samples["UID"].isInt());

    ASSERT_EQ (again.scanPaths.getNumPaths(), 1);
    EXPECT_EQ (again.scanPaths[0].getFullPathName(), kept.getFullPathName());
    // The stored counter wins over the highest entry: the entries end at 10040, yet numbering goes
    // on at 10050.
    EXPECT_EQ (again.uidCounter.load(), 10050);
    EXPECT_TRUE (OwnershipRecords::getShared().ownsClip (42, 5));
    EXPECT_TRUE (OwnershipRecords::getShared().ownsClip (42, 6));

    // a file made by hand, without the counter: numbering goes on after its highest entry
    library = nullptr;
    juce::ValueTree handMade ("Samples");
    handMade.appendChild (entry ("Sample", "a").setProperty ("UID", 10040, nullptr), nullptr);
    handMade.appendChild (entry ("Sample", "b").setProperty ("UID", 10012, nullptr), nullptr);
    writeLibraryFile ("Samples", handMade);
    // With the stored tracks gone, the numbers in Samples decide alone: the highest is 10040, not
    // the last one, 10012, so the counter starts at 10041.
    ASSERT_TRUE (libraryFile ("Tracks").deleteFile());
    EXPECT_EQ (makeLibrary().uidCounter.load(), 10041);
}

TEST_F (LibraryTest, AFileThatCannotBeOpenedIsKeptAndNotWrittenOver)
{
    juce::ValueTree samples ("Samples"), tracks ("Tracks");
    samples.appendChild (entry ("Sample", "stored sample"), nullptr);
    tracks.appendChild (entry ("Track", "stored track"), nullptr);
    writeLibraryFile ("Samples", samples);
    writeLibraryFile ("Tracks", tracks);
    const auto before = bytesOf (libraryFile ("Samples"));

    service.setFault ("presets/list_packs/", StandInService::Fault::stall);
    // Refuses reading of Samples but lets writing pass. The unchanged bytes at the end therefore
    // show that the library itself held back, not that the gate stopped it.
    LibraryFiles::setOpenGate ([] (const juce::File& file, bool writing) { return writing || file.getFileName() != "Samples"; });
    auto& lib = makeLibrary();
    pumpMessages (200);
    EXPECT_EQ (changes.count.load(), 1);
    EXPECT_EQ (lib.getSamples().getNumChildren(), 0);
    EXPECT_EQ (titles (lib.getTracks()).joinIntoString (","), "stored track");
    EXPECT_TRUE (libraryFile ("Samples").existsAsFile());

    // This entry is given up on purpose: saving it would replace stored content that was never
    // read.
    lib.getSamples().appendChild (entry ("Sample", "new"), nullptr);
    service.release();
    library = nullptr;
    EXPECT_EQ (bytesOf (libraryFile ("Samples")), before);
}

TEST_F (LibraryTest, AFailedWriteKeepsTheOldFileAndTheOthersAreWritten)
{
    juce::ValueTree tracks ("Tracks");
    tracks.appendChild (entry ("Track", "stored track"), nullptr);
    writeLibraryFile ("Tracks", tracks);
    const auto before = bytesOf (libraryFile ("Tracks"));

    auto& lib = makeLibrary();
    lib.getTracks().appendChild (entry ("Track", "lost"), nullptr);
    lib.getSamples().appendChild (entry ("Sample", "kept"), nullptr);
    // Set after the load, so that Tracks was read normally and fails just when it is saved.
    LibraryFiles::setOpenGate ([] (const juce::File& file, bool writing) { return ! (writing && file.getFileName() == "Tracks"); });
    library = nullptr;
    LibraryFiles::setOpenGate ({});

    EXPECT_EQ (bytesOf (libraryFile ("Tracks")), before);
    // A failed save must not leave its temporary file behind either.
    EXPECT_EQ (libraryFolder().findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
    EXPECT_EQ (titles (makeLibrary().getSamples()).joinIntoString (","), "kept");
}

TEST_F (LibraryTest, AnUnreadableFileIsKeptAsideAndItsTreeStartsEmpty)
{
    // The fixed seed gives the same bytes in every run.
    juce::Random random (7);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    ASSERT_TRUE (libraryFolder().createDirectory());
    ASSERT_TRUE (libraryFile ("Packs").replaceWithData (noise.getData(), noise.getSize()));

    auto& lib = makeLibrary();
    EXPECT_EQ (lib.getPacks().getNumChildren(), 0);
    // Unlike a file that cannot be opened, one that opens but cannot be understood is renamed. Its
    // name is then free, and the save below may write a new Packs without touching the old bytes.
    EXPECT_FALSE (libraryFile ("Packs").exists());
    EXPECT_EQ (bytesOf (libraryFile ("Packs (unreadable)")), noise);

    library = nullptr;
    EXPECT_TRUE (libraryFile ("Packs").existsAsFile());
    EXPECT_EQ (bytesOf (libraryFile ("Packs (unreadable)")), noise);
}

TEST_F (LibraryTest, DestroyingTheLibraryWhileTheReaderIsHeldWaitsForItsNextCheck)
{
    juce::ValueTree tracks ("Tracks");
    tracks.appendChild (entry ("Track", "stored track"), nullptr);
    writeLibraryFile ("Samples", juce::ValueTree ("Samples"));
    writeLibraryFile ("Tracks", tracks);
    const auto tracksBefore = bytesOf (libraryFile ("Tracks"));

    juce::WaitableEvent entered, released;
    std::atomic<bool> letGo { false };
    // Filled on the reader's thread and read on this one, hence the lock.
    juce::StringArray opened;
    juce::CriticalSection openedLock;
    LibraryFiles::setOpenGate ([&] (const juce::File& file, bool writing) {
        // Settings is left out, so the list holds just the files with library content.
        if (! writing && file.getFileName() != "Settings")
        {
            {
                const juce::ScopedLock sl (openedLock);
                opened.add (file.getFileName());
            }
            if (file.getFileName() == "Samples")
            {
                entered.signal();
                // The time limit keeps the test from hanging for good if the release never comes.
                released.wait (10000);
            }
        }
        return true;
    });

    // Returns without waiting for the load; the next line waits until the reader is inside the
    // gate.
    makeLibrary (false);
    ASSERT_TRUE (entered.wait (5000));

    // The destructor blocks this thread, so another one has to free the reader. letGo is set
    // before the signal: if the destructor really waits for the reader, the flag is true once it
    // returns.
    std::thread releaser ([&] {
        juce::Thread::sleep (100);
        letGo = true;
        released.signal();
    });
    library = nullptr;
    EXPECT_TRUE (letGo.load()) << "the destructor returned before the reader stopped";
    releaser.join();

    const juce::ScopedLock sl (openedLock);
    // Tracks was still to come when the library was destroyed; opening it would mean that the
    // reader ran on after the request to stop.
    EXPECT_EQ (opened.joinIntoString (","), "Samples") << "the reader stops at its next check";
    EXPECT_EQ (bytesOf (libraryFile ("Tracks")), tracksBefore) << "a file that was not loaded is not written";
}

TEST_F (LibraryTest, APresetIndexBoundBeforeTheLoadKeepsItsNodeAndGainsTheStoredEntries)
{
    juce::ValueTree presets ("Presets"), gain ("Gain");
    for (const char* name : { "Warm", "Loud" })
        gain.appendChild (juce::ValueTree ("preset").setProperty ("name", name, nullptr), nullptr);
    presets.appendChild (gain, nullptr);
    writeLibraryFile ("Presets", presets);

    // nothing is handed over before the message thread runs the posted load
    auto& lib = makeLibrary (false);
    // Code that holds this node from before the load must go on seeing the library's presets, so
    // the load has to fill it instead of replacing it.
    auto bound = lib.getProductPresets ("Gain");
    bound.appendChild (juce::ValueTree ("preset").setProperty ("name", "Warm", nullptr), nullptr);
    bound.appendChild (juce::ValueTree ("preset").setProperty ("name", "Init", nullptr), nullptr);
    EXPECT_FALSE (lib.isLoaded());

    ASSERT_TRUE (pumpUntil ([&] { return lib.isLoaded(); }));
    // Compares nodes, not content; a single child of Presets also rules out a second Gain beside
    // the bound one.
    EXPECT_EQ (lib.getPresets().getChildWithName ("Gain"), bound);
    EXPECT_EQ (lib.getPresets().getNumChildren(), 1);
    // The early entries stay in front, and a stored preset is added if its name is not there yet:
    // Warm is in both and appears once, Loud is new.
    EXPECT_EQ (titles (bound, "name").joinIntoString (","), "Warm,Init,Loud");
}

TEST_F (LibraryTest, EntriesMadeBeforeTheLoadAreNotDoubled)
{
    juce::ValueTree samples ("Samples");
    samples.appendChild (entry ("Sample", "stored").setProperty ("path", "/a/kick.wav", nullptr), nullptr);
    samples.appendChild (juce::ValueTree ("clip").setProperty ("id", 555, nullptr), nullptr);
    writeLibraryFile ("Samples", samples);

    auto& lib = makeLibrary (false);
    // The title differs from the stored one, so the path alone must reveal that both are the same
    // sample; the clip is matched by its "id".
    lib.getSamples().appendChild (entry ("Sample", "new").setProperty ("path", "/a/kick.wav", nullptr), nullptr);
    lib.getClip (555);
    ASSERT_TRUE (pumpUntil ([&] { return lib.isLoaded(); }));
    EXPECT_EQ (lib.getSamples().getNumChildren(), 2);
    // Of two matching entries the one already in memory stays.
    EXPECT_EQ (lib.getSamples().getChild (0)["title"].toString(), "new");
}
