// The convolution reverb's editor against the stand-in service on 127.0.0.1: its layout and toggles, the
// curator tools, loading responses and pictures, the background picture look-up, the missing-file banner
// and the feedback alert.
#include "effects/motion/echothief/EchoThiefProcessor.h"
#include "framework/DataFolders.h"
#include "framework/EngineContext.h"
#include "framework/PresetLookup.h"
#include "online/ServiceSettings.h"
#include "ui/effect_editors/echothief/EchoThiefUI.h"
#include "ui/effect_editors/multibandeq/MultiBandEQ_UI.h"

#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/ResponseFileSupport.h"
#include "support/StandInService.h"

using namespace rivetta::test;

namespace
{
juce::MemoryBlock pngOfSize (int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    image.clear (image.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::File writePicture (const juce::File& file, int w, int h)
{
    file.getParentDirectory().createDirectory();
    // Both temporary blocks live until the end of the full expression, so the data pointer stays
    // valid during the write. The size comes from a second encoding of the same picture, which
    // relies on the encoder giving the same length both times.
    file.replaceWithData (pngOfSize (w, h).getData(), pngOfSize (w, h).getSize());
    return file;
}

// Looks through the parts of a multipart upload first and falls back on the request's plain
// fields. With duplicate names the first part wins.
juce::String partValue (const StandInService::Received& r, const juce::String& name)
{
    for (const auto& part : r.parts)
        if (part.name == name)
            return part.value;
    return r.field (name);
}

// Counts the program changes a processor reports to its host.
struct HostCounter : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The same callback also reports latency and parameter changes. Counting those would spoil
        // the tests that expect exactly zero or one program change.
        if (details.programChanged)
            ++programChanges;
    }
    int programChanges = 0;
};

// Shared ground for the editor tests. The tests set the account, the preset data and mostly the
// service's reply before calling makeEditor(), because the editor picks its tools and starts the
// picture look-up when it is built. Each editor is a local of its test, so it is gone before the
// reverb it belongs to.
class EchoThiefUITest : public StandInTest
{
protected:
    // The list of privileged accounts is not owned by the fixture and would carry over into the
    // next test, so it is emptied here together with the curator flag, before the base class takes
    // its own set-up down.
    void TearDown() override
    {
        reverb.context->sharedFlag = 0;
        ServiceSettings::setPrivilegedAccounts ({});
        StandInTest::TearDown();
    }

    std::unique_ptr<EchoThiefUI> makeEditor()
    {
        std::unique_ptr<juce::Component> ui (reverb.createUI());
        auto* editor = dynamic_cast<EchoThiefUI*> (ui.get());
        // Ownership moves to the returned pointer only if the cast worked. Otherwise ui keeps the
        // component and deletes it, and the caller gets null, which the first test asserts
        // against.
        if (editor != nullptr)
            ui.release();
        return std::unique_ptr<EchoThiefUI> (editor);
    }

    // Two conditions are set apart here: the signed-in account is on the privileged list, and the
    // shared flag turns curator mode on. With false only the first holds, which builds the tools
    // but leaves them hidden.
    void becomePrivileged (bool curatorMode)
    {
        signIn();
        ServiceSettings::setPrivilegedAccounts ({ secretEmail });
        reverb.context->sharedFlag = curatorMode ? 1 : 0;
    }

    // The id is the store clip whose picture is looked up, and -1 stands for no clip. The preset
    // name leads to the local picture with its space taken out: "Big Hall" is found as
    // BigHall.png.
    void setAsset (int id, const juce::String& presetName = "Big Hall")
    {
        reverb.getMetaTree().setProperty ("preset_name", presetName, nullptr);
        reverb.getAssetTree().setProperty ("id", id, nullptr);
    }

    void answerLookup (const juce::String& json) { service.setReply (EchoThiefUI::lookupPath, 200, json); }
    juce::String picturesLink (const juce::String& subPath) const { return service.getAddress() + subPath; }
    // The count runs on through the whole test, over all editors built in it, so a test with
    // several editors compares with a running total or with a count taken beforehand.
    int lookups() const { return service.getRequestsTo (EchoThiefUI::lookupPath).size(); }

    static juce::File localPicturesFolder() { return mediaDownloadsFolder().getChildFile ("30").getChildFile ("EchoThief"); }
    // 0 means that no picture is shown, which no test picture can be mistaken for.
    static int shownWidth (EchoThiefUI& e) { return e.pictureBox.hasPicture() ? e.pictureBox.getImage().getWidth() : 0; }

    EchoThiefProcessor reverb;
    const juce::File files = dataRoot.getAppData().getChildFile ("files");
};
} // namespace

TEST_F (EchoThiefUITest, ThePictureFillsTheEditorAndTheControlsShowOnDemand)
{
    auto editor = makeEditor();
    ASSERT_NE (editor, nullptr);
    auto& e = *editor;
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 920, 460));

    EXPECT_EQ (e.pictureBox.getBounds(), juce::Rectangle<int> (0, 0, 920, 460));
    // Child 0 is at the back, so the buttons, the panel and the browser are drawn over the
    // picture.
    EXPECT_EQ (e.getIndexOfChildComponent (&e.pictureBox), 0);
    EXPECT_TRUE (e.pictureBox.isShowingVignette());
    EXPECT_EQ (e.controlsButton.getBounds(), juce::Rectangle<int> (4, 4, 25, 25));
    // The gaps are 4 pixels: the panel starts at 4 + 25 + 4 = 33, under the button, and ends at 33
    // + 423 = 456, 4 above the bottom edge. The meter follows at 4 + 115 + 4 = 123.
    EXPECT_EQ (e.panel.getBounds(), juce::Rectangle<int> (4, 33, 115, 423));
    EXPECT_EQ (e.meter.getBounds(), juce::Rectangle<int> (123, 306, 25, 149));
    EXPECT_EQ (e.browserButton.getBounds(), juce::Rectangle<int> (896, 4, 20, 20));
    // The browser reaches the right edge, 644 + 276 = 920, and starts at 4 + 20 + 4 = 28, below
    // the two small buttons.
    EXPECT_EQ (e.browser.getBounds(), juce::Rectangle<int> (644, 28, 276, 428));
    EXPECT_EQ (e.loadButton.getBounds(), juce::Rectangle<int> (644, 4, 20, 20));
    EXPECT_EQ (e.browser.table.getColumns(), juce::StringArray ({ "name", "user_name", "pack_name" }));
    EXPECT_EQ (e.browser.table.getTable().getHeader().getNumColumns (true), 3);

    // the knobs, the last parameter on the meter
    ASSERT_EQ (e.panel.sliders.size(), EchoThiefProcessor::numParams);
    // Three tall knobs come first, 65 high with a gap of 4, so at 0, 69 and 138. The lower ones
    // start at 3 * 69 = 207 and step by 48 + 4 = 52, so index 6 is at 207 + 156 = 363 and ends at
    // 411, inside the panel's 423. From index 7 on the panel's knob has empty bounds.
    for (int i = 0; i < e.panel.sliders.size(); ++i)
    {
        auto* knob = e.panel.sliders[i];
        EXPECT_EQ (knob->getMidiParam(), reverb.getParam (i)) << i;
        EXPECT_TRUE (knob->forceKnob);
        if (i < 3)
            EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (4, 69 * i, 107, 65)) << i;
        else if (i < 7)
            EXPECT_EQ (knob->getBounds(), juce::Rectangle<int> (4, 207 + 52 * (i - 3), 107, 48)) << i;
        else
            EXPECT_TRUE (knob->getBounds().isEmpty()) << i;
    }
    ASSERT_NE (e.meter.getGainSlider(), nullptr);
    EXPECT_EQ (e.meter.getGainSlider()->getMidiParam(), reverb.getParam (EchoThiefProcessor::volumeIndex));
    EXPECT_EQ (e.meter.getGainSlider()->getMidiParam()->getName (10), "Out");

    EXPECT_EQ (e.loadButton.getTooltip(), "Load IR\nLoad your own impulse responses!");
    EXPECT_EQ (e.imageButton.getTooltip(), "Image\nAdd an image of the space");
    EXPECT_EQ (e.controlsButton.getTooltip(), "Show Controls");
    EXPECT_EQ (e.browserButton.getTooltip(), "Show Browser");

    // Reads the visibility afresh at each call, in the order panel, meter, browser, load button,
    // image button.
    const auto shown = [&] { return juce::Array<bool> { e.panel.isVisible(), e.meter.isVisible(), e.browser.isVisible(), e.loadButton.isVisible(), e.imageButton.isVisible() }; };
    EXPECT_EQ (shown(), juce::Array<bool> ({ false, false, false, false, false }));

    e.controlsButton.triggerClick();
    // triggerClick() only posts the click, so nothing has changed until messages are pumped.
    pumpMessages (20);
    EXPECT_EQ (shown(), juce::Array<bool> ({ true, true, false, false, false }));
    e.controlsButton.triggerClick();
    // Both clicks are handled in one pump, which shows that the two toggles work independently:
    // one side closes while the other opens.
    e.browserButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (shown(), juce::Array<bool> ({ false, false, true, true, false }));
    e.browserButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (shown(), juce::Array<bool> ({ false, false, false, false, false }));
    EXPECT_TRUE (e.pictureBox.isVisible());
}

// Three states are told apart: an ordinary account gets no tools built at all, a privileged one
// gets them built but hidden, and only with curator mode on are they shown. Each state needs a new
// editor.
TEST_F (EchoThiefUITest, TheCuratorToolsShowOnlyForAPrivilegedAccountInDebugMode)
{
    {
        auto editor = makeEditor();
        EXPECT_EQ (editor->curveGraph, nullptr);
        EXPECT_EQ (editor->equaliserEditor, nullptr);
        EXPECT_FALSE (editor->imageButton.isVisible());
    }

    becomePrivileged (false);
    {
        auto editor = makeEditor();
        ASSERT_NE (editor->curveGraph, nullptr);
        ASSERT_NE (editor->equaliserEditor, nullptr);
        EXPECT_FALSE (editor->curveGraph->isVisible());
        EXPECT_FALSE (editor->equaliserEditor->isVisible());
        EXPECT_FALSE (editor->imageButton.isVisible());
    }

    becomePrivileged (true);
    auto editor = makeEditor();
    EXPECT_TRUE (editor->isCuratorMode());
    EXPECT_TRUE (editor->imageButton.isVisible());
    EXPECT_EQ (editor->imageButton.getBounds(), juce::Rectangle<int> (320, 426, 30, 30));
    EXPECT_TRUE (editor->curveGraph->isVisible());
    EXPECT_EQ (editor->curveGraph->getBounds(), juce::Rectangle<int> (100, 360, 100, 100));
    auto* eq = dynamic_cast<MultiBandEQ_UI*> (editor->equaliserEditor.get());
    ASSERT_NE (eq, nullptr);
    // The pointers must match: the curator has to edit the equaliser inside this reverb, not one
    // of its own.
    EXPECT_EQ (eq->processor, &reverb.multiBandEq);
    EXPECT_TRUE (eq->isVisible());
    EXPECT_EQ (eq->getBounds(), juce::Rectangle<int> (300, 50, 300, 300));
}

TEST_F (EchoThiefUITest, OnlyAnExistingAudioFileIsLoadedAndBecomesThePreset)
{
    auto editor = makeEditor();
    HostCounter host;
    reverb.addListener (&host);

    // The text file gets its contents from the same helper as the accepted file further down, so
    // the extension is what sets it apart.
    writeUnitImpulse (files.getChildFile ("rain.txt"));
    files.getChildFile ("a.b").createDirectory();
    // The last dot of this full path is in the folder's name. Taking everything after it as the
    // extension would give "b/rain" rather than none.
    writeUnitImpulse (files.getChildFile ("a.b").getChildFile ("rain"));
    reverb.getMetaTree().setProperty ("name", "Before", nullptr);
    reverb.getMetaTree().setProperty ("id", 12, nullptr);
    // Cleared after the properties are written, so that a set flag in the loop can only come from
    // a load.
    reverb.setDirty (false);
    pumpMessages (20);

    // a wrong extension, a dot only in a folder's name, a file that is not there
    for (const auto& path : { files.getChildFile ("rain.txt").getFullPathName(), files.getChildFile ("a.b").getChildFile ("rain").getFullPathName(),
                              files.getChildFile ("gone.wav").getFullPathName(), juce::String() })
    {
        editor->loadImpulseResponseFile (path);
        EXPECT_EQ (reverb.convolution.getImpulseResponsePath(), juce::String()) << path;
        EXPECT_EQ (reverb.getMetaTree().getProperty ("name").toString(), "Before") << path;
        EXPECT_EQ ((int) reverb.getMetaTree().getProperty ("id"), 12) << path;
        EXPECT_FALSE (reverb.isPresetDirty()) << path;
    }
    // A change reported through the message queue would be missed without this pump, and the zero
    // below would prove nothing.
    pumpMessages (20);
    EXPECT_EQ (host.programChanges, 0);

    // The upper-case extension shows that the match ignores case.
    const auto rain = writeUnitImpulse (files.getChildFile ("rain.AIFF"));
    editor->loadImpulseResponseFile (rain.getFullPathName());
    EXPECT_EQ (reverb.convolution.getImpulseResponsePath(), rain.getFullPathName());
    EXPECT_EQ (reverb.convolution.getUserLoadedPath(), rain.getFullPathName());

    const auto meta = reverb.getMetaTree();
    juce::StringArray keys;
    for (int i = 0; i < meta.getNumProperties(); ++i)
        keys.add (meta.getPropertyName (i).toString());
    // Sorted because the order of the properties is not under test, only which ones exist. The id
    // 12 set above is missing from the list: a load replaces the preset's data rather than adding
    // to it, so the new preset does not pass for the old one.
    keys.sort (false);
    EXPECT_EQ (keys.joinIntoString (","), "dirty,name,preset_name,product_name,product_version");
    EXPECT_EQ (meta.getProperty ("product_name").toString(), "EchoThief");
    // The version has to stay a number, not text that merely converts to one.
    EXPECT_TRUE (meta.getProperty ("product_version").isDouble());
    EXPECT_DOUBLE_EQ ((double) meta.getProperty ("product_version"), 8.28);
    EXPECT_EQ (meta.getProperty ("name").toString(), "rain");
    EXPECT_EQ (meta.getProperty ("preset_name").toString(), "rain");
    EXPECT_TRUE (reverb.isPresetDirty());
    pumpMessages (50);
    EXPECT_EQ (host.programChanges, 1);
    // The reverb outlives this local listener, so it must let go of it before the test ends.
    reverb.removeListener (&host);

    // nobody privileged: nothing written, nothing sent
    EXPECT_TRUE (findPresetFile (reverb, "rain").isEmpty());
    EXPECT_EQ (service.getRequestsTo ("presets/upload_preset/").size(), 0);
}

TEST_F (EchoThiefUITest, ACuratorsLoadIsSavedAndPublishedInTheBackgroundOthersAreNot)
{
    const auto rain = writeUnitImpulse (files.getChildFile ("rain.wav"));

    becomePrivileged (false);
    {
        auto editor = makeEditor();
        editor->loadImpulseResponseFile (rain.getFullPathName());
        // An absence is checked next, so a background upload is first given time to show up.
        pumpMessages (200);
        EXPECT_TRUE (findPresetFile (reverb, "rain").isEmpty());
        EXPECT_EQ (service.getRequestsTo ("presets/upload_preset/").size(), 0);
    }

    becomePrivileged (true);
    // Set before the load, so that the service holds its answer back. A load that waited for the
    // upload could then not return within the limit.
    service.setFault ("presets/upload_preset/", StandInService::Fault::stall);
    auto editor = makeEditor();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    editor->loadImpulseResponseFile (rain.getFullPathName());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, returnsAtOnceMs);

    // Looked up without pumping: the preset is already on disk when the load returns, and only the
    // upload is left to the background.
    const auto saved = findPresetFile (reverb, "rain");
    ASSERT_TRUE (saved.isNotEmpty());
    // One stalled request means that the upload has reached the service, so its contents can be
    // read below.
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));
    service.release();
    const auto uploads = service.getRequestsTo ("presets/upload_preset/");
    ASSERT_EQ (uploads.size(), 1);
    EXPECT_EQ (partValue (uploads[0], "product_name"), "EchoThief");
    EXPECT_EQ (partValue (uploads[0], "product_version"), "8.28");
    EXPECT_EQ (partValue (uploads[0], "name"), "rain");
    bool sentTheFile = false;
    // The part must carry the name of the file just saved, which ties the upload to this preset.
    for (const auto& part : uploads[0].parts)
        sentTheFile = sentTheFile || (part.name == "preset_file" && part.fileName == juce::File (saved).getFileName());
    EXPECT_TRUE (sentTheFile);
}

TEST_F (EchoThiefUITest, APictureShowsAtOnceAndACuratorsGoesToTheStoreInTheBackground)
{
    const auto picture = writePicture (files.getChildFile ("x.PNG"), 12, 9);
    // The helper writes PNG data whatever the name, so this picture could be decoded. It is
    // refused for its extension alone.
    writePicture (files.getChildFile ("x.gif"), 5, 5);

    auto plain = makeEditor();
    plain->loadImageFile (files.getChildFile ("x.gif").getFullPathName());
    EXPECT_EQ (shownWidth (*plain), 0);
    plain->loadImageFile (picture.getFullPathName());
    EXPECT_EQ (shownWidth (*plain), 12);
    pumpMessages (100);
    EXPECT_EQ (service.getRequestsTo ("audioclip/set_audio_thumbnail/").size(), 0);
    // The ordinary editor goes before the account changes, so the upload seen below can only come
    // from the curator's editor.
    plain.reset();

    becomePrivileged (true);
    service.setFault ("audioclip/set_audio_thumbnail/", StandInService::Fault::stall);
    auto editor = makeEditor();
    setAsset (5);
    // The preset's id differs from the clip's on purpose: the upload must carry the clip's 5, not
    // 77.
    reverb.getMetaTree().setProperty ("id", 77, nullptr);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    editor->loadImageFile (picture.getFullPathName());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, returnsAtOnceMs);
    EXPECT_EQ (shownWidth (*editor), 12);

    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));
    const auto sent = service.getRequestsTo ("audioclip/set_audio_thumbnail/");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (partValue (sent[0], "id"), "5");

    // closing the editor breaks the upload off rather than waiting for the service
    const auto closing = juce::Time::getMillisecondCounterHiRes();
    // The request is still stalled at this point, so a destructor that waited for the reply would
    // run past the limit. The service is released only afterwards.
    editor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 2000.0);
    service.release();
}

//==============================================================================
TEST_F (EchoThiefUITest, WithoutAStoreClipThePictureIsCleared)
{
    // The preset's local picture does exist, so a width of 0 shows that it is not even looked for
    // when there is no clip.
    writePicture (localPicturesFolder().getChildFile ("BigHall.png"), 16, 16);
    setAsset (-1);
    auto editor = makeEditor();
    pumpMessages (100);
    EXPECT_EQ (shownWidth (*editor), 0);
    EXPECT_EQ (lookups(), 0);
}

TEST_F (EchoThiefUITest, TheLookUpNeverHoldsTheEditorUp)
{
    service.setFault (EchoThiefUI::lookupPath, StandInService::Fault::stall);
    setAsset (5);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto editor = makeEditor();
    // The look-up starts while the editor is being built, and its answer is held back, so the time
    // taken covers everything but the reply.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, returnsAtOnceMs);
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));
    EXPECT_EQ (service.getRequestsTo (EchoThiefUI::lookupPath)[0].field ("id"), "5");
    service.release();
}

TEST_F (EchoThiefUITest, TheStorePictureIsShownFromTheDownloadsOrFetched)
{
    setAsset (5);
    const auto local = writePicture (downloadsFolder().getChildFile ("pics").getChildFile ("a b.png"), 10, 10);
    // The pieces join to {"id": 5, "thumb_link": "..."}. The link carries the space as %20, while
    // the file on disk is called "a b.png", so the editor has to decode the name before it looks
    // in the downloads.
    answerLookup (R"({"id": 5, "thumb_link": ")" + picturesLink ("pics/a%20b.png") + R"("})");
    {
        auto editor = makeEditor();
        ASSERT_TRUE (pumpUntil ([&] { return shownWidth (*editor) == 10; }));
        EXPECT_EQ (reverb.getMetaTree().getProperty ("thumb_fileName").toString(), "a b.png");
    }

    // not there yet: the picture box fetches it
    local.deleteFile();
    // The same link now has no local file behind it. The new width of 14 tells the fetched picture
    // from the earlier one of 10.
    service.setFile ("pics/a b.png", pngOfSize (14, 14));
    auto editor = makeEditor();
    ASSERT_TRUE (pumpUntil ([&] { return shownWidth (*editor) == 14; }));
    // The fetched picture is kept under the decoded name, where the first half of the test found
    // it.
    EXPECT_TRUE (local.existsAsFile());
}

TEST_F (EchoThiefUITest, OnlyTheAnswerForThisClipFromTheServicesHostsIsTaken)
{
    setAsset (5);
    writePicture (downloadsFolder().getChildFile ("pics").getChildFile ("a b.png"), 10, 10);
    writePicture (localPicturesFolder().getChildFile ("BigHall.png"), 16, 16);
    // Lies outside the downloads, where the climbing link below aims: its first ".." leaves pics,
    // the second leaves the downloads folder. Its width of 20 would give it away.
    const auto outside = writePicture (userDataRoot().getChildFile ("x.png"), 20, 20);

    // another clip's answer changes nothing
    answerLookup (R"({"id": 6, "thumb_link": ")" + picturesLink ("pics/a%20b.png") + R"("})");
    {
        auto editor = makeEditor();
        // Waits until the request was made, nothing is pending and the client's thread has ended.
        // Stopping at the request alone would check before the answer had been handled.
        ASSERT_TRUE (pumpUntil ([&] { return lookups() == 1 && ! editor->client.hasPendingRequests() && ! editor->client.isThreadRunning(); }));
        pumpMessages (100);
        // Neither the linked picture of 10 nor the preset's own of 16 may show: an answer for clip
        // 6 does not even lead to the local look-up.
        EXPECT_EQ (shownWidth (*editor), 0);
        EXPECT_FALSE (reverb.getMetaTree().hasProperty ("thumb_fileName"));
    }

    // a link that climbs out stays inside the downloads
    answerLookup (R"({"id": 5, "thumb_link": ")" + picturesLink ("pics/../../x.png") + R"("})");
    {
        auto editor = makeEditor();
        ASSERT_TRUE (pumpUntil ([&] { return lookups() == 2 && ! editor->client.hasPendingRequests() && ! editor->client.isThreadRunning(); }));
        pumpMessages (100);
        // Only the outside picture is ruled out here. What else may show is left open, and a
        // download still pending must have its target inside the download folders.
        EXPECT_NE (shownWidth (*editor), 20);
        const auto pending = editor->pictureBox.getPendingDownload();
        if (pending.isNotEmpty())
            EXPECT_TRUE (isInsideDownloadFolders (juce::File (pending))) << pending;
    }

    // another host is ignored: the local picture of the preset is looked for instead
    answerLookup (R"({"id": 5, "thumb_link": "http://example.com/pics/a%20b.png"})");
    auto editor = makeEditor();
    ASSERT_TRUE (pumpUntil ([&] { return shownWidth (*editor) == 16; }));
    EXPECT_FALSE (reverb.getMetaTree().hasProperty ("thumb_fileName"));
    EXPECT_EQ (editor->pictureBox.getPendingDownload(), juce::String());
}

TEST_F (EchoThiefUITest, WithoutALinkThePresetsOwnPictureIsLookedForInOrder)
{
    setAsset (5);
    answerLookup (R"({"id": 5})");
    const auto folder = localPicturesFolder();

    struct Case
    {
        juce::StringArray present;
        int shown;
    };
    // widths name the files: png 11, jpeg 12, jpg 13, JPG 14
    const Case cases[] = { { { ".png", ".jpeg", ".jpg", ".JPG" }, 11 }, { { ".jpeg", ".jpg" }, 12 }, { { ".jpg", ".JPG" }, 13 }, { { ".JPG" }, 14 }, { {}, 0 } };
    const juce::StringArray order { ".png", ".jpeg", ".jpg", ".JPG" };

    for (const auto& c : cases)
    {
        // Clears the files of the case before, which could otherwise win by coming earlier in the
        // order.
        folder.deleteRecursively();
        for (const auto& ext : c.present)
            writePicture (folder.getChildFile ("BigHall" + ext), 11 + order.indexOf (ext), 4);

        // Earlier cases have already raised the count, so the wait below needs this case's own
        // starting point.
        const auto before = lookups();
        auto editor = makeEditor();
        ASSERT_TRUE (pumpUntil ([&] { return lookups() > before && ! editor->client.hasPendingRequests() && ! editor->client.isThreadRunning(); }));
        pumpMessages (100);
        EXPECT_EQ (shownWidth (*editor), c.shown) << c.present.joinIntoString (" ");
    }
}

//==============================================================================
TEST_F (EchoThiefUITest, AMissingResponseFileShowsTheBannerAndClearsThePicture)
{
    auto editor = makeEditor();
    const auto response = writeUnitImpulse (files.getChildFile ("hall.wav"));
    editor->loadImpulseResponseFile (response.getFullPathName());
    editor->loadImageFile (writePicture (files.getChildFile ("hall.png"), 30, 30).getFullPathName());
    const juce::Rectangle<int> banner (260, 210, 400, 40);

    // Rendered while the file still exists, as the picture to compare with.
    const auto loaded = render (*editor);
    EXPECT_EQ (shownWidth (*editor), 30);

    response.deleteFile();
    // Nothing tells the editor that the file is gone and no messages are pumped: the missing file
    // is noticed during the render itself, so the picture is checked only after it.
    const auto missing = render (*editor);
    EXPECT_EQ (shownWidth (*editor), 0);
    EXPECT_TRUE (rendersDiffer (loaded, missing, banner));
    // the orange text lies on the darkened box
    bool orange = false;
    for (int y = banner.getY(); y < banner.getBottom() && ! orange; ++y)
        for (int x = banner.getX(); x < banner.getRight() && ! orange; ++x)
        {
            const auto c = missing.getPixelAt (x, y);
            // The limits leave out the test picture's pure red, which has no green, and white,
            // which has too much blue. One matching pixel is enough and ends both loops.
            orange = c.getRed() > 180 && c.getGreen() > 80 && c.getGreen() < 170 && c.getBlue() < 60;
        }
    // The streamed part is evaluated only when the check fails, so a passing run saves no image.
    EXPECT_TRUE (orange) << saveRender (missing, "not-loaded").getFullPathName();
}

TEST_F (EchoThiefUITest, TheFeedbackAlertShowsOnItsTickAndAClickClearsIt)
{
    auto editor = makeEditor();
    auto& alert = editor->alert;
    EXPECT_EQ (alert.getTimerInterval(), EchoThiefUI::FeedbackAlert::timerIntervalMs);
    EXPECT_EQ (alert.getBounds(), juce::Rectangle<int> (0, 0, 920, 460));
    // Right of the meter with a gap of 4, 123 + 25 + 4 = 152, and level with its lower end, 435 +
    // 20 = 306 + 149 = 455.
    const juce::Rectangle<int> note (152, 435, 100, 20);

    // with the flag clear it stays hidden and takes no clicks
    alert.timerCallback();
    EXPECT_FALSE (alert.isVisible());
    EXPECT_FALSE (alert.hitTest (100, 100));
    const auto calm = render (*editor);
    EXPECT_EQ (editor->meter.getComponentEffect(), nullptr);

    reverb.feedbackDetected = true;
    alert.timerCallback();
    EXPECT_TRUE (alert.isVisible());
    EXPECT_TRUE (alert.hitTest (100, 100));
    alert.setVisible (false); // the banner aside, to see the note under it
    const auto alarmed = render (*editor);
    // The glow is put on the meter while the editor renders, so it is checked after render() and
    // not straight after the tick.
    EXPECT_EQ (editor->meter.getComponentEffect(), &editor->glow);
    // The controls were not opened in this test, so it is the alarm that brings the meter up.
    EXPECT_TRUE (editor->meter.isVisible());
    EXPECT_TRUE (rendersDiffer (calm, alarmed, note));

    // The flag is still set, so the next tick brings the hidden alert back. Hiding it is not
    // enough, the click has to clear the flag.
    alert.timerCallback();
    EXPECT_TRUE (alert.isVisible());
    alert.mouseDown (mouseEvent (alert, { 100.0f, 100.0f }));
    EXPECT_FALSE (reverb.feedbackDetected.load());
    EXPECT_FALSE (alert.isVisible());
    // The glow goes the way it came, with a render after the flag has been cleared.
    render (*editor);
    EXPECT_EQ (editor->meter.getComponentEffect(), nullptr);
}
