/*
 * Checks how StoredAudioPaths treats file paths that come from stored text. One group of tests
 * reduces text to a bare file name, another opens absolute paths, and a third looks for a name
 * inside a given folder. Refusals come back as an empty string or an empty File. The last test
 * covers the content types for uploads.
 */
#include "framework/StoredAudioPaths.h"

#include "support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace rivetta::test;

namespace
{
class StoredAudioPathsTest : public DataRootTest
{
protected:
    // The content is four letters and no real audio, so a file accepted in these tests was not
    // judged by decoding it.
    juce::File make (const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("RIFF");
        return f;
    }

    // The base class is constructed before this member, so dataRoot is ready when the initialiser
    // uses it.
    juce::File outside = dataRoot.getAppData().getChildFile ("elsewhere");
};
} // namespace

TEST_F (StoredAudioPathsTest, StoredTextBecomesOneNameOrNone)
{
    // A drive path or a backslash path is cut down to its last part, so "C:\\IR\\x.wav" gives
    // "x.wav". Text with a forward slash, a network share or a URL gives nothing, even where its
    // last part would be a good name.
    const std::pair<const char*, const char*> cases[] = {
        { "x.wav", "x.wav" },
        { "Big Hall.wav", "Big Hall.wav" },
        { "C:\\IR\\x.wav", "x.wav" },
        { "..\\..\\x.wav", "x.wav" },
        { "C:x.wav", "x.wav" },
        { "sub/x.wav", "" },
        { "../x.wav", "" },
        { "..", "" },
        { "", "" },
        { "a*b.wav", "" },
        { "\\\\host\\share\\x.wav", "" },
        { "//host/x.wav", "" },
        { "file:///tmp/x.wav", "" },
        { "smb://host/x.wav", "" },
        { "C:\\IR\\..", "" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (StoredAudioPaths::lookupNameFor (text), juce::String (expected)) << text;
}

TEST_F (StoredAudioPathsTest, AnAbsolutePathOpensOnlyAnExistingLocalAudioFile)
{
    const auto wav = make (outside.getChildFile ("x.wav"));
    const auto text = make (outside.getChildFile ("notes.txt"));
    outside.getChildFile ("folder.wav").createDirectory();
    // The link is named like audio but leads to notes.txt, so a check of the link's own extension
    // would let it through.
    const auto link = outside.getChildFile ("disguised.wav");
    ASSERT_TRUE (text.createSymbolicLink (link, true));

    EXPECT_EQ (StoredAudioPaths::openableLocalFile (wav.getFullPathName()), wav);
    EXPECT_EQ (StoredAudioPaths::openableLocalFile (outside.getChildFile ("X.WAV").getFullPathName()), juce::File()) << "missing";
    // The "//" entry adds a second slash to the path of a file that does exist, so it is refused
    // for its form and not because it is missing.
    for (const auto& refused : { text.getFullPathName(), outside.getChildFile ("folder.wav").getFullPathName(), link.getFullPathName(),
                                 "//" + wav.getFullPathName().substring (1), "file://" + wav.getFullPathName(), juce::String ("x.wav") })
        EXPECT_EQ (StoredAudioPaths::openableLocalFile (refused), juce::File()) << refused;
}

TEST_F (StoredAudioPathsTest, ACollectionFileIsFoundOnlyInsideItsFolder)
{
    const auto folder = StoredAudioPaths::echoThiefFolder();
    EXPECT_TRUE (folder.getFullPathName().endsWith (juce::File::addTrailingSeparator ("Downloads") + "API" + juce::File::getSeparatorString()
                                                    + "Media" + juce::File::getSeparatorString() + "1" + juce::File::getSeparatorString() + "EchoThief"));

    const auto inside = make (folder.getChildFile ("x.wav"));
    // This file exists next to the folder, so the refusal of "../up.wav" below cannot come from a
    // missing file.
    make (folder.getParentDirectory().getChildFile ("up.wav"));
    const auto away = make (outside.getChildFile ("away.wav"));
    ASSERT_TRUE (away.createSymbolicLink (folder.getChildFile ("linked.wav"), true));

    EXPECT_EQ (StoredAudioPaths::existingChildIn (folder, "x.wav"), inside);
    EXPECT_EQ (StoredAudioPaths::existingChildIn (folder, "missing.wav"), juce::File());
    EXPECT_EQ (StoredAudioPaths::existingChildIn (folder, "../up.wav"), juce::File());
    EXPECT_EQ (StoredAudioPaths::existingChildIn (folder, "linked.wav"), juce::File()) << "a link out of the folder";
}

TEST_F (StoredAudioPathsTest, UploadsAreTypedByTheirExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        { "a.wav", "audio/wav" },
        { "a.WAV", "audio/wav" },
        { "a.aif", "audio/aiff" },
        { "a.aiff", "audio/aiff" },
        { "a.flac", "audio/flac" },
        { "a.mp3", "audio/mpeg" },
        { "a.txt", "" },
        { "a", "" },
    };

    for (const auto& [name, type] : cases)
    {
        // None of these files is created, so the type has to come from the name alone.
        EXPECT_EQ (StoredAudioPaths::contentTypeFor (outside.getChildFile (name)), juce::String (type)) << name;
        EXPECT_EQ (StoredAudioPaths::hasAudioExtension (outside.getChildFile (name)), juce::String (type).isNotEmpty()) << name;
    }
}
