/*
 * Runs the background rebuild of the preset index over real files and hand-made entries, and
 * checks what the library's index holds afterwards. The fixture's index is a handle on the
 * library's own tree, so entries added through it are input to the rebuild and the results appear
 * in it without another lookup. A run works on its own thread and its result reaches the tree
 * through the message thread, so tests pump messages before they look. Where timing matters, a
 * step hook called on the run's thread holds the run at a known point while the test acts.
 */
#include "support/PresetTestSupport.h"

#include "library/LibraryManager.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

namespace
{
// Gives the first match, or an invalid tree when there is none. A second entry of the same name
// would go unnoticed, which is why tests on duplicates use countNamed as well.
juce::ValueTree entryNamed (const juce::ValueTree& index, const juce::String& name)
{
    return index.getChildWithProperty ("name", name);
}

int countNamed (const juce::ValueTree& index, const juce::String& name)
{
    int n = 0;
    for (const auto& e : index)
        n += e.getProperty ("name").toString() == name ? 1 : 0;
    return n;
}

// The index is passed by value, but a ValueTree is a handle on a shared node, so appending here
// changes the caller's tree.
juce::ValueTree addEntry (juce::ValueTree index, std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree entry ("Preset");
    for (const auto& [key, value] : properties)
        entry.setProperty (key, value, nullptr);
    index.appendChild (entry, nullptr);
    return entry;
}
} // namespace

class PresetSearcherTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        reverb = std::make_unique<TestProcessor> (2, "Reverb");
        reverb->finishConstruction();
        reverb->rescanPresetFiles (true);
        index = shared->getLibraryManager()->getProductPresets ("Reverb");
    }

    void TearDown() override
    {
        // The processor goes first, while the shared data that the base class set up is still
        // there. Destroying it also stops a run in progress.
        reverb.reset();
        PresetTest::TearDown();
    }

    std::unique_ptr<TestProcessor> reverb;
    juce::ValueTree index;
};

TEST_F (PresetSearcherTest, RebuildReconcilesTheIndexWithTheFiles)
{
    addEntry (index, { { "name", "Ghost" } }); // neither store item nor file
    addEntry (index, { { "name", "Dup" }, { "pack", "P" }, { "id", 1 } });
    addEntry (index, { { "name", "Dup" }, { "pack", "P" }, { "id", 2 } });        // the later one stays
    addEntry (index, { { "name", "Store" }, { "id", 9 }, { "state", "00 01" } }); // store item without a file
    // Having only a path to a missing file, this entry is dropped, whereas "Store" stays because
    // of its id. The nameless entry below goes in spite of its id.
    addEntry (index, { { "name", "Gone" }, { "path", "/nowhere/Gone.fx" } });
    addEntry (index, { { "name", "" }, { "id", 4 } });

    const auto lead = writeText (presetsOf().getChildFile ("Drums/Lead.fx"),
                                 "<Preset name=\"Lead\" tags=\"file\" comments=\"from file\" state=\"00\"><asset id=\"3\"/></Preset>");
    // Entry and file disagree on purpose. Tags already in the entry win over the file's, the
    // missing comments and the asset are filled in from the file, and the pack follows the folder,
    // "Drums", not the entry's "Wrong".
    addEntry (index, { { "name", "Lead" }, { "preset_name", "Lead" }, { "tags", "mine" }, { "pack", "Wrong" }, { "path", lead.getFullPathName() } });

    writeText (presetsOf().getChildFile ("Keys/Pad.fx"),
               "<Preset name=\"Pad\" pack=\"Keys\" product_version=\"8.28\" tags=\"soft\" state=\"01 02\"><asset/></Preset>");
    const auto stray = writeText (presetsOf().getChildFile ("Stray.fx"), "<Preset name=\"Stray\" state=\"00\"/>");
    const auto broken = writeText (presetsOf().getChildFile ("User/Broken.fx"), "garbage, no XML");
    // Taken before the run, to prove that a file that cannot be parsed is neither rewritten nor
    // moved.
    const auto brokenBytes = bytesOf (broken);

    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;
    reverb->addChangeListener (&counter);

    reverb->rescanPresetFiles (false);
    // "Pad" exists only as a file so far, so its appearance in the index marks the hand-over. The
    // pumping after it lets the change message arrive, which is delivered later on the message
    // thread.
    ASSERT_TRUE (pumpUntil ([&] { return entryNamed (index, "Pad").isValid(); }));
    pumpMessages (20);
    // The counter is a local object and must be taken off before it goes out of scope. Change
    // messages can be merged into one, so the test asks for at least one and not for an exact
    // number.
    reverb->removeChangeListener (&counter);
    EXPECT_GT (counter.changes, 0);
    // The rebuild has to fill the existing tree. A new tree in its place would part the processor
    // from the library and from other holders of the handle.
    EXPECT_EQ (reverb->presetsTree, index);

    EXPECT_FALSE (entryNamed (index, "Ghost").isValid());
    EXPECT_FALSE (entryNamed (index, "Gone").isValid());
    EXPECT_FALSE (entryNamed (index, "").isValid());
    ASSERT_EQ (countNamed (index, "Dup"), 1);
    EXPECT_EQ ((int) entryNamed (index, "Dup").getProperty ("id"), 2);

    const auto store = entryNamed (index, "Store");
    ASSERT_TRUE (store.isValid());
    // Preset data stays in the file. The index drops it both from an entry that already had it and
    // from newly read files such as "Pad".
    EXPECT_FALSE (store.hasProperty ("state"));

    const auto pad = entryNamed (index, "Pad");
    EXPECT_EQ (pad.getProperty ("preset_name").toString(), "Pad");
    EXPECT_EQ (pad.getProperty ("pack").toString(), "Keys");
    EXPECT_EQ (pad.getProperty ("path").toString(), presetsOf().getChildFile ("Keys/Pad.fx").getFullPathName());
    EXPECT_EQ (pad.getProperty ("product_version").toString(), "8.28");
    EXPECT_EQ (pad.getProperty ("tags").toString(), "soft");
    EXPECT_FALSE (pad.hasProperty ("state"));

    const auto leadEntry = entryNamed (index, "Lead");
    EXPECT_EQ (leadEntry.getProperty ("tags").toString(), "mine");
    EXPECT_EQ (leadEntry.getProperty ("comments").toString(), "from file");
    EXPECT_EQ (leadEntry.getProperty ("pack").toString(), "Drums");
    EXPECT_EQ ((int) leadEntry.getChildWithName ("asset").getProperty ("id"), 3);

    // a loose file goes into its pack folder and is indexed there
    const auto moved = presetsOf().getChildFile ("User/Stray.fx");
    EXPECT_FALSE (stray.exists());
    EXPECT_TRUE (moved.existsAsFile());
    EXPECT_EQ (entryNamed (index, "Stray").getProperty ("path").toString(), moved.getFullPathName());
    EXPECT_EQ (entryNamed (index, "Stray").getProperty ("pack").toString(), "User");

    EXPECT_EQ (bytesOf (broken), brokenBytes);
    EXPECT_FALSE (entryNamed (index, "Broken").isValid());
}

TEST_F (PresetSearcherTest, FolderLinksToTheirOwnFoldersIndexEachFileOnceAndTheRebuildEnds)
{
    const auto lead = writeText (presetsOf().getChildFile ("User/Lead.fx"), "<Preset name=\"Lead\" state=\"00\"/>");
    const auto pad = writeText (presetsOf().getChildFile ("Keys/Pad.fx"), "<Preset name=\"Pad\" state=\"00\"/>");

    // one link to the processor's folder, then a second one deeper down
    const std::pair<const char*, juce::File> links[] = { { "User/All", presetsOf() }, { "Keys/Soft/Up", presetsOf() } };

    for (const auto& [link, target] : links)
    {
        SCOPED_TRACE (link);
        // The link's parent must exist before the link can be made, and "Keys/Soft" does not yet.
        ASSERT_TRUE (presetsOf().getChildFile (link).getParentDirectory().createDirectory());
        ASSERT_TRUE (target.createSymbolicLink (presetsOf().getChildFile (link), false));

        reverb->rescanPresetFiles (false);
        ASSERT_TRUE (pumpUntil ([&] { return ! reverb->isSearchingPresets(); }, 10000)) << "the rebuild never ends";
        pumpMessages (20);

        // The total catches any extra entry, whatever its name. The paths checked below must be
        // the direct ones, not a longer way round through a link.
        EXPECT_EQ (index.getNumChildren(), 2);
        EXPECT_EQ (countNamed (index, "Lead"), 1);
        EXPECT_EQ (entryNamed (index, "Lead")["path"].toString(), lead.getFullPathName());
        EXPECT_EQ (entryNamed (index, "Lead")["pack"].toString(), "User");
        EXPECT_EQ (countNamed (index, "Pad"), 1);
        EXPECT_EQ (entryNamed (index, "Pad")["path"].toString(), pad.getFullPathName());

        // and a save, which looks for other copies of its name, answers at once and moves nothing
        reverb->createMetaAndStateTrees();
        // The save targets the file that already exists. Seen through the link, that same file
        // looks like another copy of the name and must not be put aside.
        reverb->getMetaTree().setProperty ("name", "Lead", nullptr);
        ASSERT_TRUE (reverb->savePresetFile());
        EXPECT_TRUE (lead.existsAsFile());
        EXPECT_EQ (lead.getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);
        // The next round adds a link and starts its own rebuild, so the searcher has to be idle
        // first.
        ASSERT_TRUE (pumpUntil ([&] { return ! reverb->isSearchingPresets(); }, 10000));
    }
}

TEST_F (PresetSearcherTest, EditsMadeMeanwhileOnTheMessageThreadSurvive)
{
    writeText (presetsOf().getChildFile ("Keys/Pad.fx"), "<Preset name=\"Pad\" tags=\"soft\" state=\"00\"/>");
    auto keep = addEntry (index, { { "name", "Kept" }, { "id", 5 } });

    // The run signals "reached" at its first step and then blocks until "release", so the edits
    // below fall inside the run for certain. The time limits keep a failing test from hanging.
    juce::WaitableEvent reached, release;
    std::atomic<int> steps { 0 };
    reverb->presetSearcher->stepHook = [&] {
        if (steps++ == 0)
        {
            reached.signal();
            release.wait (5000);
        }
    };

    reverb->rescanPresetFiles (false);
    ASSERT_TRUE (reached.wait (5000));
    keep.setProperty ("price", 2, nullptr); // the message thread edits while the run works
    addEntry (index, { { "name", "Late" }, { "id", 6 } });
    release.signal();

    ASSERT_TRUE (pumpUntil ([&] { return entryNamed (index, "Pad").isValid(); }));
    EXPECT_EQ ((int) keep.getProperty ("price"), 2);
    // This entry did not exist when the run began. The hand-over must therefore merge into the
    // tree as it is at that moment instead of putting back an earlier picture of it.
    EXPECT_TRUE (entryNamed (index, "Late").isValid());
    EXPECT_EQ (countNamed (index, "Pad"), 1);
}

TEST_F (PresetSearcherTest, DestroyingTheProcessorStopsTheRunWithoutHandingOver)
{
    // Many files, so plenty of steps are still ahead when the run is stopped.
    for (int i = 0; i < 20; ++i)
        writeText (presetsOf().getChildFile ("User/P" + juce::String (i) + ".fx"), "<Preset a=\"1\" b=\"2\"/>");
    addEntry (index, { { "name", "Ghost" } });

    juce::WaitableEvent reached;
    // Atomic, because the hook counts on the run's thread and the test reads the value on the
    // message thread.
    std::atomic<int> stepsAfterStop { 0 };
    auto* searcher = reverb->presetSearcher.get();
    searcher->stepHook = [&] {
        // Reached only by steps begun after the stop request. The step held below does not count,
        // as it was entered before the request.
        if (searcher->threadShouldExit())
        {
            ++stepsAfterStop;
            return;
        }
        reached.signal();
        // holds the run mid-way until the stop request
        while (! searcher->threadShouldExit())
            juce::Thread::sleep (1);
    };

    reverb->rescanPresetFiles (false);
    ASSERT_TRUE (reached.wait (5000));
    reverb.reset();
    // Gives a hand-over that was wrongly posted its chance to arrive; without this the checks
    // below could pass too early.
    pumpMessages (100);

    // One more step may begin before the run notices the request, but not the rest of the twenty
    // files.
    EXPECT_LE (stepsAfterStop.load(), 1);
    EXPECT_TRUE (entryNamed (index, "Ghost").isValid()); // nothing was handed over
    EXPECT_FALSE (entryNamed (index, "P0").isValid());
}

TEST_F (PresetSearcherTest, ARunningRebuildIsNotStartedTwice)
{
    juce::WaitableEvent reached, release;
    std::atomic<int> firstSteps { 0 };
    reverb->presetSearcher->stepHook = [&] {
        if (firstSteps++ == 0)
        {
            reached.signal();
            release.wait (5000);
        }
    };

    reverb->rescanPresetFiles (false);
    ASSERT_TRUE (reached.wait (5000));
    // The first run is held inside its hook, so it is certainly still active and the second start
    // must be refused.
    EXPECT_FALSE (reverb->presetSearcher->startRebuild());
    release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return ! reverb->presetSearcher->isThreadRunning(); }));
    pumpMessages (20);
    // With the first run over, a start is accepted again. The hook no longer blocks, since its
    // counter is past zero.
    EXPECT_TRUE (reverb->presetSearcher->startRebuild());
    ASSERT_TRUE (pumpUntil ([&] { return ! reverb->presetSearcher->isThreadRunning(); }));
}
