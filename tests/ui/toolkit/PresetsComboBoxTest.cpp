/*
 * These tests cover the chooser that shows the current preset or program and offers the others in
 * a menu. It can be built on a processor directly or on an effects slot whose processor comes and
 * goes. Internal plug-ins list preset files grouped by pack, other processors list their programs,
 * and an empty slot disables the chooser. Menu ids are the list index plus one, because a popup
 * menu returns 0 when it is dismissed. The last tests use a replaceable scan function to act in
 * the middle of a rebuild.
 */
#include "ui/toolkit/PresetsComboBox.h"

#include "fxchain/EffectsHost.h"
#include "fxchain/PluginReferencer.h"
#include "support/PresetTestSupport.h"
#include "support/RenderTestSupport.h"
#include "ui/toolkit/PresetMenuItem.h"
#include "ui/toolkit/StyleSheet.h"

#include <atomic>
#include <thread>

using namespace rivetta::test;

namespace
{
// A hosted plug-in as the chooser sees one: programs, no presets.
class ProgramsProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "Programs"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return names.size(); }
    int getCurrentProgram() override { return current; }
    void setCurrentProgram (int index) override { current = index; }
    const juce::String getProgramName (int index) override { return names[index]; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // The empty second name checks the fallback text for a program without a name.
    juce::StringArray names { "a", "", "c" };
    int current = 2;
};

// Says whether at least one pixel in the area is close to the colour. Both sides are made opaque
// first, so only the colour counts and a half-transparent pixel can match. An empty area gives
// false.
bool inkOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coloursMatch (image.getPixelAt (x, y).withAlpha (1.0f), colour.withAlpha (1.0f), tolerance))
                return true;
    return false;
}
} // namespace

class PresetsComboBoxTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        StyleSheet::getOrCreate();
        // The tests set properties on the meta tree, so it has to be created before they run.
        reverb.createMetaAndStateTrees();
    }

    void TearDown() override
    {
        // The context is shared beyond a single test, so the flag is put back to 0 to keep version
        // texts out of the tests that follow.
        EngineContext::getShared()->sharedFlag = 0;
        PresetTest::TearDown();
    }

    TestProcessor reverb { 2, "Reverb" };
};

TEST_F (PresetsComboBoxTest, ShowsTheCurrentPresetMarkedWhileChanged)
{
    reverb.getMetaTree().setProperty ("name", "P", nullptr);
    // A changed preset is marked twice, by asterisks around the name and by text drawn in a
    // rotated hue.
    reverb.setDirty (true);
    PresetsComboBox box (&reverb);
    box.setBounds (0, 0, 120, 24);
    EXPECT_EQ (box.getDisplayText(), "*P*");

    const auto text = box.findColour (StyleSheet::textColourId);
    auto image = render (box);
    EXPECT_TRUE (inkOfColour (image, { 4, 3, 40, 18 }, text.withRotatedHue (0.3f), 40));

    reverb.setDirty (false);
    // Change messages are delivered later from the message loop, hence the wait for the text to
    // lose its asterisks.
    reverb.sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return box.getDisplayText() == "P"; }, 1000));
    image = render (box);
    EXPECT_TRUE (inkOfColour (image, { 4, 3, 40, 18 }, text, 40));

    // With the flag set, the product version is added to the name. The chooser reads it when the
    // menu is rebuilt.
    EngineContext::getShared()->sharedFlag = 1;
    reverb.getMetaTree().setProperty ("product_version", "8.28", nullptr);
    box.rebuildMenu();
    EXPECT_EQ (box.getDisplayText(), "P - 8.28");

    // A requested height of 200 is held down to 150.
    box.setSize (300, 200);
    EXPECT_EQ (box.getHeight(), 150);
}

TEST_F (PresetsComboBoxTest, PresetsByPackLoadTheirListEntry)
{
    // The contents are not valid presets, so the menu must be built from file and folder names
    // alone. The Empty folder must not appear as a pack.
    for (const auto* path : { "A/a1", "A/a2", "A/a3", "A/a4", "B/b1", "B/b2", "B/b3", "loose" })
        writeText (presetsOf().getChildFile (juce::String (path) + ".fx"), "<not a preset/>");
    ASSERT_TRUE (presetsOf().getChildFile ("Empty").createDirectory());

    PresetsComboBox box (&reverb);
    EXPECT_TRUE (reverb.presetListScanned);

    juce::StringArray packs;
    int looseId = 0;
    for (juce::PopupMenu::MenuItemIterator it (box.getMenu()); it.next();)
    {
        const auto& item = it.getItem();
        ASSERT_NE (item.subMenu, nullptr) << item.text;
        EXPECT_NE (item.image, nullptr) << item.text;
        packs.add (item.text);
        // Only one file lies outside a pack, so the last id found in this submenu is the id of
        // "loose".
        if (item.text == "No Pack")
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                looseId = sub.getItem().itemID;
    }
    EXPECT_EQ (packs.joinIntoString ("|"), "A|B|No Pack");

    // "loose" is entry 7 of the sorted list.
    EXPECT_EQ (looseId, 8);
    box.handleMenuResult (looseId);
    EXPECT_EQ (reverb.hookCalls->lastPresetFileRequested, "loose");
    // A dismissed menu requests nothing, so the last file asked for stays the same.
    box.handleMenuResult (0);
    EXPECT_EQ (reverb.hookCalls->lastPresetFileRequested, "loose");
}

TEST_F (PresetsComboBoxTest, AHostedPluginListsItsPrograms)
{
    ProgramsProcessor plugin;
    PresetsComboBox box (&plugin);
    EXPECT_EQ (box.getDisplayText(), "c");

    juce::StringArray texts;
    juce::Array<int> ids;
    juce::Array<juce::Colour> colours;
    int ticked = 0;
    for (juce::PopupMenu::MenuItemIterator it (box.getMenu()); it.next();)
    {
        texts.add (it.getItem().text);
        ids.add (it.getItem().itemID);
        colours.add (it.getItem().colour);
        ticked = it.getItem().isTicked ? it.getItem().itemID : ticked;
    }
    EXPECT_EQ (texts, juce::StringArray ({ "a", "program", "c" }));
    // Program 2 is current, so id 3 carries the tick and also gets a colour of its own. Choosing
    // id 1 below selects program 0.
    EXPECT_EQ (ids, juce::Array<int> ({ 1, 2, 3 }));
    EXPECT_EQ (ticked, 3);
    EXPECT_NE (colours[0], colours[2]);

    box.handleMenuResult (1);
    EXPECT_EQ (plugin.current, 0);
}

TEST_F (PresetsComboBoxTest, AnEmptySlotDisablesTheChooser)
{
    EffectsHost host;
    PresetsComboBox box (host.getSlot (0));
    box.setBounds (0, 0, 120, 24);
    EXPECT_FALSE (box.isEnabled());

    const auto image = render (box);
    // This pixel lies above the area where the text is drawn, so it serves as the plain background
    // to compare with.
    const auto background = image.getPixelAt (60, 1);
    EXPECT_TRUE (hasInk (image, { 4, 3, 80, 18 }, background));
    // Faded: no pixel reaches the plain text colour.
    EXPECT_FALSE (inkOfColour (image, { 4, 3, 80, 18 }, box.findColour (StyleSheet::textColourId), 12));
}

TEST_F (PresetsComboBoxTest, RowsOfUsablePresetsAreTintedGreen)
{
    // Builds a menu row from the given properties and returns its base colour, so that rows differ
    // only in what the test sets.
    auto row = [] (std::initializer_list<std::pair<const char*, juce::var>> properties) {
        juce::ValueTree tree ("Preset");
        tree.setProperty ("name", "Warm", nullptr);
        for (const auto& [key, value] : properties)
            tree.setProperty (key, value, nullptr);
        return PresetMenuItem (tree).getBaseColour();
    };

    const auto local = row ({}), paid = row ({ { "price", 5 } });
    EXPECT_EQ (local, paid);
    // Usable means that the price is 0 or the preset is owned; a row with no price at all is not
    // tinted. The tint moves the base colour a quarter of the way to green.
    for (const auto& usable : { row ({ { "price", 0 } }), row ({ { "price", 5 }, { "owned", true } }) })
    {
        EXPECT_GT ((int) usable.getGreen() - (int) usable.getRed(), (int) local.getGreen() - (int) local.getRed());
        EXPECT_EQ (usable, local.interpolatedWith (juce::Colour (0xff008000), 0.25f));
    }

    int w = 0, h = 0;
    PresetMenuItem (juce::ValueTree ("Preset")).getIdealSize (w, h);
    EXPECT_EQ (juce::Point<int> (w, h), juce::Point<int> (170, 20));

    juce::ValueTree versioned ("Preset");
    versioned.setProperty ("name", "Warm", nullptr);
    versioned.setProperty ("product_version", "8.28", nullptr);
    EngineContext::getShared()->sharedFlag = 1;
    // With the flag set, a row adds the version after a colon, whereas the chooser's own text uses
    // a dash.
    EXPECT_EQ (PresetMenuItem (versioned).getText(), "Warm : 8.28");
}

TEST_F (PresetsComboBoxTest, ASlowFirstScanLeavesTheSlotFree)
{
    for (const auto* path : { "A/a1", "B/b1" })
        writeText (presetsOf().getChildFile (juce::String (path) + ".fx"), "<not a preset/>");

    EffectsHost host;
    auto* slot = host.getSlot (0);
    // The slot is still empty here, so building the chooser scans nothing and the function
    // installed below sees the first scan.
    PresetsComboBox box (slot);

    std::atomic<bool> lockWasFree { false };
    box.scanPresetFiles = [&] (InternalPlugin& p) {
        // A second thread has to try the lock, because a re-entrant lock such as
        // juce::CriticalSection would let in the thread that already holds it. It must succeed
        // while the scan is running, so that a long scan doesn't block other users of the slot.
        // The sleep stands for slow files, and the join ensures that the result is in before the
        // real scan.
        std::thread other ([&] {
            if (slot->getSlotLock().tryEnter())
            {
                lockWasFree = true;
                slot->getSlotLock().exit();
            }
        });
        juce::Thread::sleep (300);
        other.join();
        p.rescanPresetFiles (true);
    };

    slot->setProcessor (std::make_unique<TestProcessor> (2, "Reverb"));
    box.rebuildMenu();
    EXPECT_TRUE (lockWasFree.load());
    EXPECT_TRUE (box.isEnabled());
    EXPECT_EQ (box.getMenu().getNumItems(), 2); // "A" and "B"; no loose presets
}

TEST_F (PresetsComboBoxTest, ASlotEmptiedDuringTheScanLeavesTheChooserDisabled)
{
    EffectsHost host;
    auto* slot = host.getSlot (0);
    PresetsComboBox box (slot);
    // Empties the slot from inside the scan. After this call the slot no longer holds the plug-in
    // that was being scanned, so the rebuild has to look at the slot again before it fills the
    // menu.
    box.scanPresetFiles = [&] (InternalPlugin&) { slot->setProcessor (nullptr); };

    slot->setProcessor (std::make_unique<TestProcessor> (2, "Reverb"));
    box.rebuildMenu();
    EXPECT_FALSE (box.isEnabled());
    // Pumping lets late notifications about the slot arrive, which must not enable the chooser
    // again.
    pumpMessages (50);
    EXPECT_FALSE (box.isEnabled());
}
