/*
 * Drives a small track pad with made-up mouse, drag and drop events and checks what reaches the
 * track, the selection, the store transport and the painted image. The fixture owns a looper with
 * two tracks and creates pads on them, replacing the pads' menu and external drag launchers with
 * recorders so that nothing opens on screen. Selection, loading and downloads finish through the
 * message loop, so tests pump messages until a condition holds, or for a fixed time when nothing
 * should happen. Pads point at tracks, so they must go before the looper does.
 */
#include "ui/editor/SamplerPad.h"

#include "effects/BuiltInCatalogue.h"
#include "fxchain/EffectsHost.h"
#include "looper/SamplePlayerEffectsHost.h"
#include "online/ServiceSettings.h"
#include "support/LooperDriver.h"
#include "support/MouseTestSupport.h"
#include "support/ParamTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/StoreTestSupport.h"
#include "ui/toolkit/StyleSheet.h"

#include <cmath>

using namespace rivetta::test;

namespace
{
// A 44.1-kHz stereo sine of the given length.
juce::File writeSine (const juce::File& file, double seconds)
{
    // A JUCE output stream on an existing file appends to it, so an old file has to go first or
    // the new WAV data would land behind the old.
    file.deleteFile();
    juce::WavAudioFormat format;
    // The writer takes over the released stream. It is destroyed when the function returns, which
    // completes the WAV header and closes the file before the caller loads it.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
    const auto n = (int) (seconds * 44100.0);
    juce::AudioBuffer<float> buffer (2, n);
    // Both channels get the same samples at half scale. A step of 0.0627 radians per sample is
    // about 440 Hz at 44.1 kHz, and 2.0 seconds give 88,200 samples.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.5f * std::sin ((float) i * 0.0627f));
    writer->writeFromAudioSampleBuffer (buffer, 0, n);
    return file;
}

// Sums red and green over the whole image, as a measure for comparing two renders of the same
// size. Blue is left out, so a change in blue alone does not count.
juce::int64 redAndGreen (const juce::Image& image)
{
    juce::int64 sum = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getRed() + image.getPixelAt (x, y).getGreen();
    return sum;
}

// Looks for one clearly red pixel: red above 180 with green and blue both below 80, which rules
// out white and orange-yellow tones. The right and bottom edges of the area are exclusive.
bool hasRedInk (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getRed() > 180 && c.getGreen() < 80 && c.getBlue() < 80)
                return true;
    return false;
}

// Builds a drop that carries only text, with no source component, at a fixed point inside the 30
// by 30 pad.
juce::DragAndDropTarget::SourceDetails dropOf (const juce::String& text) { return { text, nullptr, { 10, 10 } }; }
} // namespace

// Adds a looper to the store fixture and inserts a second track, so that tests can act on track 1
// while track 0 serves as the other selection.
class SamplerPadTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        driver = std::make_unique<LooperDriver>();
        processor().insertTrack (1, processor().createTrack());
        driver->drain();
    }

    void TearDown() override
    {
        // Teardown runs in the reverse order of setup. The pads hold pointers to tracks of the
        // processor, and the driver was created after the store fixture was set up, so it is
        // released before that fixture is taken down.
        pads.clear();
        driver.reset();
        StoreTest::TearDown();
    }

    RivettaProcessor& processor() { return *driver->processor; }
    SamplePlayer& track (int i) { return driver->track (i); }

    // Creates a pad of 30 by 30 pixels, the size on which the coordinates in the tests rest. The
    // array owns the pad on the heap, so the returned reference stays valid when more pads are
    // added.
    SamplerPad& padFor (int i)
    {
        auto* pad = pads.add (std::make_unique<SamplerPad> (&track (i)));
        pad->setSize (30, 30);
        // The menu is copied into the list and never shown, so tests feed the chosen item to
        // handleMenuResult themselves.
        pad->menuLauncher = [this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) { shownMenus.add (menu); };
        pad->externalDragLauncher = [this] (const juce::StringArray& files) { draggedOut.add (files.joinIntoString ("|")); };
        return *pad;
    }

    // Fills the track directly with 88,200 samples, without a file or a load to wait for, so the
    // clip is there when the call returns.
    void loadShortClip (int i)
    {
        LooperDriver::fillClip (track (i), 2 * 44100, [] (int, int s) { return 0.5f * std::sin ((float) s * 0.06f); });
    }

    static bool hasItem (const juce::PopupMenu& menu, const juce::String& text)
    {
        // The second argument makes the iterator descend into submenus, so an item is found at any
        // depth.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return true;
        return false;
    }

    std::unique_ptr<LooperDriver> driver;
    juce::OwnedArray<SamplerPad> pads;
    juce::Array<juce::PopupMenu> shownMenus;
    juce::StringArray draggedOut;
};

TEST_F (SamplerPadTest, PressInTheLaunchAreaLaunchesWhileHeldAndAnyPressSelects)
{
    loadShortClip (1);
    auto& pad = padFor (1);
    auto* launch = track (1).getParam (0);
    ASSERT_EQ (pad.getLaunchParameter(), launch);
    // Records the begin and end of parameter gestures, as a host would see them: true for a begin,
    // false for an end. An unpaired true would mean a gesture left open.
    HostRecorder recorder;
    launch->addListener (&recorder);

    // The launch area reaches to 0.55 * 30 = 16.5 pixels in both directions, so (16, 16) is just
    // inside it. The press at (17, 10) further down is outside through x alone.
    pad.mouseDown (mouseEvent (pad, { 16.0f, 16.0f }));
    EXPECT_EQ (launch->getValue(), 1.0f);
    EXPECT_EQ (recorder.gestures, std::vector<bool> { true });
    // the press's timed value reaches the track's next block
    driver->runBlock();
    pad.mouseUp (mouseEvent (pad, { 16.0f, 16.0f }));
    EXPECT_EQ (launch->getValue(), 0.0f);
    EXPECT_EQ (recorder.gestures, (std::vector<bool> { true, false }));

    // outside the top-left 55 % the press only selects
    processor().getSelectedLoop()->setHost (&track (0).getSampleHost());
    pad.mouseDown (mouseEvent (pad, { 17.0f, 10.0f }));
    EXPECT_EQ (launch->getValue(), 0.0f);
    pad.mouseUp (mouseEvent (pad, { 17.0f, 10.0f }));
    // The selection changes through the message loop, so it has to be waited for. The gesture
    // count staying at 2 shows that the second press never touched the launch parameter.
    EXPECT_TRUE (pumpUntil ([&] { return processor().getSelectedLoop()->getHost() == &track (1).getSampleHost(); }));
    EXPECT_EQ (recorder.gestures.size(), 2u);
    EXPECT_TRUE (shownMenus.isEmpty());

    // The recorder lives on the stack, so it must be unregistered before the test ends or the
    // parameter would keep a dangling pointer.
    launch->removeListener (&recorder);
    driver->drain();
}

TEST_F (SamplerPadTest, AQuickTapReleasesLaunchEvenBeforeAnyBlockOrMessage)
{
    loadShortClip (1);
    auto& pad = padFor (1);
    auto* launch = track (1).getParam (0);

    for (int tap = 0; tap < 3; ++tap)
    {
        // Press and release follow each other with no audio block or message between them. The
        // release must win even though the press has not been processed yet.
        pad.mouseDown (mouseEvent (pad, { 16.0f, 16.0f }));
        pad.mouseUp (mouseEvent (pad, { 16.0f, 16.0f }));
        EXPECT_EQ (launch->getValue(), 0.0f) << tap;

        // One block on either side of the message loop gives a late press value the chance to
        // arrive and raise the parameter again. Three taps also catch state carried over from one
        // tap to the next.
        driver->runBlock();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        driver->runBlock();
        EXPECT_EQ (launch->getValue(), 0.0f) << "a held Launch would clear the loop, tap " << tap;
        EXPECT_TRUE (track (1).isLoaded()) << tap;
    }
    driver->drain();
}

TEST_F (SamplerPadTest, EmptyTrackOpensItsLoadMenuUnlessArmed)
{
    auto& pad = padFor (1);
    auto* launch = track (1).getParam (0);

    pad.mouseDown (mouseEvent (pad, { 5.0f, 5.0f }));
    pad.mouseUp (mouseEvent (pad, { 5.0f, 5.0f }));
    ASSERT_EQ (shownMenus.size(), 1);
    EXPECT_TRUE (hasItem (shownMenus[0], "Open File"));
    EXPECT_EQ (launch->getValue(), 0.0f);

    // An armed track has something to launch although it is empty, so the same press now raises
    // the parameter and the menu count stays at 1.
    track (1).armToRecord = true;
    pad.mouseDown (mouseEvent (pad, { 5.0f, 5.0f }));
    EXPECT_EQ (launch->getValue(), 1.0f);
    EXPECT_EQ (shownMenus.size(), 1);
    pad.mouseUp (mouseEvent (pad, { 5.0f, 5.0f }));
    track (1).armToRecord = false;
    driver->drain();
}

TEST_F (SamplerPadTest, RightClickMenuLoadsAndLearnsWithoutSelecting)
{
    loadShortClip (1);
    auto& pad = padFor (1);
    auto* launch = track (1).getParam (0);
    // Track 0 is selected beforehand, so that the last check can tell a right-click on track 1
    // that selects from one that does not.
    processor().getSelectedLoop()->setHost (&track (0).getSampleHost());

    pad.mouseDown (mouseEvent (pad, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    pad.mouseUp (mouseEvent (pad, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ (shownMenus.size(), 1);
    EXPECT_EQ (launch->getValue(), 0.0f);

    auto* style = StyleSheet::getCurrent();
    ASSERT_NE (style, nullptr);
    const struct
    {
        const char* text;
        int icon;
    } expected[] = { { "Load", 17 }, { "Midi Learn", 51 } };

    const auto menu = shownMenus.getReference (0);
    // Without the recursive flag the iterator visits top-level items alone. Together with the
    // final check that nothing follows, this fixes the menu to two entries in this order.
    juce::PopupMenu::MenuItemIterator it (menu);
    for (const auto& e : expected)
    {
        ASSERT_TRUE (it.next());
        const auto& item = it.getItem();
        EXPECT_EQ (item.text, e.text);
        EXPECT_NE (item.subMenu, nullptr);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
        auto* icon = dynamic_cast<juce::DrawablePath*> (item.image.get());
        ASSERT_NE (icon, nullptr) << e.text;
        EXPECT_EQ (icon->getPath(), style->getIconPath (e.icon)) << e.text;
    }
    EXPECT_FALSE (it.next());

    pad.handleMenuResult (MidiLearner::addTriggerItemId);
    EXPECT_TRUE (launch->isLearning());
    // A mapping is added by hand, so that the clear command has something to remove.
    launch->addMapEntry (MidiMapEntry (juce::MidiMessage::noteOn (1, 60, 1.0f), "keys"));
    ASSERT_TRUE (launch->hasMappings());
    pad.handleMenuResult (MidiLearner::clearShortcutsItemId);
    EXPECT_FALSE (launch->hasMappings());

    // Selection arrives by message, so the test allows 50 ms for an unwanted one before it checks
    // that track 0 is still selected.
    pumpMessages (50);
    EXPECT_EQ (processor().getSelectedLoop()->getHost(), &track (0).getSampleHost()) << "a right-click does not select";
}

// Runs the same gesture on a file that may be used and on one that may not. A clip leaves the pad
// as a file when the pointer is more than 100 pixels from the press and the track permits use of
// its content.
TEST_F (SamplerPadTest, ClipDragsOutOnlyPastOneHundredPixelsAndOnlyWhenUsable)
{
    auto& pad = padFor (1);
    const juce::Point<float> press { 15.0f, 15.0f };

    for (const auto& name : { "usable.wav", "preview_p.wav" })
    {
        SCOPED_TRACE (name);
        draggedOut.clear();
        const auto file = writeSine (dataRoot.getAppData().getChildFile (name), 2.0);
        track (1).loadMediaFile (file.getFullPathName());
        // Loading finishes later, and both conditions are needed: audio must be present and it
        // must come from this file.
        ASSERT_TRUE (pumpUntil ([&] { return track (1).holdsAudio() && track (1).getClipFile() == file; }));
        const bool usable = track (1).canUseCurrentContent();
        EXPECT_EQ (usable, juce::String (name) == "usable.wav");

        pad.mouseDown (mouseEvent (pad, press));
        pad.mouseDrag (mouseEvent (pad, { 28.0f, 28.0f }, press));  // inside
        // From x = 15 to 115 is exactly 100 pixels, which is not yet enough; 116 makes 101 and
        // starts the drag. The event's last argument is the press position from which the distance
        // is measured.
        pad.mouseDrag (mouseEvent (pad, { 115.0f, 15.0f }, press)); // 100 px away
        EXPECT_TRUE (draggedOut.isEmpty());
        pad.mouseDrag (mouseEvent (pad, { 116.0f, 15.0f }, press)); // 101 px away
        pad.mouseUp (mouseEvent (pad, { 116.0f, 15.0f }, press));

        if (usable)
            EXPECT_EQ (draggedOut, juce::StringArray (file.getFullPathName()));
        else
            EXPECT_TRUE (draggedOut.isEmpty());

        track (1).clear();
    }
    driver->drain();
}

TEST_F (SamplerPadTest, DropsLoadFilesStoreAddressesAndKnownPlugins)
{
    auto& pad = padFor (1);
    auto& t = track (1);
    const auto wav = writeSine (dataRoot.getAppData().getChildFile ("dropped.wav"), 2.0);

    // Asking whether the pad wants a drag also sets its hover state. One WAV file is accepted and
    // lights the pad; two files are refused and leave it unlit.
    EXPECT_TRUE (pad.isInterestedInFileDrag (juce::StringArray (wav.getFullPathName())));
    EXPECT_TRUE (pad.isDragHovering());
    pad.fileDragExit ({});
    EXPECT_FALSE (pad.isDragHovering());
    EXPECT_FALSE (pad.isInterestedInFileDrag (juce::StringArray (wav.getFullPathName(), wav.getFullPathName())));
    EXPECT_FALSE (pad.isDragHovering());

    pad.filesDropped (juce::StringArray (wav.getFullPathName()), 5, 5);
    EXPECT_TRUE (pumpUntil ([&] { return t.holdsAudio() && t.getClipFile() == wav; }));
    t.clear();

    // web addresses: only https on the store's own host is fetched, and only into the downloads
    const struct
    {
        juce::String address;
        int requests;
    } addresses[] = { { "https://store.example.org/media/drop.wav", 1 },
                      { "http://store.example.org/media/plain.wav", 0 },
                      { "https://elsewhere.example.com/media/other.wav", 0 },
                      { "file:///tmp/local.wav", 0 } };

    // Holding the one permitted request keeps that download open through the loop, so the track
    // can still be seen downloading afterwards and cannot have loaded a clip.
    transport->holdRequestsTo ("media/drop.wav");
    for (const auto& a : addresses)
    {
        SCOPED_TRACE (a.address);
        pad.itemDragEnter (dropOf (a.address));
        pad.itemDropped (dropOf (a.address));
        EXPECT_FALSE (pad.isDragHovering());
        const auto path = juce::URL (a.address).getSubPath();
        // An expected request is waited for until it appears. Where none is expected there is
        // nothing to wait for, so a fixed 50 ms gives a wrong one time to show up.
        if (a.requests > 0)
            EXPECT_TRUE (pumpUntil ([&] { return transport->getRequestsTo (path).size() == a.requests; }));
        else
            pumpMessages (50);
        EXPECT_EQ (transport->getRequestsTo (path).size(), a.requests);
        EXPECT_FALSE (t.isLoaded());
    }
    // Counts media requests by address over the whole transport, so a request that the path lookup
    // above missed would still be noticed.
    int mediaRequests = 0;
    for (const auto& r : transport->getRequests())
        mediaRequests += r.url.toString (false).contains ("/media/") ? 1 : 0;
    EXPECT_EQ (mediaRequests, 1);
    EXPECT_TRUE (t.isDownloading());
    transport->release();
    EXPECT_TRUE (pumpUntil ([&] { return ! t.isDownloading(); }));

    // an absolute path loads the file
    pad.itemDropped (dropOf (wav.getFullPathName()));
    EXPECT_TRUE (pumpUntil ([&] { return t.holdsAudio() && t.getClipFile() == wav; }));
    t.clear();

    // a known plug-in joins the track's chain; other text does nothing
    juce::KnownPluginList builtIns;
    addBuiltInEffectTypes (builtIns);
    ASSERT_FALSE (builtIns.getTypes().isEmpty());
    const auto type = builtIns.getTypes()[0];
    // The pad recognises a plug-in by its identifier in the shared list, so the type has to be
    // registered before the drop. It is taken out again at the end of the test.
    shared->knownPluginList.addType (type);

    auto& host = *t.getEffectsHost();
    // Lists the names of occupied slots and skips empty ones, so the size is the number of loaded
    // plug-ins, not the number of slots.
    auto pluginsInChain = [&host] {
        juce::StringArray names;
        for (int i = 0; i < host.getNumSlots(); ++i)
            if (auto* p = host.getPluginInSlot (i))
                names.add (p->getName());
        return names;
    };
    ASSERT_TRUE (pluginsInChain().isEmpty());

    pad.itemDragEnter (dropOf ("some words"));
    pad.itemDropped (dropOf ("some words"));
    EXPECT_FALSE (pad.isDragHovering());
    pumpMessages (50);
    EXPECT_TRUE (pluginsInChain().isEmpty());

    pad.itemDropped (dropOf (type.createIdentifierString()));
    EXPECT_TRUE (pumpUntil ([&] { return pluginsInChain().size() == 1; }));
    EXPECT_EQ (pluginsInChain()[0], type.name);
    shared->knownPluginList.removeType (type);
    driver->drain();
}

// Compares renders that differ in one condition at a time. Small regions, some of which must
// change while others must not, show where a mark is drawn as well as that it is drawn.
TEST_F (SamplerPadTest, RendersHoverSelectionDownloadAndCuratorMark)
{
    loadShortClip (1);
    processor().getSelectedLoop()->setHost (&track (0).getSampleHost());
    auto& pad = padFor (1);

    const auto plain = render (pad);
    pad.itemDragEnter (dropOf ("x"));
    const auto hovered = render (pad);
    EXPECT_GT (redAndGreen (hovered), redAndGreen (plain)) << saveRender (hovered, "hover").getFullPathName();

    // Hover is tested again on the selected pad, since it must remain visible on top of the
    // selection.
    processor().getSelectedLoop()->setHost (&track (1).getSampleHost());
    const auto selectedHovered = render (pad);
    pad.itemDragExit (dropOf ("x"));
    const auto selected = render (pad);
    EXPECT_GT (redAndGreen (selectedHovered), redAndGreen (selected));
    processor().getSelectedLoop()->setHost (&track (0).getSampleHost());

    // the download ring fills clockwise from the top inside (5, 5, 20, 20)
    auto& client = webClientOf (track (1));
    transport->holdRequestsTo ("media/ring.wav");
    client.downloadToLibrary (juce::URL ("https://store.example.org/media/ring.wav"));
    // The request has to be held before progress is reported by hand; from then on the test alone
    // decides how far the ring is filled.
    ASSERT_TRUE (pumpUntil ([&] { return transport->getNumHeld() == 1; }));
    client.progress (nullptr, 1, 100);
    const auto onePercent = render (pad);
    client.progress (nullptr, 50, 100);
    const auto half = render (pad);
    // The ring's centre is (15, 15). At 50 percent the right half is filled, so the pixel at x =
    // 24 differs from the 1 percent render, while the one at x = 6 on the left is not reached in
    // either.
    EXPECT_TRUE (rendersDiffer (half, onePercent, { 24, 15, 1, 1 }));
    EXPECT_TRUE (rendersEqual (half, onePercent, { 6, 15, 1, 1 }));
    EXPECT_TRUE (rendersEqual (half, onePercent, { 15, 26, 15, 4 })) << "below the ring";
    transport->release();
    ASSERT_TRUE (pumpUntil ([&] { return ! track (1).isDownloading(); }));

    // the curator's mark on a clip without a store id
    ServiceSettings::setPrivilegedAccounts ({ accountEmail });
    // The account is already on the list here but nobody is signed in, so the mark must be absent.
    // It takes both, as the sign-in and the later change of the list show.
    const auto signedOut = render (pad);
    EXPECT_FALSE (hasRedInk (signedOut, { 10, 5, 15, 15 }));
    signIn();
    ASSERT_TRUE (shared->isPrivilegedAccount());
    const auto curator = render (pad);
    EXPECT_TRUE (hasRedInk (curator, { 10, 5, 15, 15 })) << saveRender (curator, "curator").getFullPathName();
    // The strip from y = 20 down is unchanged, so signing in affects nothing in the lower third of
    // the pad.
    EXPECT_TRUE (rendersEqual (curator, signedOut, { 0, 20, 30, 10 }));
    ServiceSettings::setPrivilegedAccounts ({ "someone.else@example.org" });
    EXPECT_FALSE (hasRedInk (render (pad), { 10, 5, 15, 15 }));
}

TEST_F (SamplerPadTest, StackingLeavesTheSharedLoopIconAlone)
{
    loadShortClip (1);
    auto& t = track (1);
    t.setLooping (false);
    t.launchAt (0, 1.0f);
    t.setState (SamplePlayer::TrackState::stacking);
    ASSERT_EQ (t.getStateIcon(), 24);

    auto& pad = padFor (1);
    render (pad);
    auto* icon = StyleSheet::getCurrent()->getIcon (24);
    ASSERT_NE (icon, nullptr);
    // Checked against a fixed colour instead of a copy taken before the render, so a tint left
    // behind by an earlier paint would fail here too.
    EXPECT_EQ (icon->getStrokeFill().colour, juce::Colour (0xff9acd32));
    t.stop();
    driver->drain();
}

TEST_F (SamplerPadTest, PadOfARemovedTrackDrawsAnEmptyTileAndIgnoresInput)
{
    loadShortClip (1);
    auto& first = padFor (0);
    auto& last = padFor (1);
    // A pad with no player gives the reference image for an empty tile.
    SamplerPad none (nullptr);
    none.setSize (30, 30);
    const auto emptyTile = render (none);

    // the removal is announced later; the pads paint in between
    processor().removeTrack (1);
    ASSERT_EQ (processor().getNumTracks(), 1);
    render (first);
    // No message has been pumped since the removal, so the pad must find out by itself that its
    // track is gone and return null instead of a stale pointer.
    EXPECT_EQ (last.getPlayer(), nullptr);
    EXPECT_EQ (last.getLaunchParameter(), nullptr);
    EXPECT_TRUE (rendersEqual (render (last), emptyTile));

    // Runs through the ways of giving the pad input: click, right-click, a drag far beyond 100
    // pixels, a text drop and a file drop. None may reach the removed track, and the recorders
    // must stay empty.
    click (last, { 5.0f, 5.0f });
    last.mouseDown (mouseEvent (last, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    last.mouseDrag (mouseEvent (last, { 200.0f, 5.0f }, { 5.0f, 5.0f }));
    last.itemDropped (dropOf ("/tmp/x.wav"));
    last.filesDropped (juce::StringArray ("/tmp/x.wav"), 1, 1);
    EXPECT_TRUE (shownMenus.isEmpty());
    EXPECT_TRUE (draggedOut.isEmpty());
    EXPECT_TRUE (last.createPadMenu().getNumItems() == 0);

    processor().sendChangeMessage();
    driver->drain();
    EXPECT_EQ (first.getPlayer(), &track (0));
    // A pad that lost its track is not spent: given another player, it finds that track's launch
    // parameter.
    last.setPlayer (&track (0));
    EXPECT_EQ (last.getLaunchParameter(), track (0).getParam (0));
}
