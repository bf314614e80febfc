/*
 * Pins down how RecordingFile::choose builds a .wav path from an account number, a pack name and a
 * title, and how it behaves when that path is taken. The results are compared with paths below
 * mediaDownloadsFolder(), so nothing depends on a fixed absolute location.
 */
#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "framework/Ranges.h"
#include "looper/RecordingFile.h"
#include "support/TempDataRoot.h"

using namespace rivetta::test;

namespace
{
class RecordingFileTest : public DataRootTest
{
};
} // namespace

TEST_F (RecordingFileTest, PathsFollowAccountPackAndTitle)
{
    const auto media = mediaDownloadsFolder();

    struct Case
    {
        int account;
        const char* pack;
        const char* title;
        const char* expected; // relative to the media folder
    };

    // An empty or ".." part falls back to "User" or "untitled", and separators are dropped, so
    // "a/b" becomes "ab". "take.mp3" loses its ending, but the dot in "Mr. Smith" starts no
    // extension and stays.
    const Case cases[] = {
        { -1, "", "", "-1/User/untitled.wav" },
        { 42, "Funk", "Bass Line", "42/Funk/Bass Line.wav" },
        { 42, "a/b", "../../x", "42/ab/x.wav" },
        { 42, "..", "..", "42/User/untitled.wav" },
        { 7, "Funk", "take.mp3", "7/Funk/take.wav" },
        { 7, "Funk", "Mr. Smith", "7/Funk/Mr. Smith.wav" },
    };

    for (const auto& c : cases)
    {
        const auto file = RecordingFile::choose (media, c.account, c.pack, c.title);
        EXPECT_EQ (file, media.getChildFile (c.expected)) << c.title;
        EXPECT_TRUE (file.isAChildOf (media.getChildFile (juce::String (c.account))));
    }
}

TEST_F (RecordingFileTest, AnExistingFileIsNeverChosen)
{
    const auto media = mediaDownloadsFolder();
    const auto existing = media.getChildFile ("42/Funk/Bass Line.wav");
    ASSERT_TRUE (existing.create());
    existing.replaceWithText ("another recording");

    // The name is taken, so " 2" goes before the extension.
    const auto file = RecordingFile::choose (media, 42, "Funk", "Bass Line");
    EXPECT_EQ (file, media.getChildFile ("42/Funk/Bass Line 2.wav"));
    EXPECT_EQ (existing.loadFileAsString(), "another recording");
}
