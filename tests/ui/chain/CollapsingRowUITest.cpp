/*
 * Drives the row list of an effect chain with hand-made mouse and drag events and checks that the
 * rows on screen and the slots in the host stay in step. Each test builds a list over the sample
 * host of a real player, with two slots to start with. Adding, dragging or dropping acts on the
 * list, and the outcome is read from both sides: row order and bounds, slot pointers, and for the
 * swap also the sound the chain makes. Loading an effect and rebuilding the rows take the message
 * loop, so those results are waited for.
 */
#include "ui/chain/ChainViewFixture.h"

#include "ui/chain/CollapsingRowUI.h"
#include "looper/SamplePlayer.h"
#include "looper/SamplePlayerEffectsHost.h"
#include "support/MouseTestSupport.h"

using namespace rivetta::test;

namespace
{
// A list whose drags are only noted, so that no real mouse has to hold them.
struct WatchedList : public CollapsingRowUI
{
    using CollapsingRowUI::CollapsingRowUI;
    void beginDrag (juce::Component& box) override { dragged.add (&box); }
    // Ends the drag the way a drag container would, with the dragged row as the source and the
    // description "component".
    void endDrag() { dragOperationEnded ({ "component", getDraggedRow(), {} }); }
    juce::Array<juce::Component*> dragged;
};

class ChainListTest : public ChainViewTest
{
protected:
    void SetUp() override
    {
        ChainViewTest::SetUp();
        shared->deviceSetup.set (44100.0, 512);
        track = std::make_unique<SamplePlayer>();
        track->prepareToPlay (44100.0, 512);
        host().addSlot();
        // One slot was added and two are expected, so the host starts with one. The tests rely on
        // slots 0 and 1.
        ASSERT_EQ (host().getNumSlots(), 2);
    }

    void TearDown() override
    {
        // The lists go before the track because they refer to its host through a plain pointer.
        // Deleting the parent's children also frees the lists that makeList created with new.
        parent.deleteAllChildren();
        track.reset();
        pumpMessages (10);
    }

    EffectsHost& host() { return track->getSampleHost(); }

    WatchedList& makeList (int parentWidth)
    {
        parent.setSize (parentWidth, 400);
        auto* list = new WatchedList (new EffectsReferencer (&host()));
        parent.addAndMakeVisible (list);
        // The width of 600 is only a start, as the list sets its own width from its rows. The
        // parent's width decides whether room for a scroll bar is needed.
        list->setBounds (0, 0, 600, 200);
        return *list;
    }

    // The chain's steady output for a constant input.
    float chainOutputFor (float input)
    {
        host().prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // Twenty blocks are 20 * 512 = 10240 samples, time for a transition to settle before the
        // last sample is read. The input is filled in again for each block because the chain works
        // in place; otherwise a doubling effect would double its own output.
        for (int block = 0; block < 20; ++block)
        {
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, 512);
            host().processBlock (buffer, midi);
        }

        return buffer.getSample (0, 511);
    }

    juce::Component parent;
    std::unique_ptr<SamplePlayer> track;
};
} // namespace

TEST_F (ChainListTest, RowsSitSideBySideFollowedByTheAddButton)
{
    auto& list = makeList (1000);
    const auto& rows = list.getRows();
    // Three rows come before the effects, so slot n is shown by row n + 3.
    ASSERT_EQ (rows.size(), 5);
    EXPECT_NE (dynamic_cast<EffectRowUI*> (rows[3]), nullptr);
    EXPECT_NE (dynamic_cast<EffectRowUI*> (rows[4]), nullptr);
    ASSERT_LE (list.getWidth(), 1000);

    EXPECT_EQ (rows[0]->getPosition(), juce::Point<int> (0, 2));
    for (int i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i]->getHeight(), 200) << i;
        if (i > 0)
            EXPECT_EQ (rows[i]->getPosition(), juce::Point<int> (rows[i - 1]->getRight() + 2, 0)) << i;
    }

    // The button is centred in the height: (200 - 20) / 2 = 90.
    EXPECT_EQ (list.getAddButton().getBounds(), juce::Rectangle<int> (rows[4]->getRight() + 14, 90, 20, 20));
    EXPECT_EQ (list.getWidth(), list.getAddButton().getRight() + 14);

    // Wider than its parent: room for the scroll bar.
    parent.setSize (300, 400);
    // Resizing the parent does not resize the list, so the layout is run by hand. The rows then
    // give up 8 of their 200 pixels.
    list.resized();
    for (auto* row : rows)
        EXPECT_EQ (row->getHeight(), 192);
}

TEST_F (ChainListTest, AddShowsANewRowAtOnceWhichKeepsItsWidthThroughTheRebuild)
{
    auto& list = makeList (3000);
    list.buttonClicked (&list.getAddButton());
    ASSERT_EQ (host().getNumSlots(), 3);
    ASSERT_EQ (list.getRows().size(), 6);
    auto* added = dynamic_cast<EffectRowUI*> (list.getRows().getLast());
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->getSlot(), host().getSlot (2));
    EXPECT_TRUE (added->isVisible());

    added->setSize (137, added->getHeight());
    // The safe pointer becomes null when the row is deleted, which is the sign of the rebuild.
    // From then on the plain pointer is dangling, so the row is fetched from the list again.
    const juce::Component::SafePointer<juce::Component> before (added);
    ASSERT_TRUE (pumpUntil ([&] { return before == nullptr; })); // rebuilt from the host

    ASSERT_EQ (list.getRows().size(), 6);
    EXPECT_EQ (list.getRows().getLast()->getWidth(), 137);
    // The key carries the row's index, 5 for the sixth row, not the slot's index, which is 2.
    EXPECT_EQ ((int) host().getUIState().getProperty ("width5"), 137);
}

TEST_F (ChainListTest, DraggingAnEffectRowPastItsNeighbourSwapsRowsAndSlots)
{
    ASSERT_TRUE (putEffect (host(), 0, ChainTestEffect::addId));
    ASSERT_TRUE (putEffect (host(), 1, ChainTestEffect::doubleId));
    // A adds 0.1 and B doubles, so the order can be heard: 2 * (0.25 + 0.1) = 0.7 now, and 2 *
    // 0.25 + 0.1 = 0.6 after the swap.
    EXPECT_NEAR (chainOutputFor (0.25f), 2.0f * (0.25f + 0.1f), 1.0e-5f); // B (A (x))

    auto& list = makeList (3000);
    auto* first = list.getRows()[3];
    auto* second = list.getRows()[4];
    const auto* slotA = host().getSlot (0);
    const auto* slotB = host().getSlot (1);

    const juce::Point<float> press (10.0f, 50.0f);
    list.mouseDown (mouseEvent (*second, press));
    EXPECT_EQ (list.getDraggedRow(), second);
    // The one swap position is the edge between the two effect rows; the three rows in front offer
    // none.
    EXPECT_EQ (CollapsingRowUI::getSwapPositions(), juce::Array<int> { first->getRight() });

    // Moving 14 pixels from the press is not yet a drag, 15 is.
    list.mouseDrag (mouseEvent (*second, press.translated (-14.0f, 0.0f), press));
    EXPECT_TRUE (list.dragged.isEmpty());
    list.mouseDrag (mouseEvent (*second, press.translated (-15.0f, 0.0f), press));
    EXPECT_EQ (list.dragged, juce::Array<juce::Component*> { second });

    // Not yet past the first row's right edge, then past it.
    list.itemDragMove ({ "component", second, { first->getRight() + 1, 50 } });
    EXPECT_EQ (list.getRows()[4], second);
    list.itemDragMove ({ "component", second, { first->getRight() - 1, 50 } });

    EXPECT_EQ (list.getRows()[3], second);
    EXPECT_EQ (list.getRows()[4], first);
    EXPECT_LT (second->getX(), first->getX());
    // The slots themselves have changed places, as the pointers show, and not just their contents.
    EXPECT_EQ (host().getSlot (0), slotB);
    EXPECT_EQ (host().getSlot (1), slotA);
    EXPECT_NEAR (chainOutputFor (0.25f), 2.0f * 0.25f + 0.1f, 1.0e-5f); // A (B (x))
}

TEST_F (ChainListTest, ADragEndingOutsideEveryWindowLeavesRowsAndChainAsTheyWere)
{
    auto& list = makeList (3000);
    // Copied, because comparing the list's own array with itself later would prove nothing.
    const juce::Array<juce::Component*> before (list.getRows().begin(), list.getRows().size());
    auto* row = before[4];

    const juce::Point<float> press (10.0f, 50.0f);
    list.mouseDown (mouseEvent (*row, press));
    // The move of 300 pixels down ends well below the list, which is 200 high.
    list.mouseDrag (mouseEvent (*row, press.translated (40.0f, 300.0f), press));
    list.endDrag();

    const juce::Array<juce::Component*> after (list.getRows().begin(), list.getRows().size());
    EXPECT_EQ (after, before);
    for (auto* r : after)
    {
        EXPECT_EQ (r->getParentComponent(), &list);
        EXPECT_TRUE (r->isVisible());
    }
    EXPECT_EQ (host().getNumSlots(), 2);
    EXPECT_EQ (dynamic_cast<EffectRowUI*> (after[3])->getSlot(), host().getSlot (0));
}

TEST_F (ChainListTest, ADroppedKnownPluginGoesIntoTheFirstEmptySlot)
{
    auto& list = makeList (3000);
    ASSERT_TRUE (putEffect (host(), 0, ChainTestEffect::addId));

    list.itemDropped ({ "no such plug-in", nullptr, { 10, 10 } });
    // Row drags carry this description too, so it must not be taken for a plug-in.
    list.itemDropped ({ "component", nullptr, { 10, 10 } });
    pumpMessages (20);
    EXPECT_EQ (host().getPluginInSlot (1), nullptr);
    EXPECT_FALSE (host().getSlot (1)->isRequestPending());
    EXPECT_EQ (host().getNumSlots(), 2);

    list.itemDropped ({ describeEffect (ChainTestEffect::doubleId).createIdentifierString(), nullptr, { 10, 10 } });
    ASSERT_TRUE (pumpUntil ([&] { return testEffectIn (host(), 1) != nullptr; }));
    EXPECT_EQ (testEffectIn (host(), 1)->op, ChainTestEffect::timesTwo);
    EXPECT_EQ (testEffectIn (host(), 0)->op, ChainTestEffect::addTenth);
}
