/*
 * Checks the row that shows the effects chain of the selected loop, from its layout and names to
 * following the selection, locking, dropping plugins and dragging. The fixture's driver owns the
 * processor and its loops, and most tests build the row on the processor's selected-loop
 * referencer. Focusing a track changes what that referencer stands for, and the row catches up
 * while messages are pumped, so a check has to come after the pump. The row must be destroyed
 * before the driver.
 */
#include "ui/editor/PadDetailsRow.h"

#include "effects/BuiltInCatalogue.h"
#include "framework/EngineContext.h"
#include "looper/SamplePlayerEffectsHost.h"
#include "platform/DisplayGuard.h"
#include "support/LooperDriver.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "ui/toolkit/StyleSheet.h"

using namespace rivetta::test;

class PadDetailsRowTest : public DataRootTest
{
protected:
    void SetUp() override
    {
        StyleSheet::getOrCreate();
        driver = std::make_unique<LooperDriver>();
        // Gives the processor a second loop at index 1, then focuses the first, so a test starts
        // with loop 0 selected and has another to switch to.
        processor().insertTrack (1, processor().createTrack());
        track (0).focus();
        driver->drain();
    }

    void TearDown() override
    {
        // The row shows hosts that belong to the driver's processor, so it goes first. Left to the
        // destructors, the order would be the reverse, since the driver is the later member.
        row.reset();
        driver.reset();
    }

    RivettaProcessor& processor() { return *driver->processor; }
    SamplePlayer& track (int i) { return driver->track (i); }
    EffectsHost* hostOf (int i) { return track (i).getEffectsHost(); }

    void select (int i)
    {
        track (i).focus();
        // Gives the change of focus time to travel through the message loop to the row.
        pumpMessages (30);
    }

    std::unique_ptr<PadDetailsRow> row;
    std::unique_ptr<LooperDriver> driver;
};

TEST_F (PadDetailsRowTest, NamesItselfAfterItsReferencerAndLaysOutViewportChainAndLock)
{
    EffectsReferencer::Ptr named (new EffectsReferencer());
    named->setName ("Selected Loop");
    row = std::make_unique<PadDetailsRow> (named.get());

    // The id is a fixed prefix followed by the referencer's name with its space taken out.
    EXPECT_EQ (row->getComponentID(), "PadDetailsRowSelectedLoop");
    EXPECT_EQ (row->getName(), "details row ");
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 0, 400, 120));
    EXPECT_EQ (row->getViewport().getName(), "prop view viewport");
    // The viewport takes what the 400 by 120 row leaves after 20 pixels on the left and 2 on the
    // other sides: 400 - 20 - 2 = 378 and 120 - 2 - 2 = 116. The lock button, from x 2 to 20, ends
    // where the viewport begins.
    EXPECT_EQ (row->getViewport().getBounds(), juce::Rectangle<int> (20, 2, 378, 116));
    EXPECT_EQ (row->getViewport().getViewedComponent(), &row->getChainRow());
    // The viewport keeps what it shows at its scroll origin, so only the size stays as set.
    EXPECT_EQ (row->getChainRow().getBounds().withZeroOrigin(), juce::Rectangle<int> (366, 116));
    EXPECT_EQ (row->getChainRow().getName(), "collapsing row");
    EXPECT_EQ (row->getLockButton().getBounds(), juce::Rectangle<int> (2, 4, 18, 18));
    EXPECT_EQ (row->getLockButton().getTooltip(), "Lock\nDon't change focus, continue viewing this item");
    EXPECT_TRUE (row->getLockButton().getClickingTogglesState());
    EXPECT_EQ (row->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    // Every key stops here and nothing is deleted.
    juce::Component parent;
    // The row gets a parent so that a delete key taking it out would show as a lost parent.
    parent.addAndMakeVisible (*row);
    EXPECT_TRUE (row->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), row.get()));
    EXPECT_TRUE (row->keyPressed (juce::KeyPress ('a'), row.get()));
    EXPECT_EQ (row->getParentComponent(), &parent);
    parent.removeChildComponent (row.get());

    // Without a referencer it only has its own id and shows no chain.
    PadDetailsRow bare (nullptr);
    EXPECT_EQ (bare.getComponentID(), "Control8");
    EXPECT_EQ (bare.getHost(), nullptr);
    EXPECT_EQ (bare.getViewport().getViewedComponent(), nullptr);
}

TEST_F (PadDetailsRowTest, FollowsTheSelectedLoopUnlessLocked)
{
    row = std::make_unique<PadDetailsRow> (processor().getSelectedLoop());
    EXPECT_EQ (row->getHost(), hostOf (0));
    EXPECT_EQ (row->getChainRow().getShownHost(), hostOf (0));

    select (1);
    EXPECT_EQ (row->getChainRow().getShownHost(), hostOf (1));

    // triggerClick posts the click instead of running it, so the toggle changes during the pump.
    // Were the lock not on, the checks that follow would say nothing about it, hence the assert.
    row->getLockButton().triggerClick();
    pumpMessages (20);
    ASSERT_TRUE (row->getLockButton().getToggleState());
    select (0);
    EXPECT_EQ (row->getHost(), hostOf (1));
    EXPECT_EQ (row->getChainRow().getShownHost(), hostOf (1));

    row->getLockButton().triggerClick();
    pumpMessages (20);
    // Loop 0 was already focused while the lock was on, so this repeats a selection that the row
    // had ignored. The checks below cover the unlock and the renewed focus together, not the
    // unlock alone.
    select (0);
    EXPECT_EQ (row->getHost(), hostOf (0));
    EXPECT_EQ (row->getChainRow().getShownHost(), hostOf (0));

    // The row of a track: its mixing and transport holders, the controls container, one row per slot.
    EXPECT_EQ (row->getChainRow().getRows().size(), 3 + hostOf (0)->getNumSlots());
}

TEST_F (PadDetailsRowTest, AKnownPluginDroppedOnTheRowJoinsTheShownChain)
{
    row = std::make_unique<PadDetailsRow> (processor().getSelectedLoop());
    auto& host = *hostOf (0);
    auto pluginsInChain = [&host] {
        int n = 0;
        // A slot can be empty, so the slots are counted by what they hold; the number of slots
        // alone says nothing about plugins.
        for (int i = 0; i < host.getNumSlots(); ++i)
            n += host.getPluginInSlot (i) != nullptr ? 1 : 0;
        return n;
    };
    ASSERT_EQ (pluginsInChain(), 0);

    juce::KnownPluginList builtIns;
    addBuiltInEffectTypes (builtIns);
    ASSERT_FALSE (builtIns.getTypes().isEmpty());
    const auto type = builtIns.getTypes()[0];
    auto& known = EngineContext::getShared()->knownPluginList;
    // A drop carries just the type's identifier as text, so the type has to be in the shared list
    // for that text to mean a plugin. It is taken out again at the end so that the shared list
    // does not carry it into later tests.
    known.addType (type);

    const auto drop = [&] (const juce::String& text) { row->itemDropped ({ text, nullptr, { 30, 30 } }); };
    // Neither text names a plugin: the first is arbitrary, and the second is what the row's own
    // drag carries. The pump leaves time for a wrongly started load to show up before the count is
    // read.
    drop ("some words");
    drop ("component");
    pumpMessages (50);
    EXPECT_EQ (pluginsInChain(), 0);

    drop (type.createIdentifierString());
    // The plugin joins the chain some time after the drop returns, so its arrival is waited for.
    EXPECT_TRUE (pumpUntil ([&] { return pluginsInChain() == 1; }));
    known.removeType (type);
    driver->drain();
}

TEST_F (PadDetailsRowTest, ADragOfMoreThanTwentyPixelsFromTheRowStartsAComponentDrag)
{
    if (! DisplayGuard::hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    EffectsReferencer::Ptr unbound (new EffectsReferencer());
    row = std::make_unique<PadDetailsRow> (unbound.get());
    OnDesktop shown (*row);
    PeerMouse mouse (*row);

    mouse.move ({ 10, 60 });
    mouse.press ({ 10, 60 });
    // The limit is exclusive. From x 10 to 30 is exactly 20 pixels and starts nothing; one more
    // pixel, to 31, does.
    mouse.drag ({ 30, 60 });
    EXPECT_FALSE (row->isDragAndDropActive());
    mouse.drag ({ 31, 60 });
    EXPECT_TRUE (row->isDragAndDropActive());
    EXPECT_EQ (row->getCurrentDragDescription().toString(), "component");
    mouse.release ({ 31, 60 });
    EXPECT_TRUE (pumpUntil ([&] { return ! row->isDragAndDropActive(); }));
    // The undropped image glides back in a window of the desktop's animator; left running, it would be
    // destroyed at shut-down after the display connection, which crashes.
    EXPECT_TRUE (pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));
}

// Drawn as a window draws it, from its cached picture and anew only where it asked to be, the row's
// left edge names the loop selected now.
TEST_F (PadDetailsRowTest, ItsEdgeNamesEachLoopAsItIsSelected)
{
    processor().insertTrack (2, processor().createTrack());
    driver->drain();

    juce::Component shown, reference;
    for (auto* parent : { &shown, &reference })
        parent->setSize (400, 120);

    row = std::make_unique<PadDetailsRow> (processor().getSelectedLoop());
    shown.addAndMakeVisible (*row);
    row->setBufferedToImage (true);
    // Fills the cached picture with the first loop's name. If a later selection failed to ask for
    // a repaint, this old name would stay on the edge and differ from the fresh row.
    render (shown);

    // the edge below the lock button, where the name reads upwards
    const juce::Rectangle<int> edge (0, 24, 20, 96);
    juce::Image firstEdge;

    // Loop 0 is on show already, so the round starts with 1. It reaches loop 2 twice, once from 1
    // and once from 0, so an edge left over from either of them would be noticed.
    for (int i : { 1, 2, 0, 2 })
    {
        select (i);
        ASSERT_EQ (row->getHost(), hostOf (i));

        // Built after the selection and painted without a cache, this row shows what the edge
        // should look like now. It is taken off the reference parent before it goes out of scope
        // at the end of the pass.
        PadDetailsRow fresh (processor().getSelectedLoop());
        reference.addAndMakeVisible (fresh);
        const auto now = render (shown);
        EXPECT_TRUE (rendersEqual (now, render (reference), edge)) << hostOf (i)->getTitle();
        reference.removeChildComponent (&fresh);

        // Matching the fresh row is not enough, since two rows that both drew no name would match
        // as well. The picture of loop 1 is therefore kept and must differ from that of loop 2.
        if (i == 1)
            firstEdge = now;
        else if (i == 2)
            EXPECT_TRUE (rendersDiffer (firstEdge, now, edge)) << "two loops, one name";
    }
}
