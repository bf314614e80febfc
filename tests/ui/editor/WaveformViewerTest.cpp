/*
 * Exercises the waveform view from both sides: what it paints for different clips and sizes, and
 * what it does to the track when it is scrubbed, receives a drop or has its purchase button
 * clicked. Painting is checked by rendering to an image and sampling pixels, often against a
 * second render that differs in one respect. Input goes straight to the view's handlers, and
 * results that arrive later are awaited by pumping the message loop. Tests that need the web
 * service install a recording transport in process-wide settings, which its destructor puts back.
 */
#include "ui/editor/PositionIndicator.h"
#include "ui/editor/WaveNavigator.h"
#include "ui/editor/WaveformViewer.h"

#include "framework/DataFolders.h"
#include "framework/ShowMessage.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/StoreTestSupport.h"
#include "support/WaveformTestSupport.h"

using namespace rivetta::test;

namespace
{
// Sum of the three channels, 0 to 765, enough to rank two shades without caring about hue.
int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }

// The web service stood in for by a recording transport, for as long as the object lives.
struct StoreOnline
{
    // Members are initialised before this body runs, so the transport exists by now although it is
    // declared last.
    StoreOnline()
    {
        ServiceTransport::setCurrent (transport);
        ServiceSettings::setWebServiceEndpoint (storeEndpoint);
    }

    // The transport and the endpoint are global, so without this a later test would still talk to
    // this object's recorder.
    ~StoreOnline()
    {
        ServiceTransport::setCurrent (nullptr);
        ServiceSettings::reset();
    }

    // Counts recorded requests of kind "download", leaving out other calls to the service.
    int downloads() const
    {
        int n = 0;
        for (const auto& r : transport->getRequests())
            n += r.kind == "download" ? 1 : 0;
        return n;
    }

    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
};

// Builds drop details at position (0, 0). The source is null unless the test depends on which
// component the drag came from.
juce::DragAndDropTarget::SourceDetails dragOf (const juce::var& description, juce::Component* source = nullptr)
{
    return { description, source, {} };
}
} // namespace

TEST_F (WaveformTest, EmptyAndCompactViews)
{
    WaveformViewer empty (nullptr);
    empty.setSize (300, 100);
    const auto image = render (empty);
    // The background is taken from the upper half, where no text is expected, and the notice is
    // then found as a deviation from it.
    const auto background = image.getPixelAt (150, 25);
    EXPECT_TRUE (hasInk (image, { 0, 50, 300, 50 }, background));
    EXPECT_TRUE (regionIs (image, { 10, 8, 280, 36 }, background, 4)) << "the notice sits in the lower half";

    // A view up to 30 px high is compact: grey in the middle, white at x 11 on the centre line and
    // no visible child. One pixel more brings back the full view with its children.
    fillClip (bar);
    const struct
    {
        int height;
        bool compact;
    } cases[] = { { 30, true }, { 31, false } };

    for (const auto& c : cases)
    {
        WaveformViewer view (track.get());
        view.setSize (600, c.height);
        const auto drawn = render (view);
        EXPECT_EQ (colourAt (drawn, 300, c.height / 2, juce::Colour (0xff808080)), c.compact) << c.height;
        EXPECT_EQ (coloursMatch (drawn.getPixelAt (11, c.height / 2), juce::Colours::white), c.compact) << c.height;

        bool anyChildShown = false;
        for (auto* child : view.getChildren())
            anyChildShown = anyChildShown || child->isVisible();
        EXPECT_EQ (anyChildShown, ! c.compact) << c.height;
    }
}

// Four measures over 600 px are 150 px each, so the alternating bands change at 150, 300 and 450.
// Samples are taken 2 px after each change and 10 px before it.
TEST_F (WaveformTest, MeasureBandsOfALoopAndNoneUnderALongClip)
{
    fillClip (4 * bar, 0.01f); // -40 dB keeps the outline below y 10
    track->setValueOf (SamplePlayer::syncedLengthIndex, 4.0f);
    // Clearing the cues hides their markers, which could otherwise cover the sampled pixels.
    for (int i = 0; i < SamplePlayer::numCues; ++i)
        track->setCuePosition (i, -1.0f);

    WaveformViewer view (track.get());
    view.setSize (600, 100);

    auto image = render (view);
    // The margin of 6 on the summed channels demands a band that is really lighter and not just a
    // rounding difference.
    for (const auto& [band, before] : { std::pair { 152, 140 }, { 302, 290 }, { 452, 440 } })
        EXPECT_GT (brightness (image.getPixelAt (band, 10)), brightness (image.getPixelAt (before, 10)) + 6) << band;

    track->startRecording();
    // The length is set again after recording starts, so the check rests on four measures whatever
    // starting a recording does to the value.
    track->setValueOf (SamplePlayer::syncedLengthIndex, 4.0f);
    ASSERT_TRUE (track->isRecording());
    image = render (view);
    for (const auto x : { 152, 302, 452 })
        EXPECT_TRUE (colourAt (image, x, 10, juce::Colour (0xff8b0000), 12)) << x;
    track->stopRecording();
    // Lets whatever the end of the recording has posted be handled before another clip is loaded.
    pumpMessages (50);

    ASSERT_TRUE (loadClip (sineFile ("long.wav", 70.0, 0.01f)));
    view.refresh();
    ASSERT_NE (view.getNavigator(), nullptr);
    EXPECT_TRUE (view.getNavigator()->isVisible());
    // The navigator takes the bottom 25 px, inset by 1 px on each side. The samples at y 10 are
    // well above it.
    EXPECT_EQ (view.getNavigator()->getBounds(), juce::Rectangle<int> (1, 75, 598, 25));
    image = render (view);
    EXPECT_TRUE (coloursMatch (image.getPixelAt (152, 10), image.getPixelAt (140, 10), 2)) << "no bands";
}

// The file name ending in "_p" makes the content unusable. Both clips have the same length and
// level, so the two renders can be compared pixel by pixel.
TEST_F (WaveformTest, StorePreviewShowsThePurchaseButtonAndATint)
{
    ASSERT_TRUE (loadClip (sineFile ("loop.wav", 2.0, 0.01f)));
    WaveformViewer view (track.get());
    view.setSize (600, 100);
    EXPECT_FALSE (view.getPurchaseButton().isVisible());
    const auto usable = render (view);

    ASSERT_TRUE (loadClip (sineFile ("loop_p.wav", 2.0, 0.01f)));
    ASSERT_FALSE (track->canUseCurrentContent());
    view.refresh();
    EXPECT_TRUE (view.getPurchaseButton().isVisible());
    // The button sits 4 px from the right and bottom edges: 600 - 4 - 25 = 571 and 100 - 4 - 25 =
    // 71.
    EXPECT_EQ (view.getPurchaseButton().getBounds(), juce::Rectangle<int> (571, 71, 25, 25));

    const auto tinted = render (view);
    // An alpha of 51 out of 255 is 20 percent, laid over whatever was there. The expected colour
    // is therefore computed from the earlier render at the same point.
    const auto tint = juce::Colour (0xffdaa520).withAlpha ((juce::uint8) 51);
    for (const auto& p : { juce::Point<int> (20, 20), { 140, 10 }, { 250, 30 }, { 400, 50 }, { 560, 60 } })
        EXPECT_TRUE (colourAt (tinted, p.x, p.y, usable.getPixelAt (p.x, p.y).overlaidWith (tint), 2)) << p.toString();
}

TEST_F (WaveformTest, TitleComesFromTheMetaTreeElseTheFileName)
{
    juce::ValueTree titled ("meta"), untitled ("meta");
    titled.setProperty ("title", "Groove_p", nullptr);
    untitled.setProperty ("title", "", nullptr);

    // A title in the tree wins and loses its "_p". An empty title falls back to the file name
    // without folder or extension, with either kind of slash, and a dot in a folder name does not
    // count as an extension. An invalid tree gives the fallback name.
    const struct
    {
        juce::ValueTree meta;
        const char* path;
        const char* expected;
    } cases[] = {
        { titled, "/tmp/t/other.wav", "Groove" },
        { untitled, "/tmp/t/kick.wav", "kick" },
        { untitled, "C:\\Loops\\kick.wav", "kick" },
        { untitled, "/tmp/t.d/kick", "kick" },
        { {}, "/tmp/t/kick.wav", "Sample Player" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WaveformViewer::titleFor (c.meta, "Sample Player", c.path), c.expected) << c.path;

    // drawn at the bottom left, in two thirds of the width
    fillClip (bar, 0.01f);
    WaveformViewer view (track.get());
    view.setSize (600, 100);
    track->getMetaTree().setProperty ("title", "", nullptr);
    const auto plain = render (view);
    // Far wider than the 400 px the title may use (two thirds of 600), so text that ran on past x
    // 405 would change the last region compared.
    track->getMetaTree().setProperty ("title", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", nullptr);
    const auto withTitle = render (view);
    EXPECT_TRUE (rendersDiffer (plain, withTitle, { 5, 80, 400, 20 }));
    EXPECT_TRUE (rendersEqual (plain, withTitle, { 0, 0, 600, 80 }));
    EXPECT_TRUE (rendersEqual (plain, withTitle, { 405, 80, 195, 20 }));
}

//==============================================================================
class ScrubTest : public WaveformTest
{
protected:
    void SetUp() override
    {
        WaveformTest::SetUp();
        ASSERT_TRUE (loadClip (sineFile ("long.wav", 70.0)));
        n = track->getClipLength();
        track->setSelectedLoopReferencer (selected);
        view = std::make_unique<WaveformViewer> (track.get());
        view->setSize (700, 100); // 10 px per second
    }

    void TearDown() override
    {
        // The view works on the track, so it goes before the base fixture takes the track down.
        view.reset();
        WaveformTest::TearDown();
    }

    float freq() { return track->valueOf (SamplePlayer::freqIndex); }
    // The read position in samples, not seconds or a fraction of the clip.
    float head() { return track->getShifter().getReadPosition(); }

    EffectsReferencer::Ptr selected { new EffectsReferencer() };
    std::unique_ptr<WaveformViewer> view;
    int n = 0;
};

// A press stops the head under the pointer by setting the rate to 0. From then on updateScrubbing,
// called by hand here, turns the distance to the pointer into a rate.
TEST_F (ScrubTest, PressHoldsTheHeadAndDraggingSteersTheRate)
{
    track->launchAt (0, 1.0f);
    ASSERT_TRUE (track->isPlaying());

    const juce::Point<float> middle (350.0f, 50.0f);
    view->mouseDown (mouseEvent (*view, middle));
    // 350 of 700 px is half the clip, whatever its exact length in samples.
    EXPECT_NEAR (head(), n / 2, 1.0f);
    EXPECT_FLOAT_EQ (freq(), 0.0f);
    EXPECT_TRUE (track->isScrubbing());
    EXPECT_TRUE (track->isSelected());

    // The order matters. The press leaves the head at 35 s, so x 450 is 10 s ahead and makes it
    // jump to 45 s. From there x 500 is 5 s ahead, near enough to be chased at rate 16 without a
    // jump.
    const struct
    {
        float x;
        float freq;
        bool jumps;
    } steps[] = { { 450.0f, 4.0f, true }, { 500.0f, 16.0f, false } }; // 10 s, then 5 s past the head

    for (const auto& s : steps)
    {
        view->mouseDrag (mouseEvent (*view, { s.x, 50.0f }, middle));
        view->updateScrubbing();
        EXPECT_FLOAT_EQ (freq(), s.freq) << s.x;
        if (s.jumps)
            EXPECT_NEAR (head(), view->getScrubTarget(), 1.0f);
    }

    view->mouseUp (mouseEvent (*view, { 500.0f, 50.0f }, middle));
    // Release returns the rate to 1 on a track that was playing, and -1 marks that there is no
    // scrub target.
    EXPECT_FLOAT_EQ (freq(), 1.0f);
    EXPECT_FALSE (track->isScrubbing());
    EXPECT_EQ (view->getScrubTarget(), -1.0);
}

TEST_F (ScrubTest, ReleaseOnAStoppedTrackLaunchesFromThere)
{
    // The play mode decides whether the track runs on after the release. In both modes the head
    // lands on the clicked place: 140 px is 14 s, or 14 * 44100 = 617400 samples.
    const struct
    {
        int mode;
        bool keepsPlaying;
    } cases[] = { { 2, false }, { 0, true } };

    for (const auto& c : cases)
    {
        // Each pass has to begin stopped, because a click on a playing track takes the other path.
        track->stop();
        track->setPlayMode (c.mode);
        ASSERT_FALSE (track->getWantPlay());

        click (*view, { 140.0f, 50.0f });
        EXPECT_NEAR (head(), 14.0f * 44100.0f, 1.0f) << c.mode;
        EXPECT_EQ (track->getWantPlay(), c.keepsPlaying) << c.mode;
    }
}

TEST_F (ScrubTest, NoScrubbingWithoutATrackRate)
{
    track->launchAt (0, 1.0f);
    view->mouseDown (mouseEvent (*view, { 350.0f, 50.0f }));
    const auto before = head();

    // The rate is removed after the press, so the head is already held when the drag comes. The
    // 250 px drag is 25 s, which would otherwise make the head jump.
    track->setRateAndBufferSizeDetails (0.0, 512);
    view->mouseDrag (mouseEvent (*view, { 600.0f, 50.0f }, { 350.0f, 50.0f }));
    view->updateScrubbing();
    EXPECT_FLOAT_EQ (freq(), 0.0f);
    EXPECT_FLOAT_EQ (head(), before);
}

TEST_F (ScrubTest, DragFarOutsideOffersTheClipFile)
{
    track->launchAt (0, 1.0f);
    juce::StringArray offered;
    // Replacing the launcher records the offered files and keeps a real system drag from starting.
    view->externalDragLauncher = [&] (const juce::StringArray& files) { offered = files; };

    const juce::Point<float> press (10.0f, 50.0f);
    view->mouseDown (mouseEvent (*view, press));
    view->mouseDrag (mouseEvent (*view, { 10.0f, 250.0f }, press));
    EXPECT_TRUE (offered.isEmpty()) << "200 px is not yet far enough";

    // The press was at y 50, so this is 201 px of travel, the first distance beyond the limit of
    // 200.
    view->mouseDrag (mouseEvent (*view, { 10.0f, 251.0f }, press));
    EXPECT_EQ (offered, juce::StringArray (track->getClip().getFilePath()));
}

//==============================================================================
TEST_F (WaveformTest, DropsLoadFilesAndFetchOnlyStoreAddresses)
{
    // Declared before the view, so the recording transport is still in place while the view is
    // destroyed.
    StoreOnline online;
    WaveformViewer view (track.get());
    view.setSize (600, 100);

    const juce::String address = "https://store.example.org/media/clips/drop.wav";
    // The store maps the address to a file in the downloads folder. Whether that file exists
    // decides between fetching and loading.
    const juce::File local (track->getStore().localPathForUrl (juce::URL (address)));
    ASSERT_TRUE (local.isAChildOf (downloadsFolder())) << local.getFullPathName();

    // not there yet: fetched once, nothing loaded
    ASSERT_TRUE (view.isInterestedInDragSource (dragOf (address)));
    view.itemDropped (dragOf (address));
    EXPECT_TRUE (pumpUntil ([&] { return online.downloads() == 1; }));
    EXPECT_FALSE (track->isLoaded());

    // The first differs from the accepted address in its scheme, the second in its host. Both are
    // dropped although the view has declined them, which shows that itemDropped checks for itself.
    for (const auto* other : { "http://store.example.org/media/clips/drop.wav", "https://elsewhere.example.com/drop.wav" })
    {
        EXPECT_FALSE (view.isInterestedInDragSource (dragOf (other))) << other;
        view.itemDropped (dragOf (other));
    }

    for (const auto* notLoaded : { "Sample", "drum" })
    {
        EXPECT_TRUE (view.isInterestedInDragSource (dragOf (notLoaded)));
        view.itemDropped (dragOf (notLoaded));
    }

    // Gives an unwanted download or load time to show up before the counts are taken.
    pumpMessages (100);
    EXPECT_EQ (online.downloads(), 1);
    EXPECT_FALSE (track->isLoaded());

    // once the file is there, the address loads it
    writeSine (local, 1.0);
    online.transport->getRequests();
    view.itemDropped (dragOf (address));
    EXPECT_TRUE (pumpUntil ([&] { return track->getClip().getPath() == local.getFullPathName(); }));
    EXPECT_EQ (online.downloads(), 1);
}

TEST_F (WaveformTest, FileTreeDropsTakeTheTreesSelection)
{
    const auto folder = dataRoot.getAppData().getChildFile ("tree");
    const auto file = sineFile ("tree/picked.wav", 1.0);
    WaveformViewer view (track.get());
    view.setSize (600, 100);

    juce::Component stranger;
    // The description alone is not enough: a source that is not a file tree has no selection to
    // take, so nothing loads.
    view.itemDropped (dragOf ("File Tree", &stranger));
    pumpMessages (50);
    EXPECT_FALSE (track->isLoaded());

    // The scanner is declared before the list, and the list before the tree, so each is destroyed
    // before what it uses.
    juce::TimeSliceThread scanner ("test scanner");
    scanner.startThread();
    juce::DirectoryContentsList list (nullptr, scanner);
    list.setDirectory (folder, true, true);
    juce::FileTreeComponent tree (list);
    tree.setSize (200, 200);

    // the tree rebuilds its items (and loses the selection) while the list announces its files, so
    // the item is dropped as soon as it is selected
    ASSERT_TRUE (pumpUntil ([&] {
        tree.setSelectedFile (file);
        if (tree.getSelectedFile (0) != file)
            return false;
        view.itemDropped (dragOf ("File Tree", &tree));
        return true;
    }));
    EXPECT_TRUE (pumpUntil ([&] { return track->getClip().getPath() == file.getFullPathName(); }));
    scanner.stopThread (2000);
}

TEST_F (WaveformTest, DragOverDrawsAGreenFrame)
{
    WaveformViewer view (track.get());
    view.setSize (600, 100);
    view.itemDragEnter (dragOf ("Sample"));
    EXPECT_TRUE (view.isDragOver());
    const auto image = render (view);
    // Touches all four sides of the frame, and x 0 and 1 show that it is at least two pixels thick
    // on the left.
    for (const auto& p : { juce::Point<int> (0, 50), { 1, 50 }, { 300, 0 }, { 300, 99 }, { 599, 50 } })
        EXPECT_TRUE (colourAt (image, p.x, p.y, juce::Colour (0xffadff2f))) << p.toString();

    view.itemDragExit (dragOf ("Sample"));
    EXPECT_FALSE (coloursMatch (render (view).getPixelAt (0, 50), juce::Colour (0xffadff2f)));
}

TEST_F (WaveformTest, PurchaseRunsWithoutHoldingTheScreen)
{
    StoreOnline online;
    juce::StringArray notices;
    // The sink captures a local array, so it is cleared at the end of the test.
    setMessageSink ([&] (const juce::String& text) { notices.add (text); });
    auto shared = getSharedData();
    shared->userData.setProperty ("id", accountId, nullptr);
    shared->userData.setProperty ("email", accountEmail, nullptr);
    ASSERT_NE (shared->getLibraryManager(), nullptr);

    ASSERT_TRUE (loadClip (sineFile ("store_p.wav", 1.0)));
    track->getAssetTree().setProperty ("id", 7, nullptr);
    WaveformViewer view (track.get());
    view.setSize (600, 100);

    online.transport->setReply ("clips/purchase", R"({"balance": "12.5", "clip_id": "7"})");
    // Holding the request keeps the purchase half done for as long as the test needs. The hold and
    // the reply must be in place before the click.
    online.transport->holdRequestsTo ("clips/purchase");
    ChangeCounter clipChanges;
    track->clipChange.addChangeListener (&clipChanges);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    view.buttonClicked (&view.getPurchaseButton());
    // The reply is still held at this point, so a click handler that waited for it could not
    // return in time.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, returnsAtOnceMs);

    ASSERT_TRUE (pumpUntil ([&] { return online.transport->getNumHeld() == 1; }));
    const auto sent = online.transport->getRequestsTo ("clips/purchase");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0].kind, "get");
    // The request must leave from another thread, since waiting for it on the message thread would
    // freeze the interface.
    EXPECT_FALSE (sent[0].fromMessageThread);

    const auto heldUntil = juce::Time::getMillisecondCounter() + 2000;
    // Messages keep being handled for two seconds while the reply is held, so a premature clip
    // change would be counted.
    pumpUntil ([&] { return juce::Time::getMillisecondCounter() >= heldUntil; }, 3000);
    EXPECT_EQ (clipChanges.count, 0) << "not before the purchase completes";

    online.transport->release();
    // Completion is seen in three places: one clip change, the balance from the reply stored in
    // the user data, and the notice.
    EXPECT_TRUE (pumpUntil ([&] { return clipChanges.count == 1; }));
    EXPECT_FLOAT_EQ ((float) shared->userData.getChildWithName ("Crateyard")["balance"], 12.5f);
    EXPECT_TRUE (pumpUntil ([&] { return notices.contains ("Purchase Complete!"); }));

    track->clipChange.removeChangeListener (&clipChanges);
    setMessageSink ({});
    // The user data is shared beyond this test, so the account entries and the balance are taken
    // out again.
    shared->userData.removeProperty ("id", nullptr);
    shared->userData.removeProperty ("email", nullptr);
    shared->userData.removeChild (shared->userData.getChildWithName ("Crateyard"), nullptr);
}
