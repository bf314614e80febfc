/*
 * Checks a rack of four effect panels against the slots of an EffectsHost: layouts at several
 * proportions, the binding of controls to slot parameters, pad gestures, plug-in drops, slot swaps
 * and frame brightness. Each test declares its host before the panel or rack that points into it,
 * so the view is destroyed first. Loading an effect and swapping slots reach a panel through the
 * message loop, so tests pump messages until a condition holds before reading the controls that
 * depend on it.
 */
#include "ui/chain/ChainViewFixture.h"

#include "ui/chain/EffectsRack.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"

using namespace rivetta::test;

TEST_F (ChainViewTest, RackShowsFourSlotsOfItsHost)
{
    EffectsHost host;
    // Asserted before the rack exists, so that the four slots found afterwards are known to be the
    // rack's doing: building it over a one-slot host adds the other three.
    ASSERT_EQ (host.getNumSlots(), 1);
    EffectsRack rack (&host);

    EXPECT_EQ (host.getNumSlots(), 4);
    EXPECT_EQ (rack.getName(), "Effects Rack");
    EXPECT_EQ (rack.getComponentID(), "Control5");
    EXPECT_EQ (rack.getBounds(), juce::Rectangle<int> (0, 0, 400, 200));
    EXPECT_EQ (rack.getHost(), &host);
    ASSERT_EQ (rack.getPanels().size(), 4);

    // The 400 pixels are shared equally, so panel 2 spans x 200 to 300. Slots are compared by
    // address because a panel must show the host's own slot object.
    for (int i = 0; i < 4; ++i)
    {
        auto* panel = rack.getPanels()[i];
        EXPECT_EQ (panel->getSlot(), host.getSlot (i)) << i;
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (100 * i, 0, 100, 200)) << i;
    }
}

TEST_F (ChainViewTest, PanelLayoutFollowsItsProportions)
{
    EffectsHost host;
    EffectPanel panel (host.getSlot (0));
    auto& sliders = panel.getMacroSliders();

    // The size it is made with: a column of three macro sliders under the buttons.
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 50, 200));
    EXPECT_EQ (panel.getSelector().getBounds(), juce::Rectangle<int> (2, 4, 46, 15));
    // The three 14-pixel buttons touch each other: 4 + 14 = 18, 18 + 14 = 32, and the last ends at
    // 46.
    EXPECT_EQ (panel.getEnableButton().getBounds(), juce::Rectangle<int> (4, 21, 14, 11));
    EXPECT_EQ (panel.getBrowseButton().getBounds(), juce::Rectangle<int> (18, 21, 14, 11));
    EXPECT_EQ (panel.getViewButton().getBounds(), juce::Rectangle<int> (32, 21, 14, 11));
    ASSERT_EQ (sliders.size(), 3);
    // The tops step by 54 and then 55 pixels, so a position can't be worked out by adding one
    // fixed step.
    const juce::Rectangle<int> column[] = { { 8, 36, 34, 50 }, { 8, 90, 34, 50 }, { 8, 145, 34, 50 } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (sliders[i]->getBounds(), column[i]) << i;
        EXPECT_TRUE (sliders[i]->isVisible()) << i;
    }

    // Twice as high as wide: nothing moves.
    panel.setSize (100, 200);
    // The selector is still 46 wide, which fits the earlier 50-pixel panel, so this size keeps the
    // previous positions instead of spreading them over 100 pixels.
    EXPECT_EQ (panel.getSelector().getBounds(), juce::Rectangle<int> (2, 4, 46, 15));
    EXPECT_EQ (sliders[2]->getBounds(), column[2]);

    // About square: the XY pad with its two sliders.
    panel.setSize (200, 200);
    // Each slider lines up with one pad axis across a 4-pixel gap. The pad ends at 22 + 159 = 181
    // and the horizontal slider starts at 185 with the same x and width; the vertical one is 15
    // wide, so the pad starts at 19.
    EXPECT_EQ (panel.getPad().getBounds(), juce::Rectangle<int> (19, 22, 177, 159));
    EXPECT_EQ (sliders[0]->getBounds(), juce::Rectangle<int> (19, 185, 177, 15));
    EXPECT_EQ (sliders[1]->getBounds(), juce::Rectangle<int> (0, 22, 15, 159));
    // The pad has only two axes, so the third macro has no place in this layout and is hidden.
    EXPECT_FALSE (sliders[2]->isVisible());
    EXPECT_EQ (panel.getEnableButton().getBounds(), juce::Rectangle<int> (0, 0, 17, 17));
    EXPECT_EQ (panel.getPad().getParamX(), host.getSlot (0)->getParam (0));
    EXPECT_EQ (panel.getPad().getParamY(), host.getSlot (0)->getParam (1));

    // Thin: the selector along the top and one square knob; the pad stays where it was.
    panel.setSize (200, 90);
    EXPECT_EQ (panel.getSelector().getBounds(), juce::Rectangle<int> (2, 0, 196, 15));
    // The knob's side is the panel's width, 200, and not the height left under the selector.
    EXPECT_EQ (sliders[0]->getBounds(), juce::Rectangle<int> (0, 15, 200, 200));
    for (juce::Component* b : { (juce::Component*) &panel.getEnableButton(), (juce::Component*) &panel.getBrowseButton(), (juce::Component*) &panel.getViewButton() })
        EXPECT_FALSE (b->isVisible());
    EXPECT_EQ (panel.getPad().getBounds(), juce::Rectangle<int> (19, 22, 177, 159));
    EXPECT_EQ (sliders[1]->getBounds(), juce::Rectangle<int> (0, 22, 15, 159));
}

TEST_F (ChainViewTest, PanelFollowsWhetherItsSlotHoldsAnEffect)
{
    EffectsHost host;
    auto& slot = *host.getSlot (0);
    EffectPanel panel (&slot);

    // A filled slot doesn't mean that the panel has caught up, so the test waits on the buttons
    // themselves before it reads the selector and the macro names.
    auto buttonsEnabled = [&] {
        return panel.getEnableButton().isEnabled() && panel.getViewButton().isEnabled() && panel.getBrowseButton().isEnabled();
    };

    EXPECT_EQ (panel.getSelector().getDisplayText(), "Effect");
    EXPECT_FALSE (panel.getEnableButton().isEnabled());
    EXPECT_FALSE (panel.getViewButton().isEnabled());
    EXPECT_FALSE (panel.getBrowseButton().isEnabled());
    // With no effect loaded the macros have nothing to name, and "-" marks that state; the last
    // loop relies on it to see that names have arrived.
    for (auto* s : panel.getMacroSliders())
        EXPECT_EQ (s->getName(), "-");

    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::doubleId));
    ASSERT_TRUE (pumpUntil (buttonsEnabled));
    EXPECT_EQ (panel.getSelector().getDisplayText(), "Times Two");
    for (auto* s : panel.getMacroSliders())
        EXPECT_NE (s->getName(), "-");
}

TEST_F (ChainViewTest, PadPressAndDragSetTheFirstTwoMacros)
{
    EffectsHost host;
    EffectPanel panel (host.getSlot (0));
    panel.setSize (200, 200);
    auto& pad = panel.getPad();
    auto* x = host.getSlot (0)->getParam (0);
    auto* y = host.getSlot (0)->getParam (1);

    // The gesture flag lives on the parameter's value object, so the pad's press and release can
    // be seen there separately from the value they set.
    auto inGesture = [] (MidiParam* p) { return (bool) p->getValueObject()->getGestureValue().getValue(); };

    // The top left corner gives x 0 and y 1, because pixels count downwards while the y macro
    // grows upwards. The press alone sets both values and opens both gestures.
    pad.mouseDown (mouseEvent (pad, { 0.0f, 0.0f }));
    EXPECT_FLOAT_EQ (x->getNormalisedValue(), 0.0f);
    EXPECT_FLOAT_EQ (y->getNormalisedValue(), 1.0f);
    EXPECT_TRUE (inGesture (x));
    EXPECT_TRUE (inGesture (y));

    // Dragged past the bottom-right corner: both limited to the pad.
    pad.mouseDrag (mouseEvent (pad, { 500.0f, 400.0f }, { 0.0f, 0.0f }));
    // Unlimited, 500 of 177 pixels would give x about 2.8, and 400 of 159 would give y about 1 -
    // 2.5 = -1.5; they end at 1 and 0.
    EXPECT_FLOAT_EQ (x->getNormalisedValue(), 1.0f);
    EXPECT_FLOAT_EQ (y->getNormalisedValue(), 0.0f);

    // The release happens outside the pad and still has to end both gestures.
    pad.mouseUp (mouseEvent (pad, { 500.0f, 400.0f }, { 0.0f, 0.0f }));
    EXPECT_FALSE (inGesture (x));
    EXPECT_FALSE (inGesture (y));
}

TEST_F (ChainViewTest, AKnownPluginDroppedOnAPanelLoadsIntoItsSlot)
{
    EffectsHost host;
    EffectsRack rack (&host);
    auto& panel = *rack.getPanels()[2];
    const auto known = describeEffect (ChainTestEffect::addId).createIdentifierString();

    // Both drags have a null source component, so the panel can tell them apart only by the
    // description string.
    const juce::DragAndDropTarget::SourceDetails unknown ("no such plug-in", nullptr, { 5, 5 });
    const juce::DragAndDropTarget::SourceDetails plugin (known, nullptr, { 5, 5 });
    EXPECT_FALSE (panel.isInterestedInDragSource (unknown));
    EXPECT_TRUE (panel.isInterestedInDragSource (plugin));

    // No exit call follows the drop here, so itemDropped itself has to clear the drag state that
    // itemDragEnter set.
    panel.itemDragEnter (plugin);
    EXPECT_TRUE (panel.isDragActive());
    panel.itemDropped (plugin);
    EXPECT_FALSE (panel.isDragActive());

    ASSERT_TRUE (pumpUntil ([&] { return testEffectIn (host, 2) != nullptr; }));
    EXPECT_EQ (testEffectIn (host, 2)->op, ChainTestEffect::addTenth);
    // The drop went to panel 2, so the slots before it must stay empty: an effect goes to the
    // panel's own slot and not to the first free one.
    EXPECT_EQ (host.getPluginInSlot (0), nullptr);
    EXPECT_EQ (host.getPluginInSlot (1), nullptr);
}

TEST_F (ChainViewTest, AfterASwapEveryControlOfAPanelActsOnTheSlotItNowShows)
{
    EffectsHost host;
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
    ASSERT_TRUE (putEffect (host, 1, ChainTestEffect::doubleId));
    EffectsRack rack (&host);
    auto& panel = *rack.getPanels()[0];
    panel.setSize (50, 200);
    // Swapping exchanges the slot objects themselves, so this pointer still names the same slot
    // afterwards, now away from index 0.
    auto* swappedOut = host.getSlot (0);

    host.swapSlots (0, 1);
    auto* nowFirst = host.getSlot (0);
    ASSERT_NE (nowFirst, swappedOut);
    // The panel takes up its new slot in a later message. The checks below would read the old
    // bindings without this wait.
    ASSERT_TRUE (pumpUntil ([&] { return panel.getSlot() == nowFirst; }));

    EXPECT_EQ (panel.getSelector().getSlot(), nowFirst);
    EXPECT_EQ (panel.getSelector().getDisplayText(), "Times Two");
    EXPECT_EQ (panel.getEnableButton().getMidiParam(), &nowFirst->getNode()->enabled);
    EXPECT_EQ (panel.getPad().getParamX(), nowFirst->getParam (0));
    EXPECT_EQ (panel.getPad().getParamY(), nowFirst->getParam (1));
    // Without this, an empty slider list would let the loop below pass without checking anything.
    ASSERT_FALSE (panel.getMacroSliders().isEmpty());
    for (int i = 0; i < panel.getMacroSliders().size(); ++i)
    {
        EXPECT_EQ (panel.getMacroSliders()[i]->getMidiParam(), nowFirst->getParam (i)) << i;
        EXPECT_EQ (panel.getMacroSliders()[i]->linkableParams, nowFirst->getNode()) << i;
    }

    // The pad moves the slot shown, never the one swapped out.
    const auto before = swappedOut->getParam (0)->getNormalisedValue();
    // The square layout gives the pad its size, so the panel is resized before the pad's width is
    // used to place the press.
    panel.setSize (200, 200);
    auto& pad = panel.getPad();
    pad.mouseDown (mouseEvent (pad, { (float) pad.getWidth() * 0.75f, 0.0f }));
    pad.mouseUp (mouseEvent (pad, { (float) pad.getWidth() * 0.75f, 0.0f }));
    EXPECT_NEAR (nowFirst->getParam (0)->getNormalisedValue(), 0.75f, 0.01f);
    EXPECT_FLOAT_EQ (swappedOut->getParam (0)->getNormalisedValue(), before);
}

TEST_F (ChainViewTest, PanelFrameDimsForAnEmptyOrSwitchedOffSlot)
{
    EffectsHost host;
    auto& slot = *host.getSlot (0);
    EffectPanel panel (&slot);

    // The frame's fill, in the free strip left of the sliders.
    auto frameBrightness = [&] { return render (panel).getPixelAt (5, 120).getBrightness(); };

    const auto empty = frameBrightness();
    ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::doubleId));
    slot.getNode()->enabled.setValueInUnits (1.0f);
    const auto on = frameBrightness();
    slot.getNode()->enabled.setValueInUnits (0.0f);
    const auto off = frameBrightness();

    // Dividing by a value close to 0 would make the ratios below meaningless. They are relative to
    // the lit frame, so they don't depend on the palette: an empty slot has half its brightness, a
    // switched-off one three quarters.
    ASSERT_GT (on, 0.05f);
    EXPECT_NEAR (empty / on, 0.5f, 0.05f);
    EXPECT_NEAR (off / on, 0.75f, 0.05f);
}
