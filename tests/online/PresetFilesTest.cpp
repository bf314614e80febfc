/*
 * Checks how a processor saves, finds, loads, indexes and downloads its .fx preset files, and how
 * store records merge into the preset index. The tests put files into the preset folder or replies
 * into a substitute transport, call the processor, and then look at the folder, the parameters and
 * the counted requests. Work that ends later is awaited by pumping messages until a condition
 * holds; where nothing may happen, messages are pumped for a fixed time before the check. A copy
 * that loses its name to another is expected to remain under a "(replaced ...)" name.
 */
#include "support/PresetTestSupport.h"

#include "support/ScopedNoFileOverride.h"

#include <gtest/gtest.h>
#include <thread>

using namespace rivetta::test;

namespace
{
// Two lower-case hex digits per byte, one space between pairs, none at either end. A plain walk: a
// std::regex recurses once per character and overflows the stack on a long state.
bool isSpacedLowerCaseHex (const juce::String& text)
{
    const auto isDigit = [] (juce::juce_wchar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    int i = 0;

    // The position within each group of three decides what is allowed: digits at 0 and 1, a space
    // at 2.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++i)
        if (i % 3 == 2 ? *p != ' ' : ! isDigit (*p))
            return false;

    // The text has to end right after a pair. "00 0f" has 5 characters and 5 % 3 is 2, while "00 "
    // with 3 and a lone "0" with 1 are refused, as is an empty text.
    return i >= 2 && i % 3 == 2;
}

juce::Array<juce::File> allFilesBelow (const juce::File& folder)
{
    juce::Array<juce::File> files;
    // No filter on the extension, so copies kept aside and leftover temporary files are found too.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        files.add (entry.getFile());
    return files;
}
} // namespace

// Gives each test a processor of its own, ready to save and load. The processor is a member, so it
// is constructed before SetUp runs and destroyed after TearDown; the base setup therefore falls
// between its constructor and finishConstruction().
class PresetFilesTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        reverb.finishConstruction();
    }

    TestProcessor reverb { 2, "Reverb" };
};

//==============================================================================
TEST_F (PresetFilesTest, SaveChoosesThePackByAccountAndRemovesOtherCopies)
{
    ServiceSettings::setPrivilegedAccounts ({ "admin@example.com" });

    struct Case
    {
        const char* email;
        const char* metaName;
        const char* metaPresetName;
        const char* metaPack;
        const char* expectedRelative;
    };

    // The pack wish counts only for a privileged account, so the player's "Core" ends in User.
    // Without a wish a privileged account saves to Core. The address is compared ignoring case but
    // as a whole: the fourth one merely contains the privileged address and gets User. The last
    // case shows preset_name standing in for a missing name.
    const Case cases[] = {
        { "player@example.com", "Bass", nullptr, "Core", "User/Bass.fx" },
        { "Admin@Example.com", "Bass", nullptr, nullptr, "Core/Bass.fx" },
        { "Admin@Example.com", "Bass", nullptr, "Drums", "Drums/Bass.fx" },
        { "xadmin@example.com.evil", "Bass", nullptr, nullptr, "User/Bass.fx" },
        { "player@example.com", nullptr, "Pad", nullptr, "User/Pad.fx" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.email) + " " + c.expectedRelative);
        // Files of the case before would disturb the count of copies kept aside below.
        presetsOf().deleteRecursively();
        signIn (c.email);

        // older copies where an earlier save or a download put them
        writeText (presetsOf().getChildFile ("Core/Bass.fx"), "old");
        writeText (presetsOf().getChildFile ("Bass.fx"), "old");

        // Fresh trees drop the properties of the case before; otherwise "Bass" would still be
        // there when the last case sets only preset_name. The handle is fetched afterwards so that
        // it refers to the new tree.
        reverb.createMetaAndStateTrees();
        auto meta = reverb.getMetaTree();
        if (c.metaName != nullptr)
            meta.setProperty ("name", c.metaName, nullptr);
        if (c.metaPresetName != nullptr)
            meta.setProperty ("preset_name", c.metaPresetName, nullptr);
        if (c.metaPack != nullptr)
            meta.setProperty ("pack", c.metaPack, nullptr);

        ASSERT_TRUE (reverb.savePresetFile());

        const auto target = presetsOf().getChildFile (c.expectedRelative);
        ASSERT_TRUE (target.existsAsFile());

        // The name stored in the file has to agree with the file's own name, also when it came
        // from preset_name.
        const auto name = target.getFileNameWithoutExtension();
        auto xml = juce::XmlDocument::parse (target);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("preset_name"), name);
        // the file says which pack it lies in, not what the meta tree asked for
        if (xml->hasAttribute ("pack"))
            EXPECT_EQ (xml->getStringAttribute ("pack"), target.getParentDirectory().getFileName());

        // The "Pad" case is left out, since the old files bear another name and are no copies of
        // it.
        if (name == "Bass")
        {
            EXPECT_FALSE (presetsOf().getChildFile ("Bass.fx").exists());
            EXPECT_EQ (presetsOf().getChildFile ("Core/Bass.fx").existsAsFile(), target.getParentDirectory().getFileName() == "Core");

            // the other copies made way under dated names, none deleted (a save in Core replaces its own file)
            int keptAside = 0;
            for (const auto& f : allFilesBelow (presetsOf()))
                if (f.getFileName().startsWith ("Bass.fx (replaced ") && f.loadFileAsString() == "old")
                    ++keptAside;
            // Two old copies were written. A save in User or Drums moves both aside, which gives
            // 2; a save in Core overwrites one of them and moves only the loose Bass.fx, which
            // gives 1.
            EXPECT_EQ (keptAside, target.getParentDirectory().getFileName() == "Core" ? 1 : 2);
        }
    }
}

// The parameter is set before the save and not touched afterwards, so the state read from the
// processor at the end must match the saved one byte for byte.
TEST_F (PresetFilesTest, FileFormatHoldsTheMetaInOrderAndTheExactStateChunk)
{
    auto meta = reverb.getMetaTree();
    meta.setProperty ("name", "Bass", nullptr);
    meta.setProperty ("tags", "warm", nullptr);
    reverb.getParam (0)->setValueInUnits (0.25f);
    ASSERT_TRUE (reverb.savePresetFile());

    const auto file = presetsOf().getChildFile ("User/Bass.fx");
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // Taking out the carriage returns must shorten the text by the number of line feeds, so there
    // are as many of one as of the other. With the first line checked above, this shows that lines
    // end in CR LF.
    EXPECT_EQ (text.removeCharacters ("\r").length(), text.length() - text.retainCharacters ("\n").length());

    auto xml = juce::XmlDocument::parse (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Preset");

    juce::StringArray order;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        order.add (xml->getAttributeName (i));
    // The meta properties come first, in the order in which they were set; what the save adds
    // follows, with preset_name last.
    EXPECT_EQ (order.joinIntoString (","), "name,tags,product_name,product_version,state,preset_name");
    EXPECT_EQ (xml->getStringAttribute ("product_name"), "Reverb");
    EXPECT_EQ (xml->getStringAttribute ("product_version"), "8.28");
    EXPECT_EQ (xml->getStringAttribute ("preset_name"), "Bass");

    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "asset");
    EXPECT_EQ (xml->getChildElement (0)->getNumAttributes(), 0);

    EXPECT_TRUE (isSpacedLowerCaseHex (xml->getStringAttribute ("state")));

    juce::MemoryBlock decoded, chunk;
    // Decoded before comparing, so the check is on the bytes a host would receive and not on their
    // spelling.
    ASSERT_TRUE (PresetFiles::fromHex (xml->getStringAttribute ("state"), decoded));
    reverb.getStateInformation (chunk);
    EXPECT_EQ (decoded, chunk);
}

TEST_F (PresetFilesTest, HexTextRoundTripsAndRefusesWhatIsNoHex)
{
    const juce::uint8 raw[] = { 0x00, 0x0f, 0xa0, 0xff, 0x42 };
    const auto hex = PresetFiles::toHex (raw, sizeof (raw));
    EXPECT_EQ (hex, "00 0f a0 ff 42");

    juce::MemoryBlock back;
    ASSERT_TRUE (PresetFiles::fromHex (hex, back));
    EXPECT_EQ (back, juce::MemoryBlock (raw, sizeof (raw)));
    // The block still holds the bytes of the first call. It equals raw again afterwards, so
    // fromHex replaces the content and does not append.
    ASSERT_TRUE (PresetFiles::fromHex ("00\r\n0F-A0 fF,42", back)); // separators and case do not matter
    EXPECT_EQ (back, juce::MemoryBlock (raw, sizeof (raw)));

    // Separators may be skipped, but a letter beyond f is an error, and so is a digit without a
    // partner: "abc" leaves the c alone.
    EXPECT_FALSE (PresetFiles::fromHex ("0g", back));
    EXPECT_FALSE (PresetFiles::fromHex ("abc", back));
    EXPECT_TRUE (PresetFiles::toHex (nullptr, 0).isEmpty());
}

//==============================================================================
TEST_F (PresetFilesTest, LoadTakesTheNewestCopyAndAppliesItsState)
{
    // Each file takes the value the parameter has at that moment, so the loaded value tells which
    // copy was read: 0.2 from User or 0.8 from Drums.
    reverb.getParam (0)->setValueInUnits (0.2f);
    const auto older = makePresetFile (reverb, "Lead", "User");
    reverb.getParam (0)->setValueInUnits (0.8f);
    const auto newer = makePresetFile (reverb, "Lead", "Drums");
    // The times are set by hand because two files written in quick succession could carry the same
    // one. Months count from 0, so both dates are in January.
    older.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0));
    newer.setLastModificationTime (juce::Time (2024, 0, 1, 0, 0));

    // A value found in neither file, so that reaching 0.8 can only come from the load.
    reverb.getParam (0)->setValueInUnits (0.5f);
    reverb.loadPresetFile ("Lead");
    EXPECT_EQ (reverb.getCurrentPresetName(), "Lead");
    // The name is current as soon as the call returns, but the parameter may follow later, so
    // value and idle state are awaited.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (reverb.getParam (0)->getValueInUnits() - 0.8f) < 1.0e-4f && ! reverb.isBusy(); }));
    EXPECT_TRUE (newer.existsAsFile());
    EXPECT_FALSE (older.exists());
    EXPECT_EQ (older.getParentDirectory().findChildFiles (juce::File::findFiles, false, "Lead.fx (replaced *)").size(), 1)
        << "the older copy is kept aside, not deleted";
    EXPECT_TRUE (reverb.pendingPresetName.isEmpty());

    // the current preset again: nothing happens
    reverb.getParam (0)->setValueInUnits (0.3f);
    reverb.loadPresetFile ("Lead");
    // Gives a load started by mistake the time to show itself before the value is checked.
    pumpMessages (100);
    EXPECT_NEAR (reverb.getParam (0)->getValueInUnits(), 0.3f, 1.0e-4f);

    // a host state made another preset current: loading "Lead" works again
    juce::MemoryBlock hostChunk;
    reverb.getStateInformation (hostChunk);
    reverb.createMetaAndStateTrees();
    reverb.getMetaTree().setProperty ("name", "Host Song", nullptr);
    reverb.setStateInformation (hostChunk.getData(), (int) hostChunk.getSize());
    // The host state has to be settled before the next load, or the two could overlap.
    ASSERT_TRUE (pumpUntil ([&] { return ! reverb.isBusy(); }));
    reverb.loadPresetFile ("Lead");
    EXPECT_EQ (reverb.getCurrentPresetName(), "Lead");
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (reverb.getParam (0)->getValueInUnits() - 0.8f) < 1.0e-4f; }));
}

TEST_F (PresetFilesTest, OldOrUnversionedFilesMakeTheMainInstanceAskForTheRecord)
{
    makeMainInstance (reverb);
    const auto file = makePresetFile (reverb, "Lead");

    struct Case
    {
        const char* version;
        int expectedRequests;
    };

    // The limit lies between 8.17 and 8.18, and an empty version counts as old. Requests are
    // counted over the whole test, so the expected totals are 1, 2 and 2.
    const Case cases[] = { { "8.17", 1 }, { "", 1 }, { "8.18", 0 } };
    int total = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        setRootAttribute (file, "product_version", c.version);
        // After the first round "Lead" is the current preset, and loading the current preset does
        // nothing. Fresh trees make the next load a real one.
        reverb.createMetaAndStateTrees();
        reverb.loadPresetFile ("Lead");
        ASSERT_EQ (reverb.getCurrentPresetName(), "Lead");

        total += c.expectedRequests;
        if (c.expectedRequests > 0)
            EXPECT_TRUE (pumpUntil ([&] { return countRequests ("presets/get_preset/") >= total; }));
        // Runs in the round without a request too: the total must still hold after the extra time,
        // which also catches a second request for the same load.
        pumpMessages (150);
        EXPECT_EQ (countRequests ("presets/get_preset/"), total);
        // The next round rewrites the file and loads again, so this load has to be over first.
        ASSERT_TRUE (pumpUntil ([&] { return ! reverb.isBusy(); }));
    }
}

TEST_F (PresetFilesTest, AMissingPresetIsDownloadedOnceUntilItsDownloadEnded)
{
    // the download stays in flight: a failed one would end the pending load by itself
    transport->holdRequestsTo ("presets/download_preset/");
    reverb.loadPresetFile ("Missing");
    // Waiting for the request makes sure that the download is marked before the repeated calls
    // below.
    ASSERT_TRUE (pumpUntil ([&] { return countRequests ("presets/download_preset/") == 1; }));
    EXPECT_EQ (reverb.pendingPresetName, "Missing");

    // the download target lies in the processor's folder, where the name resolves
    const auto request = transport->getRequests().getLast();
    EXPECT_EQ (request.target, presetsOf().getChildFile ("Missing.fx"));

    reverb.requestPresetDownload ("Missing");
    TestProcessor other (2, "Reverb"); // the marker is shared by all processors
    other.requestPresetDownload ("Missing");
    // Both repeated requests get time to reach the transport; the count stays at 1 because the
    // first download has not ended.
    pumpMessages (150);
    EXPECT_EQ (countRequests ("presets/download_preset/"), 1);

    // Ending the download clears the pending name and the marker together. The next request for
    // the same name therefore goes out and makes the count 2.
    reverb.presetDownloadEnded ("Missing");
    EXPECT_TRUE (reverb.pendingPresetName.isEmpty());
    reverb.requestPresetDownload ("Missing");
    transport->release();
    EXPECT_TRUE (pumpUntil ([&] { return countRequests ("presets/download_preset/") == 2; }));

    // without a service nothing can arrive, so nothing is left pending or marked
    ServiceSettings::setWebServiceEndpoint ({});
    reverb.loadPresetFile ("Elsewhere");
    EXPECT_TRUE (reverb.pendingPresetName.isEmpty());
    ServiceSettings::setWebServiceEndpoint ("https://service.invalid/api/");
    // A marker left by the attempt without a service would swallow this request, so a count of 3
    // shows that there was none.
    reverb.requestPresetDownload ("Elsewhere");
    EXPECT_TRUE (pumpUntil ([&] { return countRequests ("presets/download_preset/") == 3; }));
}

// Each text is put where "Lead" resolves to and then loaded. The refusal must leave file, trees,
// parameter and current name as they were. Indexing the same file is checked separately, since it
// needs less than loading does.
TEST_F (PresetFilesTest, ABrokenOrForeignFileIsRefusedAndKept)
{
    TestProcessor gain (2, "Gain");
    gain.finishConstruction();
    const auto gainFile = makePresetFile (gain, "Lead");
    const auto gainText = gainFile.loadFileAsString();

    struct Case
    {
        const char* what;
        juce::String text;
        bool indexable; // parses with attributes: the index may read its metadata
    };

    // The cases fail at successive stages: parsing, attributes, hex text, value tree, and at last
    // a complete preset whose state belongs to a different processor. "01 02 03" is proper hex and
    // fails only when its three bytes are read as a tree.
    const Case cases[] = {
        { "not XML", "this is <not xml", false },
        { "root without attributes", "<?xml version=\"1.0\"?>\r\n<Preset><asset/></Preset>", false },
        { "state decoding to no bytes", "<Preset name=\"Lead\" product_version=\"8.28\" state=\" \"/>", true },
        { "state that is no hex", "<Preset name=\"Lead\" product_version=\"8.28\" state=\"zz 01\"/>", true },
        { "state that is no value tree", "<Preset name=\"Lead\" product_version=\"8.28\" state=\"01 02 03\"/>", true },
        { "another processor's state", gainText, true },
    };

    // A name other than "Lead" is needed, because loading the preset that is already current would
    // return without reading the file.
    reverb.getMetaTree().setProperty ("name", "Current", nullptr);
    reverb.getParam (0)->setValueInUnits (0.4f);
    const auto target = presetsOf().getChildFile ("User/Lead.fx");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeText (target, c.text);
        const auto before = bytesOf (target);
        // This copies the handle, not the tree, and == compares identity. The check below would
        // therefore also notice an equal tree put in its place.
        const auto meta = reverb.getMetaTree();
        const auto state = reverb.stateTree;
        const auto generation = reverb.getLoadGeneration();

        reverb.loadPresetFile ("Lead");
        pumpMessages (50);

        EXPECT_EQ (bytesOf (target), before);
        EXPECT_EQ (reverb.getMetaTree(), meta);
        EXPECT_EQ (reverb.stateTree, state);
        // A refused file must not count as a load, so the generation stays the same.
        EXPECT_EQ (reverb.getLoadGeneration(), generation);
        EXPECT_EQ (reverb.getCurrentPresetName(), "Current");
        EXPECT_NEAR (reverb.getParam (0)->getValueInUnits(), 0.4f, 1.0e-4f);
        EXPECT_TRUE (reverb.pendingPresetName.isEmpty()); // a fixed file loads next time

        // The index takes a file whose state cannot be loaded, as long as its attributes can be
        // read. Whatever the answer, the file has to survive unchanged.
        EXPECT_EQ (reverb.addPresetFileToIndex (target.getFullPathName()), c.indexable);
        EXPECT_TRUE (target.existsAsFile());
        EXPECT_EQ (bytesOf (target), before);
    }
}

//==============================================================================
TEST_F (PresetFilesTest, NamesAndPacksFromOutsideStayInsideTheProcessorsFolder)
{
    ServiceSettings::setPrivilegedAccounts ({ "admin@example.com" });
    signIn ("admin@example.com");

    // Together with the packs this makes 18 saves. The account is privileged, so the pack wishes
    // are followed and not replaced by User.
    const juce::StringArray names { "../../evil", "a/b", "a\\b", "..", "*", "" };
    const juce::StringArray packs { "../x", "", "/abs" };
    const auto root = AppFolders::getUserAppDataFolder();

    for (const auto& name : names)
    {
        for (const auto& pack : packs)
        {
            SCOPED_TRACE ("name '" + name + "' pack '" + pack + "'");
            reverb.createMetaAndStateTrees();
            reverb.getMetaTree().setProperty ("name", name, nullptr);
            reverb.getMetaTree().setProperty ("pack", pack, nullptr);

            const bool saved = reverb.savePresetFile();
            // The first three names still have usable characters once their separators and leading
            // dots are gone. The others leave nothing to name a file with, and the save answers
            // false.
            EXPECT_EQ (saved, name != ".." && name != "*" && name.isNotEmpty());

            // The search starts at the app data folder instead of the preset folder, so that a
            // file outside the latter is met. Files that are neither presets nor named after
            // "evil" are passed over; the second condition also covers copies kept aside, whose
            // names no longer end in .fx.
            for (const auto& f : allFilesBelow (root))
                if (f.hasFileExtension ("fx") || f.getFileName().containsIgnoreCase ("evil"))
                    EXPECT_TRUE (f.isAChildOf (presetsOf())) << f.getFullPathName();
        }
    }

    // each save of a name replaces its copy in the previous pack
    EXPECT_TRUE (presetsOf().getChildFile ("abs/evil.fx").existsAsFile());
    // "a/b" and "a\b" both lose their separator and become the same preset "ab". The last pack in
    // the list, "/abs", becomes "abs", which is why both files end there.
    EXPECT_TRUE (presetsOf().getChildFile ("abs/ab.fx").existsAsFile());
    // The copies from the earlier packs were moved aside, and under their new names they do not
    // count as presets: only evil and ab remain.
    EXPECT_EQ (PresetFiles::findPresetFiles (presetsOf(), true).size(), 2);
}

TEST_F (PresetFilesTest, ResolvingNeverDeletesFoldersOrMatchesByWildcard)
{
    const auto a = writeText (presetsOf().getChildFile ("User/Lead.fx"), "a");
    const auto b = writeText (presetsOf().getChildFile ("Drums/Lead.fx"), "b");
    // A folder with the name of a preset file. It has just been created and is newer than both
    // files, so a search that took folders for presets would choose it.
    const auto folder = presetsOf().getChildFile ("Keys/Lead.fx");
    ASSERT_TRUE (folder.createDirectory());
    a.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0));
    b.setLastModificationTime (juce::Time (2021, 0, 1, 0, 0));

    // The wildcard names are tried while both files are still in place, because a match would
    // already move the older one aside.
    EXPECT_TRUE (reverb.resolvePresetFile ("*").isEmpty());
    EXPECT_TRUE (reverb.resolvePresetFile ("?ead").isEmpty());
    EXPECT_TRUE (a.existsAsFile());
    EXPECT_TRUE (b.existsAsFile());

    EXPECT_EQ (reverb.resolvePresetFile ("lead"), b.getFullPathName()); // names compare ignoring case
    // Finding the newest copy is not a mere lookup: it also takes the name away from the older
    // copies.
    EXPECT_FALSE (a.exists());
    EXPECT_TRUE (folder.isDirectory());

    reverb.getMetaTree().setProperty ("name", "Lead", nullptr);
    // Saving clears other copies of the name as well, so the folder has to survive that path too.
    ASSERT_TRUE (reverb.savePresetFile());
    EXPECT_TRUE (folder.isDirectory());
}

//==============================================================================
TEST_F (PresetFilesTest, StoreRecordsMergeIntoTheirEntry)
{
    reverb.rescanPresetFiles (true);

    auto record = [] (int id, const char* pack) {
        juce::ValueTree r ("Preset");
        r.setProperty ("name", "Lead", nullptr);
        r.setProperty ("product_name", "Reverb", nullptr);
        r.setProperty ("id", id, nullptr);
        r.setProperty ("pack", pack, nullptr);
        return r;
    };

    // Resets the entry to known properties. "extra" occurs in no record, so its absence later
    // shows a replacement and its presence shows that the entry was left alone. A negative id
    // would leave the property out.
    auto fresh = [this] (int id, const char* pack) {
        auto entry = reverb.getOrCreatePresetTree ("Lead");
        entry.removeAllProperties (nullptr);
        entry.setProperty ("name", "Lead", nullptr);
        if (id >= 0)
            entry.setProperty ("id", id, nullptr);
        entry.setProperty ("pack", pack, nullptr);
        entry.setProperty ("extra", "kept", nullptr);
        return entry;
    };

    // another store item of another pack: untouched
    auto entry = fresh (5, "Drums");
    // Name alone is not enough to match: here both the id and the pack differ.
    reverb.readPresetMetadata (record (6, "Keys"), true);
    EXPECT_EQ ((int) entry.getProperty ("id"), 5);
    EXPECT_EQ (entry.getProperty ("extra").toString(), "kept");

    // same name and pack: replaced wholesale
    entry = fresh (5, "Drums");
    // The ids differ, 5 against 6, but the pack matches when case is ignored, and that suffices
    // for the record to take over the entry.
    reverb.readPresetMetadata (record (6, "drums"), true);
    EXPECT_EQ ((int) entry.getProperty ("id"), 6);
    EXPECT_FALSE (entry.hasProperty ("extra"));

    // "owned" only from the service, and never taken back
    for (bool fromService : { false, true })
    {
        entry = fresh (5, "Drums");
        auto r = record (5, "Drums");
        r.setProperty ("owned", true, nullptr);
        reverb.readPresetMetadata (r, fromService);
        EXPECT_EQ ((bool) entry.getProperty ("owned", false), fromService);
    }
    {
        // Builds on the last round above, which left the entry owned. The service's own "false"
        // does not change that.
        auto r = record (5, "Drums");
        r.setProperty ("owned", false, nullptr);
        reverb.readPresetMetadata (r, true);
        EXPECT_TRUE ((bool) entry.getProperty ("owned", false));
    }

    // links to preset files are not kept; obsolete keys go
    entry = fresh (5, "Drums");
    for (const auto* key : { "presetGroup", "preset_group", "group", "userEmail", "pluginVersion",
                             "crateyard_asset_id", "crateyard_producer_name" })
        entry.setProperty (key, "old", nullptr);
    auto links = record (5, "Drums");
    links.setProperty ("download_link", "https://store.example/Lead.fx", nullptr);
    // The price shows that the rest of the record is merged although its link is dropped.
    links.setProperty ("price", 3, nullptr);
    reverb.readPresetMetadata (links, true);
    EXPECT_FALSE (entry.hasProperty ("download_link"));
    EXPECT_EQ ((int) entry.getProperty ("price"), 3);
    for (const auto* key : { "presetGroup", "preset_group", "group", "userEmail", "pluginVersion",
                             "crateyard_asset_id", "crateyard_producer_name" })
        EXPECT_FALSE (entry.hasProperty (key)) << key;
    // Only the extension differs from the link before, so it is the kind of file that decides.
    links.setProperty ("download_link", "https://store.example/Lead.mp3", nullptr);
    reverb.readPresetMetadata (links, true);
    EXPECT_EQ (entry.getProperty ("download_link").toString(), "https://store.example/Lead.mp3");
}

// The ids are equal in both halves, so the versions alone decide: first 8.30 here against 8.20 in
// the store, then the other way round.
TEST_F (PresetFilesTest, StoreVersionsDecideBetweenKeepingAndFetchingAgain)
{
    reverb.rescanPresetFiles (true);
    const auto file = writeText (presetsOf().getChildFile ("User/Lead.fx"), "<Preset name=\"Lead\"/>");

    auto entry = reverb.getOrCreatePresetTree ("Lead");
    entry.setProperty ("id", 5, nullptr);
    entry.setProperty ("product_version", 8.30, nullptr);

    juce::ValueTree r ("Preset");
    r.setProperty ("name", "Lead", nullptr);
    r.setProperty ("product_name", "Reverb", nullptr);
    r.setProperty ("id", 5, nullptr);
    r.setProperty ("product_version", 8.20, nullptr);
    r.setProperty ("tags", "store", nullptr);

    // the local copy is newer: the record is ignored
    reverb.readPresetMetadata (r, true);
    EXPECT_FALSE (entry.hasProperty ("tags"));
    EXPECT_TRUE (file.existsAsFile());

    // the store's copy is newer: it is fetched, and the local file stays until the download has
    // arrived whole; then the newer file takes the name and the old one is kept aside
    entry.setProperty ("product_version", 8.20, nullptr);
    r.setProperty ("product_version", 8.30, nullptr);
    // Dated back so that the downloaded file is clearly the newer one when the two compete for the
    // name.
    file.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0));
    const juce::String download ("<Preset name=\"Lead\" product_name=\"Reverb\" state=\"00\"/>");
    // Holding the request leaves a moment between asking and arriving, in which the old file can
    // be checked.
    transport->holdRequestsTo ("presets/download_preset/");
    transport->setReply ("presets/download_preset/", download);

    reverb.readPresetMetadata (r, true);
    // The metadata is taken over at once, without waiting for the download.
    EXPECT_EQ (entry.getProperty ("tags").toString(), "store");
    ASSERT_TRUE (pumpUntil ([&] { return transport->getNumHeld() == 1; }));
    EXPECT_EQ (file.loadFileAsString(), "<Preset name=\"Lead\"/>");

    transport->release();
    EXPECT_TRUE (pumpUntil ([&] { return file.loadFileAsString() == download; }));
    EXPECT_EQ (countRequests ("presets/download_preset/"), 1);
    const auto aside = presetsOf().getChildFile ("User").findChildFiles (juce::File::findFiles, false, "Lead.fx (replaced *)");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (aside[0].loadFileAsString(), "<Preset name=\"Lead\"/>");
}

TEST_F (PresetFilesTest, ASaveBesideAPackLinkedToItsOwnPackKeepsItsFileAndAnswersTrue)
{
    // "Favourites" is the User pack seen through a link: the file there is the one just written
    const auto user = presetsOf().getChildFile ("User");
    ASSERT_TRUE (user.createDirectory());
    // The target folder is created first, and the link is the argument. Afterwards one file can be
    // reached by two paths.
    ASSERT_TRUE (user.createSymbolicLink (presetsOf().getChildFile ("Favourites"), false));

    reverb.getMetaTree().setProperty ("name", "Lead", nullptr);

    // Repeated because the first save finds no file yet, while the later ones meet their own file
    // through the link. Taking that for another copy would move the file just written aside.
    for (int save = 0; save < 3; ++save)
    {
        juce::File written;
        ASSERT_TRUE (reverb.savePresetFile (written)) << save;
        EXPECT_EQ (written, user.getChildFile ("Lead.fx"));
        EXPECT_TRUE (written.existsAsFile());

        juce::StringArray names;
        for (const auto& f : user.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        // Compares the whole listing, so a copy kept aside or a temporary file would fail the
        // check as well.
        EXPECT_EQ (names.joinIntoString ("|"), "Lead.fx") << save;
    }

    // a real second copy in another pack still makes way
    writeText (presetsOf().getChildFile ("Keys/Lead.fx"), "old");
    ASSERT_TRUE (reverb.savePresetFile());
    EXPECT_FALSE (presetsOf().getChildFile ("Keys/Lead.fx").exists());
    // The one file left in Keys is the old copy under its new name.
    EXPECT_EQ (presetsOf().getChildFile ("Keys").findChildFiles (juce::File::findFiles, false).size(), 1);
    EXPECT_TRUE (user.getChildFile ("Lead.fx").existsAsFile());
}

// The lock has to be held by another thread, because a juce::CriticalSection can be entered again
// by the thread that already owns it. The two events fix the order: the worker owns the lock
// before the calls are made and keeps it until they are checked.
TEST_F (PresetFilesTest, NothingMergesWhileALoadOrSaveHoldsTheLock)
{
    reverb.rescanPresetFiles (true);
    auto entry = reverb.getOrCreatePresetTree ("Lead");
    entry.setProperty ("id", 5, nullptr);

    juce::ValueTree r ("Preset");
    r.setProperty ("name", "Lead", nullptr);
    r.setProperty ("product_name", "Reverb", nullptr);
    r.setProperty ("id", 5, nullptr);
    r.setProperty ("tags", "store", nullptr);

    juce::WaitableEvent held, release;
    std::thread worker ([&] {
        const juce::ScopedLock sl (reverb.loadSaveLock);
        held.signal();
        release.wait (-1);
    });
    held.wait (-1);

    // The ids match, so without the lock this record would be merged.
    reverb.readPresetMetadata (r, true);
    EXPECT_FALSE (entry.hasProperty ("tags"));

    // a save on the message thread gives up at once instead of waiting for the worker
    reverb.getMetaTree().setProperty ("name", "Bass", nullptr);
    EXPECT_FALSE (reverb.savePresetFile());
    EXPECT_FALSE (presetsOf().getChildFile ("User/Bass.fx").exists());

    // Must come before join(), as the worker waits without a time limit. Once it is joined, its
    // ScopedLock is gone and the lock is free.
    release.signal();
    worker.join();
    // The same record goes in now, which shows that the lock alone had stopped it.
    reverb.readPresetMetadata (r, true);
    EXPECT_EQ (entry.getProperty ("tags").toString(), "store");
}

TEST_F (PresetFilesTest, AFailedSaveKeepsTheOldFileAndSendsNoChange)
{
    reverb.getMetaTree().setProperty ("name", "Bass", nullptr);
    reverb.getParam (0)->setValueInUnits (0.1f);
    ASSERT_TRUE (reverb.savePresetFile());
    const auto file = presetsOf().getChildFile ("User/Bass.fx");
    const auto before = bytesOf (file);
    // Change messages are delivered later. Those of the first save have to be through before the
    // listener is added, or they would be counted.
    pumpMessages (30);

    // The state now differs from the saved one, so a save that went through would alter the bytes
    // of the file.
    reverb.getParam (0)->setValueInUnits (0.9f);
    pumpMessages (30);

    // Counts the change messages that arrive after it has been added.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;
    reverb.addChangeListener (&counter);

    // The folder and not the file is made read-only: creating a file in it, or moving one over the
    // old, needs write access to the folder.
    ASSERT_TRUE (file.getParentDirectory().setReadOnly (true));
    {
        ScopedNoFileOverride asUser;
        EXPECT_FALSE (reverb.savePresetFile());
    }
    file.getParentDirectory().setReadOnly (false);
    // A count of zero means something only after pending messages had time to arrive.
    pumpMessages (50);

    EXPECT_EQ (bytesOf (file), before);
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (allFilesBelow (file.getParentDirectory()).size(), 1); // no temporary file left behind
    // The counter is a local object, so it must leave the broadcaster's list before it is
    // destroyed.
    reverb.removeChangeListener (&counter);

    // the worker's save is skipped while a load runs
    reverb.forceLoading = true;
    EXPECT_FALSE (reverb.savePresetFile());
    reverb.forceLoading = false;
}

TEST_F (PresetFilesTest, TheWorkersSaveWritesTheFileAndCleansThePreset)
{
    reverb.getMetaTree().setProperty ("name", "Bass", nullptr);
    // Marked as changed first, so that becoming clean can be seen as the work of the save.
    reverb.setDirty (true);
    reverb.savePresetRequest.sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return presetsOf().getChildFile ("User/Bass.fx").existsAsFile() && ! reverb.isBusy(); }));
    // Awaited separately, because the preset may become clean only after the file exists and the
    // processor is idle.
    EXPECT_TRUE (pumpUntil ([&] { return ! reverb.isPresetDirty(); }));
}

// The record here comes from a state and not from the service, so its id is merged into the index
// while its "owned" is ignored.
TEST_F (PresetFilesTest, ALoadedStateMergesItsStoreRecordButGrantsNoOwnership)
{
    juce::ValueTree state (reverb.getStateName());
    state.setProperty ("name", "Lead", nullptr);
    state.setProperty ("product_name", "Reverb", nullptr);
    state.setProperty ("id", 7, nullptr);
    state.setProperty ("pack", "Drums", nullptr);
    state.setProperty ("owned", true, nullptr);

    ASSERT_TRUE (reverb.loadStateTree (state, false));

    const auto entry = reverb.getOrCreatePresetTree ("Lead");
    // getOrCreatePresetTree would also answer with an empty entry, so it is the id 7 instead of
    // the default -1 that proves the merge. Without it, the check on "owned" would hold for an
    // empty entry too.
    EXPECT_EQ ((int) entry.getProperty ("id", -1), 7);
    EXPECT_FALSE ((bool) entry.getProperty ("owned", false));
}
