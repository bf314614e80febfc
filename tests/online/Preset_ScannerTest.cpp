/*
 * Drives the processor's admin jobs, which are started by menu id and work through presets in the
 * background. A test signs in a privileged account, fills the preset index or the preset trees,
 * starts a job and pumps messages until the processor reports it finished. Results are then read
 * from three places: the notices caught by the message sink, the files on the desktop and the
 * requests the transport recorded. The index has to be filled and the account set before the
 * start, because a job reads the one and is refused without the other.
 */
#include "online/Preset_Scanner.h"
#include "support/PresetTestSupport.h"
#include "framework/ShowMessage.h"
#include "platform/AppFolders.h"

using namespace rivetta::test;

namespace
{
const juce::String curator { "curator@example.org" };
}

class Rescanner : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        setMessageSink ([this] (const juce::String& text) { notices.add (text); });
    }

    void TearDown() override
    {
        // The sink captures this fixture, so it is cleared before the members it writes to go
        // away.
        setMessageSink ({});
        shared->userData.removeProperty ("email", nullptr);
        shared->userData.removeProperty ("id", nullptr);
        ServiceSettings::setPrivilegedAccounts ({});
        PresetTest::TearDown();
    }

    // Both halves are needed: the account must be signed in and its address must be on the
    // privileged list. The first test shows that being signed in alone is refused.
    void makePrivileged()
    {
        signIn (curator);
        ServiceSettings::setPrivilegedAccounts ({ curator });
    }

    // Returns false both when the start is refused and when the job is still running after 60
    // seconds. The 1 ms poll interval keeps the job's waits on the processor short, so it replaces
    // a longer interval set before the call.
    bool runJob (TestProcessor& p, int menuId)
    {
        p.adminPollIntervalMs = 1;
        if (! p.startAdminJob (menuId))
            return false;
        return pumpUntil ([&] { return ! p.isAdminJobRunning(); }, 60000);
    }

    // The folder name ends in the character 0x2069, so it is not the same folder as a plain
    // "pack_installers". The export test checks that the plain one is not created.
    static juce::File exportRoot()
    {
        return AppFolders::getDesktopFolder().getChildFile ("pack_installers" + juce::String::charToString (0x2069));
    }

    // Replaces the index with entries of these names and versions (an empty version: none).
    static void setIndex (TestProcessor& p, std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        p.bindPresetIndex();
        p.presetsTree.removeAllChildren (nullptr);
        for (const auto& [name, version] : entries)
        {
            juce::ValueTree e ("Preset");
            e.setProperty ("name", name, nullptr);
            // An empty version leaves the property out instead of storing an empty text, which
            // gives the entry without a version that the refresh test needs.
            if (juce::String (version).isNotEmpty())
                e.setProperty ("product_version", version, nullptr);
            p.presetsTree.appendChild (e, nullptr);
        }
    }

    juce::StringArray notices;
};

TEST_F (Rescanner, RefusesUnprivilegedAccountsOtherIdsAndASecondJob)
{
    TestProcessor p (2, "Reverb");
    EXPECT_FALSE (p.startAdminJob (8)) << "signed out";
    signIn ("someone@example.org");
    EXPECT_FALSE (p.startAdminJob (8)) << "not privileged";

    makePrivileged();
    EXPECT_FALSE (p.startAdminJob (6));
    EXPECT_FALSE (p.startAdminJob (12));
    // Ids 7 and 11 are the two ends of the accepted range and give jobs 0 and 4. Their neighbours
    // 6 and 12 are refused above even for a privileged account.
    EXPECT_EQ (Preset_Scanner::jobForMenuId (7), 0);
    EXPECT_EQ (Preset_Scanner::jobForMenuId (11), 4);

    // a slow job: every look at the processor waits 200 ms
    setIndex (p, { { "Missing", "7.0" } });
    p.adminPollIntervalMs = 200;
    ASSERT_TRUE (p.startAdminJob (8));
    EXPECT_TRUE (p.isAdminJobRunning());
    EXPECT_FALSE (p.startAdminJob (11)) << "one job at a time";
}

TEST_F (Rescanner, DestroyingTheProcessorStopsItsScannerFirst)
{
    makePrivileged();
    auto p = std::make_unique<TestProcessor> (2, "Reverb");
    setIndex (*p, { { "Missing", "7.0" }, { "Other", "7.0" } });
    p->adminPollIntervalMs = 200;
    ASSERT_TRUE (p->startAdminJob (8));
    // Waiting for the first notice makes sure the job is in the middle of its work, with the
    // second entry still to come, when the processor is destroyed.
    ASSERT_TRUE (pumpUntil ([&] { return notices.size() >= 1; }));

    p.reset();
    // 300 ms is longer than the 200 ms poll interval, so a scanner that outlived its processor
    // would have had time to report "Other" as well.
    pumpMessages (300);
    EXPECT_EQ (notices.size(), 1) << "the job ended with its processor";
    EXPECT_EQ (exportRoot().getSiblingFile ("broken clip list.txt").loadFileAsString(), ":preset: Missing\r\n");
}

TEST_F (Rescanner, RefreshAllListsRefreshesAndUploadsPresetsOlderThanVersion8)
{
    TestProcessor p (2, "Reverb");
    for (const char* name : { "Old", "New", "Plain" })
        makePresetFile (p, name, "Core");
    makePrivileged();
    // The limit is 8.0 itself: 7.9 is refreshed, 8.0 is left alone, and an entry without a version
    // counts as old.
    setIndex (p, { { "Old", "7.9" }, { "New", "8.0" }, { "Plain", "" } });

    ASSERT_TRUE (runJob (p, 8));
    pumpMessages (20);

    const auto list = AppFolders::getDesktopFolder().getChildFile ("broken clip list.txt");
    EXPECT_EQ (list.loadFileAsString(), ":preset: Old\r\n:preset: Plain\r\n");
    // The percentage counts index entries, skipped ones included: "Old" is 1 of 3, so 33.3, and
    // "Plain" is 3 of 3, so 100.0, although "New" between them is not refreshed.
    EXPECT_TRUE (notices.contains ("REFRESH - Old 33.3")) << notices.joinIntoString ("|");
    EXPECT_TRUE (notices.contains ("REFRESH - Plain 100.0"));
    EXPECT_FALSE (notices.joinIntoString ("|").contains ("New"));

    juce::StringArray uploaded;
    for (const auto& r : transport->getRequestsTo ("presets/upload_preset/"))
        uploaded.add (r.url.getParameterValues()[r.url.getParameterNames().indexOf ("name")]);
    // Each refreshed preset is sent in two upload requests, and the presets follow the order of
    // the index.
    EXPECT_EQ (uploaded.joinIntoString (","), "Old,Old,Plain,Plain");
}

TEST_F (Rescanner, ExportCopiesAPresetUnderItsPackOnceIntoTheMarkedRoot)
{
    TestProcessor p (2, "Glitch Machine");
    const auto source = makePresetFile (p, "Lead", "Core");
    makePrivileged();
    p.getOrCreatePresetTree ("Lead").setProperty ("pack", "Core", nullptr);
    p.getMetaTree().setProperty ("name", "Lead", nullptr);

    ASSERT_TRUE (runJob (p, 10));
    // The copy keeps its path below the data root, under the product name and the pack. The space
    // in "Glitch Machine" becomes an underscore in the folder name.
    const auto target = exportRoot().getChildFile ("Glitch_Machine").getChildFile ("Core").getChildFile (source.getRelativePathFrom (AppFolders::getDataRoot()));
    ASSERT_TRUE (target.existsAsFile()) << target.getFullPathName();
    EXPECT_FALSE (AppFolders::getDesktopFolder().getChildFile ("pack_installers").exists());
    EXPECT_TRUE (exportRoot().getFileName().endsWithChar ((juce::juce_wchar) 0x2069));

    // a second export leaves the earlier copy alone
    target.replaceWithText ("earlier");
    ASSERT_TRUE (runJob (p, 10));
    EXPECT_EQ (target.loadFileAsString(), "earlier");
}

// The pack name is compared with its case: presets of "User" are left out, while "user" is
// exported like any other pack.
TEST_F (Rescanner, ExportAllPacksSkipsOnlyUserAndZipsEachPack)
{
    TestProcessor p (2, "Reverb");
    const auto a = makePresetFile (p, "Alpha", "user");
    makePresetFile (p, "Beta", "User");
    makePrivileged();
    p.getOrCreatePresetTree ("Alpha").setProperty ("pack", "user", nullptr);

    // audio mapped outside the data root is never copied
    const auto outside = dataRoot.getAppData().getChildFile ("elsewhere/SFZ/a.wav");
    outside.getParentDirectory().createDirectory();
    outside.replaceWithText ("RIFF");
    // The preset's asset link points to a file that exists but lies outside the data root, so its
    // absence from the export comes from where it lies and not from a missing file.
    p.getPresetAssetTree ("Alpha").setProperty ("download_link", outside.getFullPathName(), nullptr);

    ASSERT_TRUE (runJob (p, 11));

    const auto folder = exportRoot().getChildFile ("Reverb");
    EXPECT_TRUE (folder.getChildFile ("user").isDirectory());
    EXPECT_FALSE (folder.getChildFile ("User").exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, true, "a.wav").size(), 0);

    juce::ZipFile zip (folder.getChildFile ("user.zip"));
    // One entry means the zip holds the preset alone, without the audio. Its name is the path
    // below the data root with forward slashes, whatever separator the platform uses.
    ASSERT_EQ (zip.getNumEntries(), 1);
    EXPECT_EQ (zip.getEntry (0)->filename,
               a.getRelativePathFrom (AppFolders::getDataRoot()).replaceCharacter ('\\', '/'));
    // The first preset of an export is announced at 0.0%, unlike the refresh job, whose first
    // entry of three is announced at 33.3.
    EXPECT_TRUE (notices.contains ("EXPORT - user : Alpha 0.0%")) << notices.joinIntoString ("|");
}

// Here the pack passed over is the lower-case "user", whereas the export of all packs passes over
// "User" and keeps "user".
TEST_F (Rescanner, DownloadAllPackPresetsSkipsTheUserPack)
{
    makePrivileged();
    transport->setReply ("presets/list_packs/",
                         R"({"packs": [{"name": "user", "presets": ["Mine"]}, {"name": "Drums", "presets": ["Kick"]}]})");
    TestProcessor p (2, "Reverb");

    ASSERT_TRUE (runJob (p, 9));
    pumpMessages (20);

    juce::StringArray asked;
    for (const auto& r : transport->getRequestsTo ("presets/download_preset/"))
        asked.add (r.url.getParameterValues()[r.url.getParameterNames().indexOf ("preset_name")]);
    EXPECT_EQ (asked.joinIntoString (","), "Kick");
    // the library asks for the program's own pack list as well
    int lists = 0;
    // Requests naming "Rivetta" are the program's own, so counting the others leaves the job's
    // request for the processor's packs, which must be a single one.
    for (const auto& r : transport->getRequestsTo ("presets/list_packs/"))
        lists += r.url.getParameterValues()[r.url.getParameterNames().indexOf ("product")] != "Rivetta" ? 1 : 0;
    EXPECT_EQ (lists, 1);
}
