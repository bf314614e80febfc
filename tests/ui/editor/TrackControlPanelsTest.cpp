/*
 * Checks which panels a track's sample host hands out and how they tie back to the track. The
 * tests build panels through the host, either one at a time by index or as the whole default set,
 * then use dynamic_cast to confirm the type and compare addresses to confirm the binding. Built
 * panels belong to the caller, so they are held in unique_ptr or deleted by hand. The later tests
 * leave panels aside and follow parameter ids and focus requests from the host to the track's node
 * and its selected state.
 */
#include "support/SamplePlayerTestSupport.h"

#include "ui/chain/EffectRowUI.h"
#include "ui/chain/EffectsRack.h"
#include "ui/editor/ADSR_ControlUI.h"
#include "ui/editor/AudioNodeUI.h"
#include "ui/chain/ControlsContainer.h"
#include "ui/editor/CueControl.h"
#include "ui/editor/LoopRoller.h"
#include "ui/editor/SamplePlayerUI.h"
#include "ui/editor/SimpleHolder.h"
#include "ui/editor/SyncControl.h"
#include "ui/toolkit/AutomationControl.h"

using namespace rivetta::test;

// A panel's index is its position in the name list, so reordering the names without reordering
// createControl breaks the pairs checked here.
TEST_F (TrackTest, HostListsAndBuildsTheEightPanels)
{
    auto& host = track->getSampleHost();
    const juce::StringArray expected { "Mixing", "Transport", "Tempo & Key", "Cues",
                                       "Loop Roll", "Effects Rack", "Automation", "ADSR" };
    EXPECT_EQ (host.getControlNames(), expected);
    // The same list has to come back when the host is seen through its base type, which is how
    // callers that know nothing of sample tracks would ask.
    EXPECT_EQ (static_cast<EffectsHost&> (host).getControlNames(), expected);

    // Index 8 is one past the last of the eight names. The unique_ptr frees the panel if one is
    // wrongly built.
    EXPECT_EQ (std::unique_ptr<juce::Component> (host.createControl (8)), nullptr);
    EXPECT_EQ (std::unique_ptr<juce::Component> (host.createControl (-1)), nullptr);

    // The number is zero-based and the label one-based, so player 2 reads "Sampler 3". It is set
    // before the panel is built.
    track->setPlayerNumber (2);
    std::unique_ptr<juce::Component> mixing (host.createControl (0));
    auto* node = dynamic_cast<AudioNodeUI*> (mixing.get());
    ASSERT_NE (node, nullptr);
    EXPECT_EQ (&node->getNode(), &track->node);
    EXPECT_EQ (node->getLabel(), "Sampler 3");

    // Gives the bound track when the panel's type fits its index, and null otherwise, so a panel
    // of the wrong type fails the comparison just like one bound to another track. The panel dies
    // on return, but the pointer refers to the track, which the fixture keeps.
    auto boundTo = [this, &host] (int index) -> SamplePlayer* {
        std::unique_ptr<juce::Component> panel (host.createControl (index));
        if (auto* p = dynamic_cast<SamplePlayerUI*> (panel.get()))
            return index == 1 ? &p->getTrack() : nullptr;
        if (auto* p = dynamic_cast<SyncControl*> (panel.get()))
            return index == 2 ? &p->getTrack() : nullptr;
        if (auto* p = dynamic_cast<CueControl*> (panel.get()))
            return index == 3 ? &p->getTrack() : nullptr;
        if (auto* p = dynamic_cast<LoopRoller*> (panel.get()))
            return index == 4 ? &p->getTrack() : nullptr;
        return nullptr;
    };

    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ (boundTo (i), track.get()) << i;

    std::unique_ptr<juce::Component> rack (host.createControl (5));
    ASSERT_NE (dynamic_cast<EffectsRack*> (rack.get()), nullptr);
    EXPECT_EQ (dynamic_cast<EffectsRack*> (rack.get())->getHost(), &host);

    std::unique_ptr<juce::Component> automation (host.createControl (6));
    ASSERT_NE (dynamic_cast<AutomationControl*> (automation.get()), nullptr);
    EXPECT_EQ (dynamic_cast<AutomationControl*> (automation.get())->getProcessor(), track.get());

    std::unique_ptr<juce::Component> envelope (host.createControl (7));
    ASSERT_NE (dynamic_cast<ADSR_ControlUI*> (envelope.get()), nullptr);
    EXPECT_EQ (&dynamic_cast<ADSR_ControlUI*> (envelope.get())->getEnvelope(), &track->getEnvelope());

    // the track's editor content is its transport panel
    std::unique_ptr<juce::Component> ui (track->createUI());
    ASSERT_NE (dynamic_cast<SamplePlayerUI*> (ui.get()), nullptr);
}

TEST_F (TrackTest, DefaultPanelSetHasHoldersAContainerAndOneRowPerSlot)
{
    // The host begins with one slot, so two more make three, and the set holds two holders, one
    // container and three rows: six panels.
    auto& host = track->getSampleHost();
    host.addSlot();
    host.addSlot();
    ASSERT_EQ (host.getNumSlots(), 3);

    auto panels = host.createControls();
    ASSERT_EQ (panels.size(), 6);

    auto* mixing = dynamic_cast<SimpleHolder*> (panels[0]);
    auto* transportPanel = dynamic_cast<SimpleHolder*> (panels[1]);
    ASSERT_NE (mixing, nullptr);
    ASSERT_NE (transportPanel, nullptr);
    EXPECT_NE (dynamic_cast<AudioNodeUI*> (mixing->getChild()), nullptr);
    EXPECT_NE (dynamic_cast<SamplePlayerUI*> (transportPanel->getChild()), nullptr);
    EXPECT_EQ (transportPanel->getChild()->getBounds(), transportPanel->getLocalBounds().reduced (4));
    // the mixing panel keeps its fixed width of 100 inside the holder
    EXPECT_EQ (mixing->getWidth(), mixing->getChild()->getWidth());
    // The margin of 4 on both sides leaves 100 - 2 * 4 = 92 inside the holder, so the child's
    // width is swapped for 92 before the comparison and its position and height are still checked.
    EXPECT_EQ (mixing->getChild()->getBounds().withWidth (92), mixing->getLocalBounds().reduced (4));

    auto* container = dynamic_cast<ControlsContainer*> (panels[2]);
    ASSERT_NE (container, nullptr);
    EXPECT_EQ (container->getHost(), &host);
    EXPECT_EQ (container->getLoadButton().getButtonText(), "load");

    for (int slot = 0; slot < 3; ++slot)
    {
        // Rows follow the three fixed panels, so slot 0 is at index 3 and slot 2 at index 5.
        auto* row = dynamic_cast<EffectRowUI*> (panels[3 + slot]);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->getSlot(), host.getSlot (slot));
    }

    for (auto* p : panels)
        delete p;
}

TEST_F (TrackTest, HostParameterIdsReachTheTrackNode)
{
    auto& host = track->getSampleHost();
    auto* volume = track->node.volume.get();
    auto* pan = track->node.pan.get();

    // Ids below the 1100 block, even negative ones, fall back to volume, and so does 1150 inside
    // it. Ids 1200, 1500 and 3000 give null, as does 2000 + 50 * 7 = 2350 with four slots present.
    const struct
    {
        int id;
        MidiParam* expected;
    } cases[] = { { 1102, pan }, { 1150, volume }, { 1101, volume }, { 5, volume }, { -3, volume }, { 1099, volume }, { 1500, nullptr }, { 1200, nullptr }, { 3000, nullptr }, { 2000 + 50 * 7, nullptr } };

    while (host.getNumSlots() < 4)
        host.addSlot();

    for (const auto& c : cases)
        EXPECT_EQ (host.getParam (c.id), c.expected) << c.id;

    // Names are stricter than parameters: 1103 is "none", although getParam answers 1150 from the
    // same block with volume.
    EXPECT_EQ (host.getParamName (1101), "Volume");
    EXPECT_EQ (host.getParamName (1102), "Pan");
    EXPECT_EQ (host.getParamName (1103), "none");
    EXPECT_EQ (host.getParamName (1999), "none");
    EXPECT_EQ (host.getParamName (2000), "hmmm"); // an empty slot, as the base names it
}

TEST_F (TrackTest, HostFocusesItsTrack)
{
    EffectsReferencer::Ptr selected (new EffectsReferencer());
    track->setSelectedLoopReferencer (selected);

    // The track gets its referencer first, since selection is recorded through it.
    static_cast<EffectsHost&> (track->getSampleHost()).focusOwner();
    EXPECT_TRUE (track->isSelected());
}
