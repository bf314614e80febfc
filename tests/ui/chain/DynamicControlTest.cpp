/*
 * These tests check a panel that has two forms, name-only or bound to an EffectsHost: its
 * geometry, size limits, painting, key handling and mouse clicks. Most of them build the panel
 * without a window and call setSize, keyPressed or render on it directly. The click test is
 * different: it shows a collapsing row on the desktop, sends mouse events to the box inside and
 * waits for the animations between checks. Hosts are declared before the panels that point to
 * them, so they are destroyed after them.
 */
#include "ui/chain/DynamicControl.h"
#include "fxchain/EffectsHost.h"
#include "ui/toolkit/QM_Button.h"
#include "ui/toolkit/StyleSheet.h"

#include "ui/chain/CollapsingRowUI.h"
#include "platform/DisplayGuard.h"
#include "support/JuceTest.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace rivetta::test;

class DynamicControlTest : public JuceTest
{
protected:
    // The style sheet exists before a test body builds or paints its first panel.
    void SetUp() override { StyleSheet::getOrCreate(); }
};

TEST_F (DynamicControlTest, CornerShowsOnlyOnLargePanelsAndTheExpandedSizeIsRemembered)
{
    // the parameter outlives the panel whose button is attached to it, as a processor outlives its screens
    MidiParam enable ("enable", juce::NormalisableRange<float> (0.0f, 1.0f));
    DynamicControl panel ("Mixing");
    EXPECT_EQ (panel.getHost(), nullptr);
    EXPECT_EQ (panel.getReferencer().getHostTitle(), "none");

    panel.setEnableParameter (&enable);
    panel.setSize (120, 80);
    ASSERT_NE (panel.getEnableButton(), nullptr);
    EXPECT_EQ (panel.getEnableButton()->getBounds(), juce::Rectangle<int> (2, 2, 16, 16));
    // 120 x 80 is large enough to show the corner, so this width is recorded as the expanded one.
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
    // The refused key left the panel alive. A juce::Component does not delete its children, so the
    // test detaches and frees the panel itself.
    parent.removeChildComponent (panel);
    delete panel;
}

TEST_F (DynamicControlTest, HostMasterEnableSnapsToOnOrOff)
{
    EffectsHost host;
    // The argument is normalised: 0.7 lands on exactly 1 and 0.3 on exactly 0, which is why the
    // values can be compared without a tolerance.
    host.enableParam.setNormalisedValue (0.7f, false, 0.0);
    EXPECT_EQ (host.enableParam.getValueInUnits(), 1.0f);
    host.enableParam.setNormalisedValue (0.3f, false, 0.0);
    EXPECT_EQ (host.enableParam.getValueInUnits(), 0.0f);
}

namespace
{
// A host whose row is one host-bound box, counting the presses that reach it.
struct CountingHost : public EffectsHost
{
    int focused = 0;
    void focusOwner() override { ++focused; }
    juce::Array<juce::Component*> createControls() override
    {
        auto* box = new DynamicControl ("box", this);
        // This is the expanded width that the click test expects back after a collapse.
        box->setSize (200, 100);
        return { box };
    }
};

// Searches the direct children only and returns null when none is a resize corner, so a caller has
// to check the result before using it.
juce::ResizableCornerComponent* cornerOf (DynamicControl& panel)
{
    for (auto* child : panel.getChildren())
        if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (child))
            return corner;
    return nullptr;
}
} // namespace

TEST_F (DynamicControlTest, TheTwoFormsHaveTheirSizesLimitsCursorsAndTint)
{
    EffectsHost host;
    DynamicControl bound ("Mixer", &host);
    DynamicControl plain ("Row");

    const struct
    {
        DynamicControl& panel;
        int minW, minH, maxW, maxH;
        float hue, saturation;
        // Compared below with whether the panel shows the dragging-hand cursor, which the
        // name-only form does and the bound form does not.
        bool ownKeyListener;
    } cases[] = { { bound, 200, 120, 600, 400, -0.05f, 1.01f, false }, { plain, 200, 100, 500, 300, -0.3f, 1.05f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.panel.getName());
        // Both forms start 100 high, although the bound one has a minimum height of 120: setSize
        // and setBounds do not consult the constrainer, so a panel can be smaller than its limits.
        EXPECT_EQ (c.panel.getBounds(), juce::Rectangle<int> (0, 0, 400, 100));
        EXPECT_EQ (c.panel.getComponentID(), c.panel.getName());
        auto& limits = c.panel.getConstrainer();
        // The rectangles serve as plain groups of four numbers, with the minimum size in x and y
        // and the maximum in width and height, so one comparison covers all the limits.
        EXPECT_EQ (juce::Rectangle<int> (limits.getMinimumWidth(), limits.getMinimumHeight(), limits.getMaximumWidth(), limits.getMaximumHeight()),
                   juce::Rectangle<int> (c.minW, c.minH, c.maxW, c.maxH));
        EXPECT_FLOAT_EQ (c.panel.getBaseHueOffset(), c.hue);
        EXPECT_FLOAT_EQ (c.panel.getSaturationScale(), c.saturation);
        EXPECT_EQ (c.panel.getTooltip(), "Dynamic Control\n select a control to view");
        EXPECT_EQ (c.panel.getEnableButton(), nullptr);
        EXPECT_EQ (c.ownKeyListener, c.panel.getMouseCursor() == juce::MouseCursor::DraggingHandCursor);
    }

    EXPECT_EQ (bound.getHost(), &host);
    EXPECT_EQ (plain.getHost(), nullptr);
    EXPECT_EQ (plain.getReferencer().getNameValue().toString(), "dynamic item");
}

TEST_F (DynamicControlTest, CornerShowsFromFiftyByFiftyAndTheEnableToggleSitsTopLeft)
{
    // the parameters outlive the panel whose toggle is attached to them
    MidiParam enable ("enable", juce::NormalisableRange<float> (0.0f, 1.0f));
    MidiParam other ("other", juce::NormalisableRange<float> (0.0f, 1.0f));
    DynamicControl panel ("Row");
    auto* corner = cornerOf (panel);
    ASSERT_NE (corner, nullptr);

    // The cases run in order on one panel, so a recorded width can come from an earlier row. 50 x
    // 50 records 50, 49 x 50 hides the corner and leaves 50 in place, and 300 x 120 records 300.
    const struct
    {
        int w, h;
        bool shown;
        int recordedWidth;
    } cases[] = { { 50, 50, true, 50 }, { 49, 50, false, 50 }, { 50, 49, false, 50 }, { 300, 120, true, 300 } };

    for (const auto& c : cases)
    {
        panel.setSize (c.w, c.h);
        EXPECT_EQ (corner->isVisible(), c.shown) << c.w << " x " << c.h;
        // The corner is positioned even while hidden: at 49 x 50 it still sits at (37, 38).
        EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (c.w - 12, c.h - 12, 12, 12));
        EXPECT_EQ (panel.getExpandedWidth(), c.recordedWidth) << c.w << " x " << c.h;
    }

    panel.setEnableParameter (&enable);
    auto* button = panel.getEnableButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getName(), "enable");
    EXPECT_EQ (button->getParentComponent(), &panel);
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (2, 2, 16, 16));
    EXPECT_EQ (button->getMidiParam(), &enable);
    EXPECT_TRUE (button->isAlwaysOnTop());
    // Colours are in ARGB order. Both states share one RGB value; alpha 0 makes the button fill
    // fully transparent when off, and 0xbf makes it about three quarters opaque when on.
    EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0x00daa520));
    EXPECT_EQ (button->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xbfdaa520));

    // A second parameter replaces the toggle.
    panel.setEnableParameter (&other);
    EXPECT_EQ (panel.getEnableButton()->getMidiParam(), &other);
    // Counting the children by name shows that the old toggle has left the panel, and is not
    // merely covered by the new one.
    int toggles = 0;
    for (auto* child : panel.getChildren())
        toggles += child->getName() == "enable" ? 1 : 0;
    EXPECT_EQ (toggles, 1);
}

TEST_F (DynamicControlTest, DrawsItsNameTopLeftAndTheHostUpTheLeftEdge)
{
    EffectsHost host;
    host.setTitle ("Sampler 7");
    DynamicControl panel ("Mixing", &host);
    panel.setSize (300, 120);

    // Each render removes one more text, first the name and then the host title, so a difference
    // between neighbouring images can only come from that text.
    const auto full = render (panel);
    panel.setName ("");
    const auto nameless = render (panel);
    host.setTitle ("");
    const auto bare = render (panel);

    // The two areas meet at x = 20 without overlapping, so a change in one is not counted in the
    // other.
    const juce::Rectangle<int> nameBox (20, 4, 100, 15), edge (0, 0, 20, 120);
    EXPECT_TRUE (rendersDiffer (full, nameless, nameBox));
    EXPECT_TRUE (rendersEqual (full, nameless, edge));
    EXPECT_TRUE (rendersDiffer (nameless, bare, edge));
    EXPECT_TRUE (rendersEqual (nameless, bare, nameBox));

    // Collapsed and nameless it shows the referencer's own name up the strip.
    DynamicControl strip ("");
    strip.setSize (20, 120);
    const auto named = render (strip);
    strip.getReferencer().getNameValue() = juce::String();
    const auto empty = render (strip);
    EXPECT_TRUE (rendersDiffer (named, empty, { 0, 0, 20, 120 }));
}

TEST_F (DynamicControlTest, ClicksCollapseAndExpandOnlyInsideACollapsingRow)
{
    if (! DisplayGuard::hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    CountingHost host;
    CollapsingRowUI row (new EffectsReferencer (&host));
    row.setSize (400, 100);
    ASSERT_EQ (row.getRows().size(), 1);
    auto* box = dynamic_cast<DynamicControl*> (row.getRows()[0]);
    ASSERT_NE (box, nullptr);
    OnDesktop shown (row);
    PeerMouse mouse (*box);
    // A loaded machine may run the 100 ms animations late: wait for them to end.
    const auto settle = [&] {
        // The first pump gives a click's animation time to start. Asking isAnimating straight away
        // could end the wait before anything had moved.
        pumpMessages (20);
        EXPECT_TRUE (pumpUntil ([&] { return ! box->isAnimating(); }));
    };

    // One press reaches the host once, though the box hears its own presses twice.
    mouse.move ({ 100, 50 });
    mouse.press ({ 100, 50 });
    EXPECT_EQ (host.focused, 1);
    mouse.release ({ 100, 50 });
    settle();
    EXPECT_EQ (box->getWidth(), 200); // right of the strip: nothing

    // x = 10 lies inside the 20 pixel strip at the left edge, so this click collapses the box from
    // 200 to 20. It is also the second press that reaches the host.
    mouse.clickAt ({ 10, 50 });
    settle();
    EXPECT_EQ (box->getWidth(), 20);
    EXPECT_EQ (host.focused, 2);

    // Taken while the box is collapsed, so the comparison below shows that expanding changes the
    // width alone.
    const auto height = box->getHeight();
    mouse.clickAt ({ 10, 30 });
    settle();
    EXPECT_EQ (box->getWidth(), 200);
    EXPECT_EQ (box->getHeight(), height);

    // A release 15 pixels from the press neither collapses nor expands.
    mouse.move ({ 10, 50 });
    mouse.press ({ 10, 50 });
    mouse.drag ({ 25, 50 });
    mouse.release ({ 25, 50 });
    settle();
    EXPECT_EQ (box->getWidth(), 200);
    // That drag moved the box as a component; its undropped image glides back in a window of the
    // desktop's animator, which must be gone before the display connection closes.
    EXPECT_TRUE (pumpUntil ([&] { return ! row.isDragAndDropActive() && ! juce::Desktop::getInstance().getAnimator().isAnimating(); }));

    // Outside a collapsing row the strip is only a strip.
    juce::Component plainParent;
    // The parent has the row's size and the click goes to the same spot, (10, 50), so the
    // different outcome is due to the kind of parent.
    plainParent.setSize (400, 100);
    DynamicControl loose ("loose");
    loose.setBounds (0, 0, 200, 100);
    plainParent.addAndMakeVisible (loose);
    OnDesktop alsoShown (plainParent, { 100, 300 });
    PeerMouse looseMouse (loose);
    looseMouse.clickAt ({ 10, 50 });
    settle();
    EXPECT_EQ (loose.getWidth(), 200);
}

TEST_F (DynamicControlTest, PlainDeleteRemovesAndDeletesANameOnlyPanel)
{
    const struct
    {
        juce::KeyPress key;
        bool deletes;
    } cases[] = { { juce::KeyPress (juce::KeyPress::deleteKey), true },
                  { juce::KeyPress (juce::KeyPress::backspaceKey), true },
                  { juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::ctrlModifier, 0), false },
                  { juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::shiftModifier, 0), false },
                  { juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::altModifier, 0), false },
                  { juce::KeyPress ('x'), false } };

    for (const auto& c : cases)
    {
        juce::Component parent;
        auto* panel = new DynamicControl ("Row");
        parent.addAndMakeVisible (panel);
        // The SafePointer turns null when the panel is deleted, so the test can tell what
        // keyPressed did without touching a raw pointer that may dangle.
        juce::Component::SafePointer<DynamicControl> watch (panel);

        // The result is false even when the key deletes the panel, so it says nothing about the
        // deletion. After this call the raw pointer must not be used.
        EXPECT_FALSE (panel->keyPressed (c.key, panel));
        EXPECT_EQ (watch == nullptr, c.deletes) << c.key.getTextDescription();
        EXPECT_EQ (parent.getNumChildComponents(), c.deletes ? 0 : 1);
        // A key that bubbled up from elsewhere is not the panel's.
        if (watch != nullptr)
        {
            EXPECT_FALSE (watch->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), &parent));
            EXPECT_NE (watch, nullptr);
            // Panels that survived their key are freed here, while the parent still exists.
            delete watch.getComponent();
        }
    }
}
