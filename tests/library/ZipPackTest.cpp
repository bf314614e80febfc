/*
 * Runs the pack installer on real zip files in a temporary user data folder and checks what is on
 * disk afterwards. Most tests put a zip in the root, call installAll and compare file contents,
 * folder listings and log lines; two instead create the shared data, which unpacks waiting zips
 * and takes the size limit from the settings. An accepted pack is unpacked and its zip deleted,
 * while a refused one is renamed to end in ".refused" and must leave no other trace. The size
 * limit is static and outlives a test, so the fixture puts the default back.
 */
#include "app/MySharedData.h"
#include "app/AppConstants.h"
#include "library/ZipPackInstaller.h"
#include "library/ZipPackReader.h"
#include "platform/AppFolders.h"
#include "support/LogCapture.h"
#include "support/TempDataRoot.h"
#include "support/UntrustedCorpus.h"
#include "support/ZipTestSupport.h"

#include <limits>
#include <map>

using namespace rivetta::test;

namespace
{
// A pack whose central directory claims that every one of its entries unpacks to the size, each entry
// with a local header of its own and no data.
juce::MemoryBlock packClaiming (int numEntries, juce::uint32 sizeEach)
{
    // Both halves grow side by side because a directory entry must name the offset of its local
    // header. They are joined at the end, body first, so offsets into the body are also offsets
    // into the zip.
    juce::MemoryOutputStream body, directory;

    for (int i = 0; i < numEntries; ++i)
    {
        const auto name = "Library/Big/" + juce::String (i) + ".wav";
        // Has to be read before the header is written. The first entry starts at 0; its header
        // takes 30 bytes and its name "Library/Big/0.wav" 17, so the second starts at 47.
        const auto offset = (int) body.getDataSize();
        const auto nameBytes = (int) name.getNumBytesAsUTF8();

        // Written low byte first, this is "PK" followed by 3 and 4, the mark of a local file
        // header.
        body.writeInt (0x04034b50);
        for (const int field : { 20, 0x800, 8, 0, 0x21 })
            body.writeShort ((short) field);
        // The checksum and the packed size are 0 and only the unpacked size is claimed. The cast
        // turns 0xfffffffe into -2, which has the same four bytes in the file.
        for (const int field : { 0, 0, (int) sizeEach })
            body.writeInt (field);
        body.writeShort ((short) nameBytes);
        body.writeShort (0);
        body << name;

        // The directory entry repeats the claim of the local header, so the two agree and a reader
        // finds no mismatch between them.
        directory.writeInt (0x02014b50);
        for (const int field : { 20, 20, 0x800, 8, 0, 0x21 })
            directory.writeShort ((short) field);
        for (const int field : { 0, 0, (int) sizeEach })
            directory.writeInt (field);
        for (const int field : { (int) nameBytes, 0, 0, 0, 0 })
            directory.writeShort ((short) field);
        directory.writeInt (0);
        directory.writeInt (offset);
        directory << name;
    }

    juce::MemoryOutputStream zip;
    zip << body.getMemoryBlock() << directory.getMemoryBlock();
    zip.writeInt (0x06054b50);
    // The entry counts are 16-bit fields, and 65535 is the most they can hold. The cast makes it
    // -1, which is written as 0xffff.
    for (const int field : { 0, 0, numEntries, numEntries })
        zip.writeShort ((short) field);
    zip.writeInt ((int) directory.getDataSize());
    zip.writeInt ((int) body.getDataSize());
    zip.writeShort (0);
    return zip.getMemoryBlock();
}

// The path and bytes of every file below the folder.
std::map<juce::String, juce::MemoryBlock> contentBelow (const juce::File& folder)
{
    // Keyed by relative path, so comparing two of these maps compares names and bytes at once. The
    // subscript makes the entry before the file is loaded, so a file that cannot be read still
    // counts by its path.
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        f.loadFileAsData (files[f.getRelativePathFrom (folder)]);
    return files;
}
} // namespace

class ZipPacks : public DataRootTest
{
protected:
    void TearDown() override
    {
        // Done here and not at the end of a test, because a failed ASSERT leaves the test early
        // and would otherwise hand its limit on to the next one.
        ZipPackInstaller::setMaxUnpackedBytes (ZipPackInstaller::defaultMaxUnpackedBytes);
        DataRootTest::TearDown();
    }

    juce::File root() const { return userDataRoot(); }
    juce::File at (const juce::String& path) const { return root().getChildFile (path); }
};

TEST_F (ZipPacks, LowerCaseZipIsUnpackedAndDeletedUpperCaseLeftAlone)
{
    // The two zip names differ in case alone, so the test needs a file system that keeps them
    // apart. The entry ending in a slash is a folder and has no content.
    writeZip (at ("pack.zip"), { { "Presets/Reverb/Factory/A.fx", "<Preset/>" },
                                 { "Library/Drums/", {} },
                                 { "Library/Drums/Kick.wav", juce::String::repeatedString ("kick", 5000), false, 9 } });
    writeZip (at ("PACK.ZIP"), { { "Presets/Reverb/Factory/B.fx", "<Preset/>" } });

    // Nothing here calls the installer directly: creating the shared data is what unpacks the zip.
    auto data = getSharedData();
    EXPECT_EQ (at ("Presets/Reverb/Factory/A.fx").loadFileAsString(), "<Preset/>");
    EXPECT_EQ (at ("Library/Drums/Kick.wav").loadFileAsString(), juce::String::repeatedString ("kick", 5000));
    EXPECT_FALSE (at ("pack.zip").exists());
    EXPECT_TRUE (at ("PACK.ZIP").existsAsFile());
    EXPECT_FALSE (at ("Presets/Reverb/Factory/B.fx").exists());
}

TEST_F (ZipPacks, ContentFilesAreReplacedWholeAndNothingElseIsLeftBehind)
{
    ASSERT_TRUE (at ("SampleBanks/Keys/a.flac").create());
    ASSERT_TRUE (at ("SampleBanks/Keys/a.flac").replaceWithText ("old"));
    // One entry replaces a file that exists and the other is new. The second uses backslashes,
    // which count as folder separators, so both land in the same folder.
    writeZip (at ("p.zip"), { { "SampleBanks/Keys/a.flac", "new", false, 6 }, { "SampleBanks\\Keys\\b.flac", "b" } });

    ZipPackInstaller::installAll (root());
    EXPECT_EQ (at ("SampleBanks/Keys/a.flac").loadFileAsString(), "new");
    EXPECT_EQ (at ("SampleBanks/Keys/b.flac").loadFileAsString(), "b");
    EXPECT_FALSE (at ("p.zip").exists());
    EXPECT_EQ (listFilesBelow (at ("SampleBanks")).size(), 3) << "the folder and its two files, no temporary file";
}

TEST_F (ZipPacks, RefusedPacksWriteNothingAndAreKeptAside)
{
    // A fresh Uuid in the name means that no earlier run can have left this file behind, so its
    // existence later would come from a pack.
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("rivetta-zip-outside-" + juce::Uuid().toString());
    // These are targets that entries below aim at. They must exist before the first listing is
    // taken.
    ASSERT_TRUE (settingsFolder().createDirectory());
    ASSERT_TRUE (settingsFolder().getChildFile ("user").replaceWithText ("account"));
    ASSERT_TRUE (at ("plugins.xml").replaceWithText ("list"));
    ASSERT_TRUE (at ("Midi Maps/Rivetta").create() && at ("Midi Maps/Rivetta").replaceWithText ("my map"));
    ASSERT_TRUE (at ("Presets/Reverb/User/Mine.fx").create() && at ("Presets/Reverb/User/Mine.fx").replaceWithText ("mine"));

    // Each row is a pack of its own. Some leave the root by "..", an absolute path or a link; some
    // aim at settings or the user's own files, also under another spelling such as "settings\USER"
    // or "./Settings//user"; some have unusable names. "Library/Library/../../x" would end up as
    // "x" inside the root and is refused all the same.
    const std::vector<ZipEntryToWrite> refused[] = {
        { { "../x", "bad" } },
        { { outside.getFullPathName(), "bad" } },
        { { "Library/link", outside.getFullPathName(), true } },
        { { "plugins.xml", "bad" } },
        { { "Settings/user", "bad" } },
        { { "settings\\USER", "bad" } },
        { { "./Settings//user", "bad" } },
        { { "crashLog", "bad" } },
        { { "RecentlyCrashedPluginsList", "bad" } },
        { { "Midi Maps/Rivetta", "bad" } },
        { { "Presets/Reverb/User/Mine.fx", "bad" } },
        { { "Presets/Reverb/user/Mine.fx", "bad" } },
        { { "Presets/Reverb/Loose.fx", "bad" } },
        { { "Library/a#/b.wav", "bad" } }, // not UTF-8
        { { "Library/tab\there.wav", "bad" } },
        { { "Library/Library/../../x", "bad" } },
        // one bad entry refuses the whole pack, before anything is written
        { { "Library/fine.wav", "fine" }, { "Midi Maps/Rivetta", "bad" } },
    };

    // Taken once for all rows, so each round has to bring the folder back to this state before it
    // compares.
    const auto before = listFilesBelow (dataRoot.getAppData());

    for (const auto& entries : refused)
    {
        // In the pack with two entries the bad one is last, so back() names the culprit in that
        // row too.
        const auto what = entries.back().name;
        const auto zip = at ("refused.zip");
        writeZip (zip, entries);

        // Created inside the loop so that the count covers this pack alone.
        LogCapture log;
        ZipPackInstaller::installAll (root());
        EXPECT_EQ (log.getLines().size(), 1) << what;

        EXPECT_FALSE (zip.exists()) << what;
        // A ".refused" file left over would upset the listing in this round and later ones, so
        // these checks end the test instead of letting it go on.
        ASSERT_TRUE (at ("refused.zip.refused").existsAsFile()) << what;
        ASSERT_TRUE (at ("refused.zip.refused").deleteFile());
        EXPECT_EQ (listFilesBelow (dataRoot.getAppData()), before) << what;
        EXPECT_FALSE (outside.exists()) << what;
    }
}

TEST_F (ZipPacks, APackThatUnpacksBeyondItsLimitOrSharesItsBytesWritesNothing)
{
    // the user's library, own pack and MIDI map, which no refused pack may touch
    for (const auto* path : { "Library/Samples", "Library/Drums/Kick.wav", "Presets/Reverb/User/Mine.fx", "Midi Maps/Rivetta" })
        ASSERT_TRUE (at (path).create() && at (path).replaceWithText (juce::String ("mine: ") + path));

    // Widens before the shift, since from 2048 MiB on the result no longer fits an int.
    const auto mib = [] (int n) { return (juce::int64) n << 20; };
    const auto threeMiB = makeZip ({ { "Library/Pack/a.wav", juce::String::repeatedString ("a", 1 << 20) },
                                     { "Library/Pack/b.wav", juce::String::repeatedString ("b", 1 << 20) },
                                     { "Library/Pack/c.wav", juce::String::repeatedString ("c", 1 << 20) } });

    struct Case
    {
        const char* what;
        juce::MemoryBlock pack;
        juce::int64 limit;
        const char* why; // in the log line
    };

    // The expected log text matters because a pack could be refused for the wrong reason. The
    // overlapping entries come to 8 times 128 MiB, or 1 GiB, which is under the default limit, so
    // the size check cannot be what stops them. In the last row the limit is the largest int64,
    // which leaves the free space as the bound.
    const Case cases[] = {
        { "three entries of 1 GiB each", untrustedCorpus ("bomb-3gib.zip.gz"), ZipPackInstaller::defaultMaxUnpackedBytes, "more than the 2.0 GB a pack may take" },
        { "eight entries of one local header", untrustedCorpus ("overlap-8x128mib.zip.gz"), ZipPackInstaller::defaultMaxUnpackedBytes, "shares its bytes with" },
        { "3 MiB under a limit of 2 MiB", threeMiB, mib (2), "more than the 2.0 MB a pack may take" },
        // without a limit of its own, the free space is one: 65535 entries of 4 GiB are 256 TiB
        { "more than the disk holds", packClaiming (65535, 0xfffffffe), std::numeric_limits<juce::int64>::max(), "free less a margin of" },
    };

    // The listing covers the whole app data folder, while the bytes are compared below the user
    // data root only.
    const auto before = listFilesBelow (dataRoot.getAppData());
    const auto contentBefore = contentBelow (root());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZipPackInstaller::setMaxUnpackedBytes (c.limit);
        ASSERT_TRUE (at ("pack.zip").replaceWithData (c.pack.getData(), c.pack.getSize()));

        LogCapture log;
        ZipPackInstaller::installAll (root());
        // Must be an ASSERT, as the next statement reads the first log line and there has to be
        // one.
        ASSERT_EQ (log.getLines().size(), 1);
        EXPECT_TRUE (log.getLines()[0].contains (" refused: ") && log.getLines()[0].contains (c.why)) << log.getLines()[0];

        ASSERT_TRUE (at ("pack.zip.refused").existsAsFile());
        ASSERT_TRUE (at ("pack.zip.refused").deleteFile());
        EXPECT_EQ (listFilesBelow (dataRoot.getAppData()), before);
        EXPECT_TRUE (contentBelow (root()) == contentBefore);
    }

    // the same pack within the limit is unpacked
    ZipPackInstaller::setMaxUnpackedBytes (mib (4));
    ASSERT_TRUE (at ("pack.zip").replaceWithData (threeMiB.getData(), threeMiB.getSize()));
    ZipPackInstaller::installAll (root());
    EXPECT_FALSE (at ("pack.zip").exists());
    EXPECT_EQ (at ("Library/Pack/c.wav").getSize(), mib (1));
}

TEST_F (ZipPacks, TheSettingsSetTheLimitInMiB)
{
    // A positive number counts in MiB: "512" gives 536870912 bytes and "10000" gives 10485760000,
    // which needs more than 32 bits. Zero, a negative number, plain words, a number too large to
    // hold and an absent setting fall back to the default.
    const std::pair<const char*, juce::int64> cases[] = {
        { "512", (juce::int64) 512 << 20 },
        { "10000", (juce::int64) 10000 << 20 },
        { "0", ZipPackInstaller::defaultMaxUnpackedBytes },
        { "-5", ZipPackInstaller::defaultMaxUnpackedBytes },
        { "lots", ZipPackInstaller::defaultMaxUnpackedBytes },
        { "99999999999999999999", ZipPackInstaller::defaultMaxUnpackedBytes },
        { nullptr, ZipPackInstaller::defaultMaxUnpackedBytes },
    };

    for (const auto& [text, expected] : cases)
    {
        // Each row gets a root of its own, so the row without a setting cannot pick up the file of
        // the row before.
        TempDataRoot fresh;
        // 1 is not among the expected values, so a limit that was left untouched shows up, even
        // where the default is expected.
        ZipPackInstaller::setMaxUnpackedBytes (1);
        if (text != nullptr)
        {
            const auto settings = AppFolders::getSettingsFileFolder().getChildFile ("Rivetta.settings");
            ASSERT_TRUE (settings.getParentDirectory().createDirectory());
            // Written before the shared data is created, since that is when the setting is read.
            // The text follows the XML layout of a JUCE properties file.
            ASSERT_TRUE (settings.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"maxPackUnpackedMB\" val=\"")
                                                   + text + "\"/>\n</PROPERTIES>\n"));
        }

        // Declared after the temporary root and therefore released before it at the end of each
        // round.
        auto data = getSharedData();
        EXPECT_EQ (ZipPackInstaller::getMaxUnpackedBytes(), expected) << (text != nullptr ? text : "absent");
    }
}

TEST_F (ZipPacks, ALinkedLibraryKeepsItsFiles)
{
    // A second root plays the part of a music folder outside the user data root.
    TempDataRoot elsewhere;
    const auto music = elsewhere.getAppData().getChildFile ("Music");
    ASSERT_TRUE (music.getChildFile ("a.wav").create() && music.getChildFile ("a.wav").replaceWithText ("mine"));
    ASSERT_TRUE (root().createDirectory());
    // "Library" now looks like a folder inside the root but leads out of it, so checking the path
    // text alone would not notice.
    ASSERT_TRUE (music.createSymbolicLink (at ("Library"), true));

    // One entry would overwrite a file behind the link and the other would add one; neither may
    // happen.
    writeZip (at ("p.zip"), { { "Library/a.wav", "pack" }, { "Library/new.wav", "pack" } });
    ZipPackInstaller::installAll (root());

    EXPECT_EQ (music.getChildFile ("a.wav").loadFileAsString(), "mine");
    EXPECT_FALSE (music.getChildFile ("new.wav").exists());
    EXPECT_TRUE (at ("p.zip.refused").existsAsFile());
}

TEST_F (ZipPacks, ADamagedEntryLeavesTheOldFileAsItWas)
{
    const auto kick = at ("Library/Kick.wav");
    ASSERT_TRUE (kick.create() && kick.replaceWithText ("the user's kick"));
    const auto content = juce::String::repeatedString ("sample data ", 2000);

    // a flipped byte in the deflated data, and a CRC in the central directory that does not match
    for (const bool flipData : { true, false })
    {
        auto data = makeZip ({ { "Library/Kick.wav", content, false, 9 } });
        auto* bytes = static_cast<juce::uint8*> (data.getData());

        if (flipData)
        {
            // The local header takes 30 bytes and "Library/Kick.wav" 16, so the deflated stream
            // starts at byte 46 and byte 86 is 40 bytes into it.
            bytes[30 + 16 + 40] ^= 0x5a; // inside the deflated stream, past the local header and name
        }
        else
        {
            // Searches backwards from the 22-byte end record for the directory header. Starting
            // there keeps i + 3 inside the block, and testing before the decrement ends the loop
            // at index 0 although size_t cannot go negative.
            for (size_t i = data.getSize() - 22; i-- > 0;)
                if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02)
                {
                    // The checksum lies 16 bytes into a directory header. With one bit of it
                    // flipped the data still inflates without error, so only comparing checksums
                    // can find the damage.
                    bytes[i + 16] ^= 1;
                    break;
                }
        }

        ASSERT_TRUE (at ("p.zip").replaceWithData (data.getData(), data.getSize()));
        ZipPackInstaller::installAll (root());

        EXPECT_EQ (kick.loadFileAsString(), "the user's kick") << flipData;
        EXPECT_TRUE (at ("p.zip.refused").existsAsFile()) << flipData;
        EXPECT_EQ (listFilesBelow (at ("Library")).size(), 1) << "no temporary file stays behind";
        // Removed so that the second round's check sees a file of its own making.
        ASSERT_TRUE (at ("p.zip.refused").deleteFile());
    }
}

TEST_F (ZipPacks, ABrokenZipIsKeptAsideAndNeverTriedAgain)
{
    ASSERT_TRUE (root().createDirectory());
    ASSERT_TRUE (at ("broken.zip").replaceWithText ("not a zip"));

    LogCapture log;
    ZipPackInstaller::installAll (root());
    // The second run finds only "broken.zip.refused", which no longer ends in ".zip", so it does
    // nothing and the log stays at one line.
    ZipPackInstaller::installAll (root());

    EXPECT_FALSE (at ("broken.zip").exists());
    EXPECT_EQ (at ("broken.zip.refused").loadFileAsString(), "not a zip");
    EXPECT_EQ (log.getLines().size(), 1);
}

TEST (ZipPackReader, Crc32IsTheZipOne)
{
    // 0xcbf43926 is the well-known check value of this CRC-32 for the digits 1 to 9.
    EXPECT_EQ (ZipPackReader::crc32 (0, "123456789", 9), 0xcbf43926u);
    // The result of one call seeds the next, so data can be summed block by block: "1234" and then
    // "56789" must equal the nine digits at once.
    EXPECT_EQ (ZipPackReader::crc32 (ZipPackReader::crc32 (0, "1234", 4), "56789", 5), 0xcbf43926u);
}
