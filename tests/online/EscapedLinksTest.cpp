// Store links whose escapes name bytes that are no characters, separators, control characters or dot
// segments, through every way such a link arrives: a news card's download, an EchoThief host chunk and
// an EchoThief preset. None of them crashes, fetches or writes anything.
#include "effects/motion/echothief/EchoThiefProcessor.h"
#include "framework/PresetFiles.h"
#include "online/ProcessorStore.h"
#include "support/LibraryTestSupport.h"

using namespace rivetta::test;

namespace
{
// The hostile part of each link, after the collection folder of the store.
juce::StringArray hostileNames()
{
    juce::StringArray names;

    // every byte that is no character on its own, and every control character
    for (int byte = 0x80; byte < 0x100; ++byte)
        names.add (juce::String::formatted ("a%%%02xb.wav", byte));
    for (int byte = 0; byte < 0x20; ++byte)
        names.add (juce::String::formatted ("a%%%02Xb.wav", byte));

    names.addArray ({ "%c0%afx.wav", "%e0%80%afx.wav", "%c0%ae%c0%ae/x.wav", "%e2%82x.wav", "x%e2", "x.wav%af", "%ed%a0%80.wav",
                      "a%2fb.wav", "a%2Fb.wav", "a%5cb.wav", "..%2f..%2fx.wav", "a%7fb.wav", "a%c2%85b.wav" });
    return names;
}

// A dot segment maps to a file in the collection but is no download.
const char* const dotSegments[] = { "../x.wav", "%2e%2e/x.wav", "./x.wav", "%2E/%2E%2E/x.wav" };

class EscapedLinks : public LibraryTest
{
protected:
    juce::String linkTo (const juce::String& name) const { return service.getAddress() + "devev-ivodez/Media/1/EchoThief/" + name; }

    // The processor's state as a host keeps it, with a store asset linking to the address.
    static juce::MemoryBlock stateLinkingTo (const juce::String& link)
    {
        juce::ValueTree state ("EchoThief");
        state.setProperty ("name", "Escaped", nullptr);
        state.appendChild (juce::ValueTree ("asset", { { "id", 77 }, { "download_link", link } }), nullptr);
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);
        state.writeToStream (out);
        return bytes;
    }

    static void writePresetLinkingTo (const juce::File& file, const juce::String& link)
    {
        const auto state = stateLinkingTo (link);
        juce::ValueTree preset (PresetFiles::rootType);
        preset.setProperty ("name", "Escaped", nullptr);
        preset.setProperty ("product_name", "EchoThief", nullptr);
        preset.setProperty ("state", PresetFiles::toHex (state.getData(), state.getSize()), nullptr);
        preset.appendChild (juce::ValueTree ("asset", { { "id", 77 }, { "download_link", link } }), nullptr);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (PresetFiles::writePresetTree (preset, file));
    }

    // Requests for anything but the service's look-ups (a download of the link's file).
    int numDownloads() const
    {
        int n = 0;
        for (const auto& r : service.getRequests())
            n += r.path.contains ("devev-ivodez") ? 1 : 0;
        return n;
    }

    static juce::StringArray filesBelow (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            names.add (f.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }
};
} // namespace

TEST_F (EscapedLinks, ANewsCardsDownloadOfAHostileLinkQueuesNothing)
{
    auto& lib = makeLibrary();
    settle();
    const auto before = filesBelow (userDataRoot());

    auto names = hostileNames();
    for (const auto* dots : dotSegments)
        names.add (dots);

    for (const auto& name : names)
    {
        const juce::URL url (linkTo (name));
        EXPECT_TRUE (API_Adaptor::downloadPathForUrl (url).isEmpty()) << name;
        lib.downloadUrl (url);
        EXPECT_FALSE (lib.adaptor.hasPendingRequests()) << name;
        EXPECT_FALSE (lib.adaptor.isDownloading ({})) << name;
    }

    // a clean link beside them is fetched
    service.setFile ("devev-ivodez/Media/1/EchoThief/a b.wav", juce::MemoryBlock (16, true));
    lib.downloadUrl (juce::URL (linkTo ("a%20b.wav")));
    const auto fetched = downloadsFolder().getChildFile ("API/devev-ivodez/Media/1/EchoThief/a b.wav");
    EXPECT_TRUE (pumpUntil ([&] { return fetched.getSize() == 16; }));
    EXPECT_EQ (numDownloads(), 1);

    auto after = filesBelow (userDataRoot());
    after.removeString (fetched.getRelativePathFrom (userDataRoot()));
    EXPECT_EQ (after.joinIntoString ("\n"), before.joinIntoString ("\n"));
}

TEST_F (EscapedLinks, AnEchoThiefStateOrPresetLinkingToAHostileAddressLoadsWithoutAResponseOrADownload)
{
    EchoThiefProcessor echo;
    auto& client = dynamic_cast<ProcessorStore&> (echo.getStore()).webClient;
    const auto settled = [&] {
        return ! echo.isBusy() && ! echo.isSearchingPresets() && ! client.hasPendingRequests() && ! client.isDownloading ({});
    };
    // what it fetches of its own accord (its default preset) is there before the listing is taken
    ASSERT_TRUE (pumpUntil (settled));
    pumpMessages (50);
    ASSERT_TRUE (pumpUntil (settled));
    const auto preset = userPresetsFolder().getChildFile ("EchoThief/Factory/Escaped.fx");

    // the files these links would name, so that a mapping that reached one would load it
    const auto collection = downloadsFolder().getChildFile ("API/Media/1/EchoThief");
    ASSERT_TRUE (collection.createDirectory());
    for (const auto* name : { "a.wav", "b.wav", "x.wav", "ab.wav" })
        collection.getChildFile (name).replaceWithText ("x");

    auto names = hostileNames();
    for (const auto* dots : dotSegments)
        names.add (dots);

    const auto before = filesBelow (userDataRoot());

    for (const auto& name : names)
    {
        const auto link = linkTo (name);
        const auto isDotSegment = ! hostileNames().contains (name);

        const auto state = stateLinkingTo (link);
        echo.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (pumpUntil (settled)) << name;
        EXPECT_EQ (echo.getAssetTree()["download_link"].toString(), link) << name;
        EXPECT_EQ (echo.getAssetLocalAudioPath().isEmpty(), ! isDotSegment) << name;

        writePresetLinkingTo (preset, link);
        echo.createMetaAndStateTrees();
        echo.loadPresetFile ("Escaped");
        ASSERT_TRUE (pumpUntil (settled)) << name;
        EXPECT_EQ (echo.getAssetTree()["download_link"].toString(), link) << name;
        EXPECT_EQ (echo.getAssetLocalAudioPath().isEmpty(), ! isDotSegment) << name;
        preset.deleteFile();
    }

    pumpMessages (100);
    EXPECT_EQ (numDownloads(), 0);
    EXPECT_EQ (filesBelow (userDataRoot()).joinIntoString ("\n"), before.joinIntoString ("\n"));
}
