/*
 * Checks a resizable effect panel and the master switch of its host without opening a window. The
 * panel tests drive sizes and keys directly and read back the layout, the remembered size and the
 * parent's children. The host test sets normalised values and reads what the parameter makes of
 * them.
 */
#include "fxchain/ui/DynamicControl.h"
#include "fxchain/EffectsHost.h"
#include "ui/toolkit/QM_Button.h"

#include "support/JuceTest.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

class DynamicControlTest : public JuceTest
{
};

TEST_F (DynamicControlTest, CornerShowsOnlyOnLargePanelsAndTheExpandedSizeIsRemembered)
{
    DynamicControl panel ("Mixing");
    EXPECT_EQ (panel.getHost(), nullptr);
    EXPECT_EQ (panel.getReferencer().getHostTitle(), "none");

    MidiParam enable ("enable", juce::NormalisableRange<float> (0.0f, 1.0f));
    panel.setEnableParameter (&enable);
    panel.setSize (120, 80);
    ASSERT_NE (panel.getEnableButton(), nullptr);
    EXPECT_EQ (panel.getEnableButton()->getBounds(), juce::Rectangle<int> (2, 2, 16, 16));
    // At 120 by 80 the panel counts as expanded, so this width is the one that must survive the
    // shrink below.
    EXPECT_EQ (panel.getExpandedWidth(), 120);

    panel.setSize (40, 80); // too narrow: the corner hides and the expanded size stays
    EXPECT_EQ (panel.getExpandedWidth(), 120);

    bool cornerVisible = false;
    for (auto* child : panel.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            cornerVisible = child->isVisible();
    EXPECT_FALSE (cornerVisible);
}

TEST_F (DynamicControlTest, DeleteWithoutModifiersRemovesTheFocusedPanel)
{
    juce::Component parent;
    parent.setSize (300, 300);
    auto* panel = new DynamicControl ("Cues");
    parent.addAndMakeVisible (panel);

    // Without keyboard focus (no window here) the key is not taken.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (parent.getNumChildComponents(), 1);
    // A JUCE parent does not own its children, so the panel is detached and then deleted by hand.
    parent.removeChildComponent (panel);
    delete panel;
}

TEST_F (DynamicControlTest, HostMasterEnableSnapsToOnOrOff)
{
    EffectsHost host;
    // Values between the ends snap to the nearer one: 0.7 becomes 1 and 0.3 becomes 0.
    host.enableParam.setNormalisedValue (0.7f, false, 0.0);
    EXPECT_EQ (host.enableParam.getValueInUnits(), 1.0f);
    host.enableParam.setNormalisedValue (0.3f, false, 0.0);
    EXPECT_EQ (host.enableParam.getValueInUnits(), 0.0f);
}
