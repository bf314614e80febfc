#include "app/MySharedData.h"
#include "app/AppConstants.h"
#include "library/ZipPackInstaller.h"
#include "library/ZipPackReader.h"
#include "support/LogCapture.h"
#include "support/TempDataRoot.h"
#include "support/ZipTestSupport.h"

using namespace rivetta::test;

class ZipPacks : public DataRootTest
{
protected:
    juce::File root() const { return userDataRoot(); }
    juce::File at (const juce::String& path) const { return root().getChildFile (path); }
};

TEST_F (ZipPacks, LowerCaseZipIsUnpackedAndDeletedUpperCaseLeftAlone)
{
    writeZip (at ("pack.zip"), { { "Presets/Reverb/Factory/A.fx", "<Preset/>" },
                                 { "Library/Drums/", {} },
                                 { "Library/Drums/Kick.wav", juce::String::repeatedString ("kick", 5000), false, 9 } });
    writeZip (at ("PACK.ZIP"), { { "Presets/Reverb/Factory/B.fx", "<Preset/>" } });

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
    writeZip (at ("p.zip"), { { "SampleBanks/Keys/a.flac", "new", false, 6 }, { "SampleBanks\\Keys\\b.flac", "b" } });

    ZipPackInstaller::installAll (root());
    EXPECT_EQ (at ("SampleBanks/Keys/a.flac").loadFileAsString(), "new");
    EXPECT_EQ (at ("SampleBanks/Keys/b.flac").loadFileAsString(), "b");
    EXPECT_FALSE (at ("p.zip").exists());
    EXPECT_EQ (listFilesBelow (at ("SampleBanks")).size(), 3) << "the folder and its two files, no temporary file";
}

TEST_F (ZipPacks, RefusedPacksWriteNothingAndAreKeptAside)
{
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("rivetta-zip-outside-" + juce::Uuid().toString());
    ASSERT_TRUE (settingsFolder().createDirectory());
    ASSERT_TRUE (settingsFolder().getChildFile ("user").replaceWithText ("account"));
    ASSERT_TRUE (at ("plugins.xml").replaceWithText ("list"));
    ASSERT_TRUE (at ("Midi Maps/Rivetta").create() && at ("Midi Maps/Rivetta").replaceWithText ("my map"));
    ASSERT_TRUE (at ("Presets/Reverb/User/Mine.fx").create() && at ("Presets/Reverb/User/Mine.fx").replaceWithText ("mine"));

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

    const auto before = listFilesBelow (dataRoot.getAppData());

    for (const auto& entries : refused)
    {
        const auto what = entries.back().name;
        const auto zip = at ("refused.zip");
        writeZip (zip, entries);

        LogCapture log;
        ZipPackInstaller::installAll (root());
        EXPECT_EQ (log.getLines().size(), 1) << what;

        EXPECT_FALSE (zip.exists()) << what;
        ASSERT_TRUE (at ("refused.zip.refused").existsAsFile()) << what;
        ASSERT_TRUE (at ("refused.zip.refused").deleteFile());
        EXPECT_EQ (listFilesBelow (dataRoot.getAppData()), before) << what;
        EXPECT_FALSE (outside.exists()) << what;
    }
}

TEST_F (ZipPacks, ALinkedLibraryKeepsItsFiles)
{
    TempDataRoot elsewhere;
    const auto music = elsewhere.getAppData().getChildFile ("Music");
    ASSERT_TRUE (music.getChildFile ("a.wav").create() && music.getChildFile ("a.wav").replaceWithText ("mine"));
    ASSERT_TRUE (root().createDirectory());
    ASSERT_TRUE (music.createSymbolicLink (at ("Library"), true));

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
            bytes[30 + 16 + 40] ^= 0x5a; // inside the deflated stream, past the local header and name
        }
        else
        {
            for (size_t i = data.getSize() - 22; i-- > 0;)
                if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02)
                {
                    bytes[i + 16] ^= 1;
                    break;
                }
        }

        ASSERT_TRUE (at ("p.zip").replaceWithData (data.getData(), data.getSize()));
        ZipPackInstaller::installAll (root());

        EXPECT_EQ (kick.loadFileAsString(), "the user's kick") << flipData;
        EXPECT_TRUE (at ("p.zip.refused").existsAsFile()) << flipData;
        EXPECT_EQ (listFilesBelow (at ("Library")).size(), 1) << "no temporary file stays behind";
        ASSERT_TRUE (at ("p.zip.refused").deleteFile());
    }
}

TEST_F (ZipPacks, ABrokenZipIsKeptAsideAndNeverTriedAgain)
{
    ASSERT_TRUE (root().createDirectory());
    ASSERT_TRUE (at ("broken.zip").replaceWithText ("not a zip"));

    LogCapture log;
    ZipPackInstaller::installAll (root());
    ZipPackInstaller::installAll (root());

    EXPECT_FALSE (at ("broken.zip").exists());
    EXPECT_EQ (at ("broken.zip.refused").loadFileAsString(), "not a zip");
    EXPECT_EQ (log.getLines().size(), 1);
}

TEST (ZipPackReader, Crc32IsTheZipOne)
{
    EXPECT_EQ (ZipPackReader::crc32 (0, "123456789", 9), 0xcbf43926u);
    EXPECT_EQ (ZipPackReader::crc32 (ZipPackReader::crc32 (0, "1234", 4), "56789", 5), 0xcbf43926u);
}
