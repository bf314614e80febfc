/*
 * Packs small zips into a data root, runs the installer over it and judges it by what is on disk
 * afterwards. writeZip() makes the archives, including entries marked as symbolic links. The first
 * test goes through getSharedData(), while the others call ZipPackInstaller::installAll()
 * directly. Whether a lower-case .zip was unpacked, stopped halfway, refused or unreadable, it
 * must be gone afterwards.
 */
#include "app/MySharedData.h"
#include "app/AppConstants.h"
#include "app/ZipPackInstaller.h"
#include "support/TempDataRoot.h"

using rivetta::test::DataRootTest;

namespace
{
struct ZipEntryToWrite
{
    juce::String name;
    // For a link entry this is the path the link points to.
    juce::String content;
    bool symbolicLink = false;
};

// Writes a zip; entries marked as links get the Unix link type in their central-directory attributes.
void writeZip (const juce::File& file, const std::vector<ZipEntryToWrite>& entries)
{
    // Level 0 stores the entries uncompressed, so their content must not contain the four
    // signature bytes searched for below, or the entry count would slip. The builder owns the
    // streams, and each keeps its own copy of the text.
    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
        builder.addEntry (new juce::MemoryInputStream (e.content.toRawUTF8(), e.content.getNumBytesAsUTF8(), true),
                          0, e.name, juce::Time::getCurrentTime());

    juce::MemoryOutputStream out;
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
    juce::MemoryBlock data = out.getMemoryBlock();

    auto* bytes = static_cast<juce::uint8*> (data.getData());
    size_t index = 0;
    // A central-directory header has 46 fixed bytes. Stopping that far from the end keeps the
    // signature test and the write at offset 38 inside the data.
    for (size_t i = 0; i + 46 <= data.getSize(); ++i)
    {
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02)
        {
            // Headers are matched to entries by order alone, so index advances at each header
            // found, link or not.
            if (index < entries.size() && entries[index].symbolicLink)
            {
                // The Unix mode sits in the upper 16 bits, where a leading 0xA means link. Written
                // low byte first, the field becomes 00 00 FF A1.
                const juce::uint32 attributes = 0xA1FF0000u;
                for (int b = 0; b < 4; ++b)
                    bytes[i + 38 + (size_t) b] = (juce::uint8) (attributes >> (8 * b));
            }
            ++index;
        }
    }
    // The root may not exist yet. A failed ASSERT here leaves only writeZip(), and the calling
    // test runs on.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}
} // namespace

class ZipPacks : public DataRootTest
{
protected:
    juce::File root() const { return userDataRoot(); }
};

TEST_F (ZipPacks, LowerCaseZipIsUnpackedAndDeletedUpperCaseLeftAlone)
{
    writeZip (root().getChildFile ("pack.zip"), { { "Presets/Reverb/User/A.fx", "<Preset/>" } });
    writeZip (root().getChildFile ("PACK.ZIP"), { { "Presets/Reverb/User/B.fx", "<Preset/>" } });

    // Nothing else runs between writing the packs and the checks, so this call has to do the
    // installing.
    auto data = getSharedData();
    EXPECT_EQ (root().getChildFile ("Presets/Reverb/User/A.fx").loadFileAsString(), "<Preset/>");
    EXPECT_FALSE (root().getChildFile ("pack.zip").exists());
    EXPECT_TRUE (root().getChildFile ("PACK.ZIP").existsAsFile());
    EXPECT_FALSE (root().getChildFile ("Presets/Reverb/User/B.fx").exists());
}

TEST_F (ZipPacks, OverwritesExistingFilesAndStopsAtTheFirstBadEntry)
{
    // An empty file is already in place, so reading "new" later proves it was overwritten.
    ASSERT_TRUE (root().getChildFile ("Presets/A.fx").create());
    // The order matters: the bad entry stands between two good ones. A.fx stays written, as
    // nothing is rolled back, and C.fx is never reached.
    writeZip (root().getChildFile ("p.zip"),
              { { "Presets/A.fx", "new" }, { "../escape.txt", "x" }, { "Presets/C.fx", "never" } });

    ZipPackInstaller::installAll (root());
    EXPECT_EQ (root().getChildFile ("Presets/A.fx").loadFileAsString(), "new");
    EXPECT_FALSE (root().getChildFile ("Presets/C.fx").exists());
    EXPECT_FALSE (root().getParentDirectory().getChildFile ("escape.txt").exists());
    EXPECT_FALSE (root().getChildFile ("p.zip").exists());
}

TEST_F (ZipPacks, RefusedEntriesWriteNothing)
{
    // The random name keeps a leftover from another run from looking like an escaped file.
    const auto outside = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("rivetta-zip-outside-" + juce::Uuid().toString());
    // Known contents go in first, so any overwrite by a refused entry shows up in the comparisons
    // below.
    ASSERT_TRUE (settingsFolder().createDirectory());
    ASSERT_TRUE (settingsFolder().getChildFile ("user").replaceWithText ("account"));
    ASSERT_TRUE (root().getChildFile ("plugins.xml").replaceWithText ("list"));

    // One entry per zip, so no refusal can hide behind an earlier one. The three settings paths
    // differ in case, slash direction, and "." or empty segments, which a plain string comparison
    // would miss.
    const std::vector<ZipEntryToWrite> refused[] = {
        { { "../x", "bad" } },
        { { outside.getFullPathName(), "bad" } },
        { { "link", outside.getFullPathName(), true } },
        { { "plugins.xml", "bad" } },
        { { "Settings/user", "bad" } },
        { { "settings\\USER", "bad" } },
        { { "./Settings//user", "bad" } },
        { { "crashLog", "bad" } },
        { { "RecentlyCrashedPluginsList", "bad" } },
    };

    for (const auto& entries : refused)
    {
        const auto zip = root().getChildFile ("refused.zip");
        writeZip (zip, entries);
        {
            juce::ZipFile check (zip);
            // Guards the getEntry (0) calls below, which are dereferenced.
            ASSERT_EQ (check.getNumEntries(), 1);
            // Confirms that the attribute patch in writeZip() took effect; otherwise the link case
            // would test an ordinary file.
            EXPECT_EQ (check.getEntry (0)->isSymbolicLink, entries.front().symbolicLink);
            EXPECT_FALSE (ZipPackInstaller::isEntryAllowed (*check.getEntry (0))) << entries.front().name;
        }
        ZipPackInstaller::installAll (root());

        EXPECT_FALSE (zip.exists()) << entries.front().name;
        // All targets are checked in every round, whichever entry was tried.
        EXPECT_FALSE (root().getParentDirectory().getChildFile ("x").exists());
        EXPECT_FALSE (outside.exists());
        EXPECT_FALSE (root().getChildFile ("link").exists());
        EXPECT_FALSE (root().getChildFile ("crashLog").exists());
        EXPECT_EQ (settingsFolder().getChildFile ("user").loadFileAsString(), "account");
        EXPECT_EQ (root().getChildFile ("plugins.xml").loadFileAsString(), "list");
    }
}

TEST_F (ZipPacks, BrokenZipIsDeleted)
{
    ASSERT_TRUE (root().createDirectory());
    ASSERT_TRUE (root().getChildFile ("broken.zip").replaceWithText ("not a zip"));
    ZipPackInstaller::installAll (root());
    EXPECT_FALSE (root().getChildFile ("broken.zip").exists());
}
