/*
 * These tests follow a row that shows one slot of an EffectsHost while effects are loaded into the
 * slot, replaced and removed, and they also check the menu that picks effects. Loading and
 * clearing finish later on the message loop, so a test makes its request, pumps with settle or
 * pumpUntil until the row or host shows the result, and only then looks at layout, names or
 * editors. Each host is declared before its row because the row works on a slot inside it. The
 * rows get no window: their handlers are called directly and their painting goes to images.
 */
#include "ui/chain/ChainViewFixture.h"

#include "fxchain/EffectRowRegistry.h"
#include "ui/chain/ChainPanelDrawing.h"
#include "ui/chain/EffectMenu.h"
#include "support/RenderTestSupport.h"
#include "ui/toolkit/QM_Button.h"

using namespace rivetta::test;

namespace
{
// The visible children of a component with their bounds, a resize corner listed as "corner".
std::map<juce::String, juce::Rectangle<int>> visibleChildren (juce::Component& c)
{
    // Comparing the whole map also catches a child that is visible when it should not be. The key
    // is the name, so visible children with equal names would share one entry.
    std::map<juce::String, juce::Rectangle<int>> shown;
    for (auto* child : c.getChildren())
        if (child->isVisible())
            shown[dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr ? juce::String ("corner") : child->getName()] = child->getBounds();
    return shown;
}

// Gives the outline of the image the button shows now as text, so icons can be compared by shape.
// The result is empty when that image is not a DrawablePath.
juce::String currentIconPath (juce::DrawableButton& b)
{
    auto* path = dynamic_cast<juce::DrawablePath*> (b.getCurrentImage());
    return path != nullptr ? path->getPath().toString() : juce::String();
}

// A row that holds the keyboard focus without a window around it.
struct FocusedRow : public EffectRowUI
{
    using EffectRowUI::EffectRowUI;
    bool holdsKeyboardFocus() override { return true; }
};

// Every item id of a menu and its submenus, with its text and tick.
void collectItems (const juce::PopupMenu& menu, std::map<int, std::pair<juce::String, bool>>& items, juce::StringArray& subMenus)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // A submenu is recorded by its text alone and its items go into the same map as those of
        // the top level. Entries with id 0, such as separators, are left out.
        if (item.subMenu != nullptr)
        {
            subMenus.add (item.text);
            collectItems (*item.subMenu, items, subMenus);
        }
        else if (item.itemID != 0)
            items[item.itemID] = { item.text, item.isTicked };
    }
}
} // namespace

TEST_F (ChainViewTest, EmptyRowShowsOnlyTheLoadButtonEnableMeterAndCorner)
{
    EffectsHost host;
    EffectRowUI row (host.getSlot (0));
    row.setSize (100, 150);

    // The load button is centred across the row, 35 + 30 + 35 = 100, and the 12 pixel corner ends
    // exactly at the row's right and bottom edges.
    const std::map<juce::String, juce::Rectangle<int>> expected { { "load", { 35, 58, 30, 30 } },
                                                                  { "enable", { 2, 2, 16, 16 } },
                                                                  { "name", { 85, 100, 10, 40 } },
                                                                  { "corner", { 88, 138, 12, 12 } } };
    EXPECT_EQ (visibleChildren (row), expected);
    EXPECT_EQ (row.getTooltip(), "Effect Control\nAdd an effect here");
    EXPECT_FALSE (row.getLoadButton().getToggleState());
    EXPECT_EQ (row.getComponentID(), "Effect0");
    EXPECT_EQ (row.getHost(), &host);
}

TEST_F (ChainViewTest, ExternalPluginRowShowsASliderGridSizedByTheRow)
{
    FakePluginLoader fake;
    // Declared after the fake loader, so the override ends before the loader it refers to is
    // destroyed.
    const ExternalPluginLoader::ScopedOverride use (fake);
    const auto* style = StyleSheet::getCurrent();

    // Sliders stand 5 pixels apart across and 25 down, starting at (25, 35). At 300 x 200 they
    // measure 70 x 60, so the sixth, third in the second row, is at x = 25 + 2 * 75 = 175 and y =
    // 35 + 85 = 120. At 600 x 300 there are two rows of four, which leaves 17 of the 25 parameters
    // without a visible slider. A height of 50 has room for none.
    const struct
    {
        int params, w, h, shownSliders;
        juce::Rectangle<int> lastSlider;
    } cases[] = { { 7, 300, 200, 6, { 175, 120, 70, 60 } },
                  { 25, 600, 300, 8, { 400, 170, 120, 110 } },
                  { 7, 300, 50, 0, {} },
                  { 0, 300, 200, 0, {} } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.params) + " params in " + juce::String (c.w) + " x " + juce::String (c.h));
        // Set before the slot loads, so the plug-in made for this case has this many parameters.
        fake.numParams = c.params;
        const auto description = fakeDescription ("Fake" + juce::String (c.params));
        shared->knownPluginList.addType (description);

        EffectsHost host;
        auto& slot = *host.getSlot (0);
        EffectRowUI row (&slot);
        row.setSize (c.w, c.h);
        // Both bounds are taken while the slot is empty; the case with no parameters compares
        // against them after the load.
        const auto emptyLoadBounds = row.getLoadButton().getBounds();
        const auto emptyMeterBounds = row.getMeter().getBounds();

        slot.setEffect (description, true);
        // The load button's toggle state shows that the row has noticed the effect. The assertion
        // stops the test here, as the layout checks would mean nothing on an empty row.
        ASSERT_TRUE (settle (slot, [&] { return row.getLoadButton().getToggleState(); }));

        int shown = 0;
        for (auto* s : row.getParamSliders())
            shown += s->isVisible() ? 1 : 0;
        EXPECT_EQ (shown, c.shownSliders);
        EXPECT_FALSE (row.getAutomationButton().isVisible());

        if (c.params == 0)
        {
            // Nothing of the layout runs: the buttons and the meter stay where they were.
            EXPECT_EQ (row.getLoadButton().getBounds(), emptyLoadBounds);
            EXPECT_EQ (row.getMeter().getBounds(), emptyMeterBounds);
            continue;
        }

        // With an effect loaded, the button shrinks from 30 to 15 pixels and moves to the top
        // right, with the view button directly to its left: x = 283 and 268 in a row 300 wide.
        EXPECT_EQ (row.getLoadButton().getBounds(), juce::Rectangle<int> (c.w - 17, 2, 15, 15));
        EXPECT_EQ (currentIconPath (row.getLoadButton()), style->getIconPath (21).toString());
        EXPECT_EQ (row.getViewButton().getBounds(), juce::Rectangle<int> (c.w - 32, 2, 15, 15));
        // The mix slider follows the row's height and ends 8 pixels above the bottom: in a row 200
        // high it runs from 22 to 192.
        EXPECT_EQ (row.getMixSlider().getBounds(), juce::Rectangle<int> (2, 22, 16, c.h - 30));

        if (c.shownSliders > 0)
        {
            const auto& sliders = row.getParamSliders();
            EXPECT_EQ (sliders[0]->getBounds(), juce::Rectangle<int> (25, 35, c.lastSlider.getWidth(), c.lastSlider.getHeight()));
            EXPECT_EQ (sliders[c.shownSliders - 1]->getBounds(), c.lastSlider);
            EXPECT_EQ (sliders[0]->getName(), "Gain");
            EXPECT_EQ (sliders[2]->getName(), "Plain 3");
            // The slider is bound to the node's own parameter object at the same index, not merely
            // to one with an equal name. Names count from one, so index 2 is "Plain 3".
            EXPECT_EQ (sliders[2]->getMidiParam(), slot.getNode()->getParam (2));
        }
    }
}

TEST_F (ChainViewTest, BuiltInEffectRowEmbedsItsEditorAndTheAutomationViewWidensIt)
{
    EffectsHost host;
    auto& slot = *host.getSlot (0);
    auto& node = *slot.getNode();
    EffectRowUI row (&slot);
    row.setSize (100, 150);

    slot.setEffect (describeEffect (ProbeEffect::sizedId), true);
    ASSERT_TRUE (settle (slot, [&] { return row.getEditor() != nullptr; }));
    auto* effect = node.getNativeEffect();

    // The row takes its size from the editor: 300 x 200 plus 20 each way gives 320 x 220. The
    // viewport then gets the row's width less 40 and its height less 30, so it is smaller than the
    // editor it shows.
    EXPECT_EQ (row.getBounds().getWidth(), 320);
    EXPECT_EQ (row.getHeight(), 220);
    auto& limits = row.getConstrainer();
    EXPECT_EQ (limits.getMinimumWidth(), 210);
    EXPECT_EQ (limits.getMaximumWidth(), 600);
    EXPECT_EQ (limits.getMinimumHeight(), 140);
    EXPECT_EQ (limits.getMaximumHeight(), 600);
    // the editor's room; the editor, larger than it, keeps its own size and scrolls there
    EXPECT_EQ (row.getEditorView().getBounds(), juce::Rectangle<int> (20, 22, 280, 190));
    EXPECT_EQ (row.getEditorView().getViewedComponent(), row.getEditor());
    EXPECT_EQ (row.getEditor()->getBounds().withZeroOrigin(), juce::Rectangle<int> (300, 200));
    EXPECT_EQ (row.getAutomationButton().getBounds(), juce::Rectangle<int> (273, 2, 15, 15));
    EXPECT_TRUE (row.getAutomationButton().isVisible());
    EXPECT_EQ (row.getMixSlider().getBounds(), juce::Rectangle<int> (2, 22, 16, 190));
    EXPECT_EQ (row.getMixSlider().getMidiParam(), &node.mix);
    EXPECT_EQ (row.getName(), "Sized");
    EXPECT_TRUE (EffectRowRegistry::contains (&row));
    EXPECT_EQ (row.getAutomation().getProcessor(), effect);

    // The state is set silently and the handler is then called by hand, so it runs exactly once,
    // at once, and finds the new state.
    auto toggleAutomation = [&] (bool on) {
        row.getAutomationButton().setToggleState (on, juce::dontSendNotification);
        row.buttonClicked (&row.getAutomationButton());
    };

    toggleAutomation (true);
    // Opening the automation view adds its 250 pixels to the row: 320 + 250 = 570. The next check
    // overwrites the height with 190, so it covers position and width only.
    EXPECT_EQ (row.getWidth(), 570);
    // (the automation editor keeps itself at most two thirds as high as wide)
    EXPECT_EQ (row.getAutomation().getBounds().withHeight (190), juce::Rectangle<int> (303, 20, 250, 190));
    EXPECT_TRUE (row.getAutomation().isVisible());
    // The added width goes to the automation view alone; the viewport and the editor inside it
    // keep their sizes.
    EXPECT_EQ (row.getEditorView().getWidth(), 280);
    EXPECT_EQ (row.getEditor()->getWidth(), 300);
    toggleAutomation (false);
    EXPECT_EQ (row.getWidth(), 320);

    // A second built-in effect in the same slot: the automation editor follows it.
    slot.setEffect (describeEffect (ProbeEffect::otherId), true);
    ASSERT_TRUE (settle (slot, [&] { return row.getName() == "Other" && row.getEditor() != nullptr; }));
    // The node is asked again because the pointer fetched earlier belongs to the effect that has
    // just been replaced.
    EXPECT_EQ (row.getAutomation().getProcessor(), node.getNativeEffect());
    // A JUCE editor must be gone before its processor is deleted. Zero means that no editor was
    // alive when its effect was deleted.
    EXPECT_EQ (ProbeEffect::editorsAliveAtDeletion(), 0);
}

TEST_F (ChainViewTest, LoadButtonAndDeleteKeysEmptyALoadedSlotAndKeepTheRow)
{
    EffectsHost host;
    auto& slot = *host.getSlot (0);
    juce::Component parent;
    auto* row = new FocusedRow (&slot);
    parent.addAndMakeVisible (row);
    row->setSize (300, 200);

    // Waits twice, for the host to hold the effect and then for the row to show it, since a click
    // or key handled in between would meet a row that still looks empty.
    auto load = [&] {
        ASSERT_TRUE (putEffect (host, 0, ChainTestEffect::addId));
        ASSERT_TRUE (pumpUntil ([&] { return row->getLoadButton().getToggleState(); }));
    };
    // Clearing is deferred, so the slot has to be polled and cannot be read right after the click
    // or key.
    auto emptied = [&] { return pumpUntil ([&] { return host.getPluginInSlot (0) == nullptr; }); };

    load();
    row->buttonClicked (&row->getLoadButton());
    EXPECT_TRUE (emptied());
    EXPECT_FALSE (row->getLoadButton().getToggleState());

    const struct
    {
        juce::KeyPress key;
        bool empties;
    } keys[] = { { juce::KeyPress (juce::KeyPress::deleteKey), true },
                 { juce::KeyPress (juce::KeyPress::backspaceKey), true },
                 { juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::ctrlModifier, 0), false },
                 { juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::shiftModifier, 0), false } };

    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.key.getTextDescription());
        load();
        // A key that empties the slot is reported as taken; one with a modifier is passed on.
        EXPECT_EQ (row->keyPressed (k.key, row), k.empties);

        // For a refused key it is enough that no clear is pending. Checking that the effect is
        // still there would prove little, as a clear takes effect only later.
        if (k.empties)
            EXPECT_TRUE (emptied());
        else
            EXPECT_FALSE (slot.isClearPending());

        // Unlike a name-only panel, the row stays in its parent: the key removes the effect and
        // not the view.
        EXPECT_EQ (parent.getNumChildComponents(), 1);
    }

    // A key from one of its children is not the row's.
    EXPECT_FALSE (row->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey), &row->getMixSlider()));
    parent.removeChildComponent (row);
    delete row;
}

TEST_F (ChainViewTest, EffectMenuListsTheTypesCommandsAndSortMethods)
{
    EffectsHost host;
    auto& slot = *host.getSlot (0);
    const auto types = app->getEffectPluginTypes();

    std::map<int, std::pair<juce::String, bool>> items;
    juce::StringArray subMenus;
    collectItems (createEffectMenu(), items, subMenus);

    // Effect items have consecutive ids from menuIdBase, one for each type, so the commands and
    // sort items fall outside the counted range.
    int typeItems = 0;
    for (const auto& [id, item] : items)
        typeItems += (id >= PluginReferencer::menuIdBase && id < PluginReferencer::menuIdBase + types.size()) ? 1 : 0;
    EXPECT_EQ (typeItems, types.size());
    EXPECT_TRUE (subMenus.contains ("Sort By"));

    const std::map<int, std::pair<juce::String, bool>> sorts { { 1001, { "ABC", false } },
                                                               { 1002, { "Category", false } },
                                                               { 1003, { "Manufacturer", true } },
                                                               { 1005, { "Folder", false } } };
    // A missing id does no harm here: the map adds an empty entry for it, which then fails the
    // comparison.
    for (const auto& [id, item] : sorts)
        EXPECT_EQ (items[id], item) << id;
    EXPECT_EQ (items[204].first, "Manage Plugins");

    // The last item of the top level, after the separator, is the submenu.
    // the iterator reads the menu it is given in place: the menu must outlive it
    const auto menu = createEffectMenu();
    juce::PopupMenu::MenuItemIterator top (menu);
    juce::Array<const juce::PopupMenu::Item*> topItems;
    while (top.next())
        topItems.add (&top.getItem());
    ASSERT_GE (topItems.size(), 3);
    EXPECT_EQ (topItems.getLast()->text, "Sort By");
    EXPECT_EQ (topItems[topItems.size() - 2]->itemID, 204);
    EXPECT_TRUE (topItems[topItems.size() - 3]->isSeparator);

    // JUCE returns 0 when a menu is dismissed without a choice. Neither result may change the sort
    // method or start a load.
    for (const auto ignored : { 0, 204 })
    {
        handleEffectMenuResult (ignored, &slot);
        EXPECT_EQ (PluginReferencer::getSortMethod(), 3);
        EXPECT_FALSE (slot.isRequestPending());
    }

    // Sort ids are 1000 plus the method, so 1005 selects method 5, just as the tick on 1003 went
    // with method 3.
    handleEffectMenuResult (1005, &slot);
    EXPECT_EQ (PluginReferencer::getSortMethod(), 5);
    // The ticks are fixed when a menu is built, so a new menu has to be read to see the change.
    items.clear();
    collectItems (createEffectMenu(), items, subMenus);
    EXPECT_TRUE (items[1005].second);
    EXPECT_FALSE (items[1003].second);

    handleEffectMenuResult (PluginReferencer::menuIdBase + menuIndexOf (ChainTestEffect::doubleId), &slot);
    ASSERT_TRUE (pumpUntil ([&] { return testEffectIn (host, 0) != nullptr; }));
    EXPECT_EQ (testEffectIn (host, 0)->op, ChainTestEffect::timesTwo);
}

TEST_F (ChainViewTest, ReplacingTheEmbeddedEffectKeepsTheNewOneAndDropsTheOldEditorFirst)
{
    const struct
    {
        const char* how;
        bool fromSession;
    } ways[] = { { "chosen from a menu", false }, { "loaded with a session", true } };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.how);
        // The function returns a reference to a count shared by all probe effects, so it is reset
        // for each way of replacing.
        ProbeEffect::editorsAliveAtDeletion() = 0;

        EffectsHost host;
        auto& slot = *host.getSlot (0);
        EffectRowUI row (&slot);
        row.setSize (300, 200);
        ASSERT_TRUE (putEffect (host, 0, ProbeEffect::sizedId));
        ASSERT_TRUE (pumpUntil ([&] { return row.getEditor() != nullptr; }));

        if (way.fromSession)
        {
            // A second host serves only to produce a saved state that holds the other effect. The
            // tree carries that state across, so this host can go at the end of the block.
            EffectsHost other;
            ASSERT_TRUE (putEffect (other, 0, ProbeEffect::otherId));
            juce::ValueTree session ("track");
            other.saveState (session);
            host.loadState (session);
        }
        else
        {
            handleEffectMenuResult (PluginReferencer::menuIdBase + menuIndexOf (ProbeEffect::otherId), &slot);
        }

        // The name alone could match before the row has built the new editor, and an editor alone
        // could still be the old one, so both are awaited together.
        ASSERT_TRUE (settle (slot, [&] {
            auto* now = host.getPluginInSlot (0);
            return now != nullptr && now->getName() == "Other" && row.getEditor() != nullptr;
        }));
        EXPECT_EQ (slot.getNode()->enabled.getValueInUnits(), 1.0f);
        EXPECT_EQ (row.getEditorView().getWidth(), row.getWidth() - 40);
        EXPECT_EQ (row.getEditorView().getViewedComponent(), row.getEditor());
        // Live editors are counted by the address of their effect. Exactly one shows that the new
        // effect has an editor and that no second one was made during the change.
        EXPECT_EQ (ProbeEffect::liveEditors()[static_cast<const void*> (dynamic_cast<ProbeEffect*> (host.getPluginInSlot (0)))], 1);
        EXPECT_TRUE (EffectRowRegistry::contains (&row));
        EXPECT_EQ (ProbeEffect::editorsAliveAtDeletion(), 0);
    }
}

TEST_F (ChainViewTest, AnInstrumentsRowIsPaintedAsAGradientBox)
{
    FakePluginLoader fake;
    const ExternalPluginLoader::ScopedOverride use (fake);
    fake.numParams = 0; // no sliders over the body

    for (const auto instrument : { false, true })
    {
        SCOPED_TRACE (instrument ? "instrument" : "effect");
        const auto description = fakeDescription (instrument ? "Synth" : "Fx", instrument);
        shared->knownPluginList.addType (description);

        EffectsHost host;
        auto& slot = *host.getSlot (0);
        EffectRowUI row (&slot);
        row.setSize (300, 200);
        slot.setEffect (description, true);
        ASSERT_TRUE (settle (slot, [&] { return row.getLoadButton().getToggleState(); }));

        const auto shown = render (row);
        // The reference image holds only the gradient box, painted with the same row and size, so
        // equal pixels mean that the row painted that box.
        const auto box = renderWith (300, 200, [&] (juce::Graphics& g) { paintGradientBox (g, row); });
        // The match must hold for the instrument and fail for the effect, so a row that painted
        // the box for both would not pass.
        EXPECT_EQ (coloursMatch (shown.getPixelAt (60, 150), box.getPixelAt (60, 150)), instrument);
    }
}
