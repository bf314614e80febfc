// The editor's main menu: its rows per wrapper type and account, and what each item opens or does; the
// audio settings panel it opens.
#include "ui/editor/EditorMainMenu.h"

#include "framework/StoreLink.h"
#include "ui/account/AccountUI.h"
#include "online/Preset_Scanner.h"
#include "ui/account/AutoUpdaterUI.h"
#include "ui/editor/AP_Editor.h"
#include "ui/editor/AudioSettingsLayout.h"
#include "ui/editor/ColorShifter.h"
#include "ui/toolkit/AutomationControl.h"
#include "ui/toolkit/CustomMenuItem.h"
#include "ui/toolkit/StyleSheet.h"

#include "support/FakeAudioDeviceType.h"
#include "support/MouseTestSupport.h"
#include "support/PresetTestSupport.h"
#include "support/ScreenTestSupport.h"

using namespace rivetta::test;

namespace
{
using Box = juce::Rectangle<int>;
using Wrapper = juce::AudioProcessor::WrapperType;

const juce::String curator { "curator@example.org" };

// One menu entry as the tests compare it: text is what the row shows, title is the item's own
// text, which a custom row does not have to repeat.
struct Row
{
    int id;
    juce::String text, title;
    int icon;
};

// The rows of a menu with their custom row's text and icon (icon -1 when it has none).
std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    // The iterator stays on the top level unless told to recurse, so a submenu counts as one row
    // and its items are left out.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The cast gives null for an item without a custom row. Such an item falls back on its own
        // text and keeps icon -1.
        auto* custom = dynamic_cast<CustomMenuItem*> (item.customComponent.get());
        int icon = -1;
        // A row holds a path, not an icon number, so the number is found by comparing the path
        // with each icon of the style sheet; the first match wins. The check for an empty path
        // keeps a row without an icon from matching an icon slot that has no path either.
        if (custom != nullptr)
            for (int i = 0; i < StyleSheet::numIcons; ++i)
                if (StyleSheet::getCurrent()->getIconPath (i) == custom->getIcon().getPath() && ! custom->getIcon().getPath().isEmpty())
                {
                    icon = i;
                    break;
                }
        rows.push_back ({ item.itemID, custom != nullptr ? custom->getText() : item.text, item.text, icon });
    }
    return rows;
}

// Makes the plain component an editor is built around. Its size is set first because ownership
// then moves into the editor.
std::unique_ptr<juce::Component> sizedContent (int w, int h)
{
    auto c = std::make_unique<juce::Component>();
    c->setSize (w, h);
    return c;
}

// Finds the window anew on each call and returns null both when no window has that title and when
// its content is of another type, so one null check covers both. The pointer is good only until
// the screens are deleted.
template <typename Content>
Content* contentOf (const juce::String& title)
{
    auto* window = findSettingsWindow (title);
    return window != nullptr ? dynamic_cast<Content*> (window->getContent()) : nullptr;
}
} // namespace

class EditorMainMenuTest : public PresetTest
{
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        // GoogleTest constructs the fixture's members before SetUp, so the editor already exists
        // here. The tests read icon paths through getCurrent, which needs a style sheet to be
        // there.
        StyleSheet::getOrCreate();
    }

    // Undoes what outlives a single test: open windows, the debug flag, the signed-in account and
    // the privileged list. The screens go first, since their contents point at the processor,
    // which is destroyed with the fixture after this method.
    void TearDown() override
    {
        deleteOpenScreens();
        EngineContext::getShared()->sharedFlag = 0;
        shared->userData.removeProperty ("email", nullptr);
        shared->userData.removeProperty ("id", nullptr);
        ServiceSettings::setPrivilegedAccounts ({});
        PresetTest::TearDown();
    }

    // JUCE reads the wrapper type in the AudioProcessor constructor and keeps it for the object's
    // life, so the type has to be announced before the processor is made.
    static std::unique_ptr<TestProcessor> processorOf (Wrapper wrapper)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        auto p = std::make_unique<TestProcessor> (3, "Reverb");
        // Without this reset, the next processor made on this thread would take on the same
        // wrapper type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    // The order of these three members matters: the editor refers to the processor and frame
    // refers into the editor. They are built in this order and destroyed in reverse.
    TestProcessor effect { 3, "Reverb" };
    AP_Editor editor { sizedContent (600, 300), effect };
    AP_Layout& frame = editor.getLayout();
};

TEST_F (EditorMainMenuTest, TheRowsFollowTheWrapperType)
{
    // The full menu in display order. The ids double as the results that handleResult takes, so
    // they must stay with their items even when a row is missing.
    const std::vector<Row> all = {
        { 1, "My Account", "Account", 48 },
        { 2, "Audio & Midi", "Audio & Midi", 72 },
        { 3, "Change Colors", "Change Colors", 71 },
        { 4, "Automation", "Automation", 70 },
        { 5, "Get Updates", "Get Updates", 18 },
    };

    // An undefined wrapper counts as a program that owns its audio device, so it gets the same
    // five rows as the standalone one.
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3 })
    {
        const auto p = processorOf (wrapper);
        const auto rows = rowsOf (EditorMainMenu::createMenu (*p, false, juce::Colours::red));
        auto expected = all;
        // Drops "Audio & Midi" without renumbering the rest: the VST3 menu has ids 1, 3, 4 and 5.
        if (wrapper == juce::AudioProcessor::wrapperType_VST3)
            expected.erase (expected.begin() + 1);

        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // same count.
        ASSERT_EQ (rows.size(), expected.size()) << wrapper;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            EXPECT_EQ (rows[i].id, expected[i].id) << wrapper;
            EXPECT_EQ (rows[i].text, expected[i].text);
            EXPECT_EQ (rows[i].title, expected[i].title);
            EXPECT_EQ (rows[i].icon, expected[i].icon) << expected[i].text;
        }
    }
}

TEST_F (EditorMainMenuTest, APrivilegedAccountGetsTheAdminSubmenuLast)
{
    const auto first = juce::Colour (0xff3366cc);
    const auto menu = EditorMainMenu::createMenu (effect, true, first);

    // Overwritten on each turn of the loop, so it ends on the last item, which is where the admin
    // entry must be. It points into the menu, which therefore has to stay alive as a local.
    const juce::PopupMenu::Item* admin = nullptr;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        admin = &it.getItem();
    ASSERT_NE (admin, nullptr);
    ASSERT_NE (admin->subMenu, nullptr);
    EXPECT_EQ (admin->text, "Admin");
    EXPECT_TRUE (admin->isEnabled);
    auto* icon = dynamic_cast<juce::DrawablePath*> (admin->image.get());
    ASSERT_NE (icon, nullptr);
    EXPECT_EQ (icon->getPath(), StyleSheet::getCurrent()->getIconPath (68));

    const juce::StringArray texts { "Show Debug", "Refresh Current Preset", "Refresh All Presets", "Download All Pack Presets", "Export Current", "Export All Packs" };
    int i = 0;
    // Ids follow the position: 6 for "Show Debug" at i = 0, up to 11 for "Export All Packs" at i =
    // 5.
    for (juce::PopupMenu::MenuItemIterator it (*admin->subMenu); it.next(); ++i)
    {
        const auto& item = it.getItem();
        EXPECT_EQ (item.itemID, 6 + i);
        EXPECT_EQ (item.text, texts[i]);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
        EXPECT_EQ (item.image, nullptr);
        auto expected = first;
        // Item i has the first colour turned i times by 0.02, so "Refresh All Presets" (i = 2) is
        // 0.04 further round the hue circle. The turns are repeated one by one because a colour is
        // rounded to 8 bits per channel after each, and a single turn by the sum could come out
        // slightly different.
        for (int step = 0; step < i; ++step)
            expected = expected.withRotatedHue (0.02f);
        EXPECT_EQ (item.colour, expected) << item.text;
    }
    // Catches a submenu that is too short, which the loop alone would accept without a word.
    EXPECT_EQ (i, 6);

    // the frame's menu: privileged only by an exact (case-insensitive) match of the signed-in e-mail
    const auto hasAdmin = [this] {
        // The menu is built anew on each call, so it reflects the account and the privileged list
        // as they are at that moment.
        const auto menuNow = EditorMainMenu::createMenuFor (frame);
        for (juce::PopupMenu::MenuItemIterator it (menuNow); it.next();)
            if (it.getItem().subMenu != nullptr)
                return true;
        return false;
    };
    ServiceSettings::setPrivilegedAccounts ({ curator });
    EXPECT_FALSE (hasAdmin()) << "signed out";
    // The listed address is the tail of this one, so a search for a substring or an ending would
    // wrongly match.
    signIn ("head." + curator);
    EXPECT_FALSE (hasAdmin()) << "an e-mail that only contains a listed one";
    signIn ("Curator@Example.org");
    EXPECT_TRUE (hasAdmin());

    const auto framesMenu = EditorMainMenu::createMenuFor (frame);
    const juce::PopupMenu::Item* showDebug = nullptr;
    // The second argument makes the iterator enter submenus; without it, id 6 would not be found.
    for (juce::PopupMenu::MenuItemIterator it (framesMenu, true); it.next();)
        if (it.getItem().itemID == 6)
            showDebug = &it.getItem();
    ASSERT_NE (showDebug, nullptr);
    // The first admin item is turned zero times, so its colour is the one the frame handed in: its
    // own text colour.
    EXPECT_EQ (showDebug->colour, frame.findColour (StyleSheet::textColourId));
}

TEST_F (EditorMainMenuTest, TheMenuButtonOpensTheMenu)
{
    OnDesktop onDesktop (editor);
    // an open menu closes itself at its first timer tick while no window of this process holds the focus
    editor.toFront (true);
    ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }));
    // False means that no menu was open before the click. Only then does the true result further
    // down prove that the button opened one.
    ASSERT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    frame.getMenuButton().triggerClick();
    // the click and the menu's window each take a message turn: wait for the menu, however long a
    // loaded machine takes
    EXPECT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // A dismissed menu reports its result on a later message turn. Without this wait, the check
    // below could pass before that result had been handled.
    pumpMessages (50);
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty()) << "dismissed: nothing opens";
}

TEST_F (EditorMainMenuTest, EachItemOpensItsWindowForTheProcessor)
{
    // 0 is the result JUCE gives for a menu closed without a choice, so it must open nothing.
    EditorMainMenu::handleResult (0, frame);
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty()) << "dismissed";

    EditorMainMenu::handleResult (1, frame);
    auto* account = findSettingsWindow ("My Account");
    ASSERT_NE (account, nullptr);
    EXPECT_EQ (account->getBounds().getWidth(), 660);
    EXPECT_EQ (account->getBounds().getHeight(), 462);
    ASSERT_NE (contentOf<AccountUI> ("My Account"), nullptr);
    EXPECT_EQ (contentOf<AccountUI> ("My Account")->getProcessor(), &effect);
    EXPECT_EQ (account->getOwner(), &effect);

    EditorMainMenu::handleResult (4, frame);
    auto* automation = contentOf<AutomationControl> ("Automation");
    ASSERT_NE (automation, nullptr);
    EXPECT_EQ (automation->getProcessor(), &effect);
    EXPECT_EQ (automation->getList().getProcessor(), &effect);
    EXPECT_FALSE (automation->drawFrame);

    EditorMainMenu::handleResult (5, frame);
    auto* updates = contentOf<AutoUpdaterUI> ("Quillmarsh Software Plugins");
    ASSERT_NE (updates, nullptr);
    ASSERT_NE (updates->getUpdater(), nullptr);
    EXPECT_EQ (updates->getWidth(), 500);
    EXPECT_EQ (updates->getHeight(), 550);
    EXPECT_EQ (updates->getUpdater(), shared->getAutoUpdater());
    // Comparing two ValueTrees asks whether they share the same underlying node, not whether their
    // contents match, so a copy of the user data would fail here.
    EXPECT_EQ (updates->getUserData(), shared->userData);
    // the window and its view go with the screens; the checker stays
    const auto* checker = updates->getUpdater();
    deleteOpenScreens();
    EditorMainMenu::handleResult (5, frame);
    EXPECT_EQ (contentOf<AutoUpdaterUI> ("Quillmarsh Software Plugins")->getUpdater(), checker) << "the same checker";

    // the debug switch shows the frame's "DEBUG" button
    EXPECT_EQ (frame.getDebugButton().getParentComponent(), nullptr);
    EditorMainMenu::handleResult (6, frame);
    // The flag sits in the shared engine context and would carry over into later tests, so
    // TearDown sets it back to 0.
    EXPECT_NE (EngineContext::getShared()->sharedFlag.load(), 0);
    EXPECT_TRUE (frame.getDebugButton().isVisible());
    EXPECT_EQ (frame.getDebugButton().getParentComponent(), &frame);
}

TEST_F (EditorMainMenuTest, AudioSettingsOpenOnlyWhereTheProgramOwnsTheDevice)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3 })
    {
        const auto p = processorOf (wrapper);
        // Declared after the processor, so at the end of each round the editor goes first and
        // never outlives what it refers to.
        AP_Editor e (sizedContent (400, 200), *p);
        EditorMainMenu::handleResult (2, e.getLayout());

        auto* window = findSettingsWindow ("Audio & Midi");
        if (wrapper == juce::AudioProcessor::wrapperType_VST3)
        {
            EXPECT_EQ (window, nullptr);
            // The VST3 menu has no such row, yet the result is still sent and the opener called
            // directly: the refusal must hold there too, not only in the menu.
            EXPECT_FALSE (EditorMainMenu::openAudioSettings (*p));
            continue;
        }

        ASSERT_NE (window, nullptr) << wrapper;
        // The window is 20 px wider and 40 px higher than the 400 x 500 panel it holds.
        EXPECT_EQ (window->getWidth(), 420);
        EXPECT_EQ (window->getHeight(), 540);
        auto* panel = dynamic_cast<AudioSettingsLayout*> (window->getContent());
        ASSERT_NE (panel, nullptr);
        EXPECT_EQ (panel->getLocalBounds(), Box (0, 0, 400, 500));
        // JUCE's selector takes the height its rows need, at most what it is given
        EXPECT_EQ (panel->getSelector().getBounds().withHeight (480), Box (10, 10, 380, 480));
        EXPECT_LE (panel->getSelector().getHeight(), 480);
        EXPECT_EQ (panel->getDeviceManager(), shared->getAudioDeviceManager());
        // Closes the window before the next round looks one up by the same title, and before this
        // round's processor is destroyed.
        deleteOpenScreens();
    }
}

TEST_F (EditorMainMenuTest, TheDeviceSelectorIsRecolouredTwoLevelsDeep)
{
    auto* manager = shared->getAudioDeviceManager();
    // A fake device type lets the manager open a device on a machine without audio hardware.
    manager->addAudioDeviceType (std::make_unique<FakeAudioDeviceType>());
    // initialise returns an error text, so empty means success. The open device matters: JUCE
    // shows the sample rate and buffer size rows only for a current device.
    ASSERT_TRUE (manager->initialise (2, 2, nullptr, true).isEmpty());
    ASSERT_NE (manager->getCurrentAudioDevice(), nullptr);

    AudioSettingsLayout panel;
    panel.resized();
    auto& selector = panel.getSelector();

    // MIDI inputs and output and the advanced options are shown directly
    juce::StringArray labels;
    bool advancedButton = false;
    // A lambda cannot call itself by name, so it is kept in a std::function and captured by
    // reference. It walks the whole tree below the selector, since the labels sit at different
    // depths.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            labels.add (label->getText());
        if (auto* button = dynamic_cast<juce::TextButton*> (&c); button != nullptr && button->getButtonText().startsWith ("Show advanced"))
            advancedButton = true;
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (selector);
    for (const auto* text : { "Active MIDI inputs:", "MIDI Output:", "Sample rate:", "Audio buffer size:", "Active output channels:" })
        EXPECT_TRUE (labels.contains (text)) << text;
    EXPECT_FALSE (advancedButton);

    // Counts the components of the third level. With none there, the checks that they keep their
    // colours would pass without having tested a thing.
    int greatGrandchildren = 0;
    for (auto* child : selector.getChildren())
    {
        for (auto* c : { child })
        {
            // findColour falls back on parents or the look and feel, so it cannot tell who set a
            // colour. isColourSpecified is true only when the colour was set on this very
            // component.
            EXPECT_TRUE (c->isColourSpecified (juce::Slider::thumbColourId));
            EXPECT_EQ (c->findColour (juce::Slider::thumbColourId), juce::Colour (0xff008000));
            EXPECT_TRUE (c->isColourSpecified (juce::Label::backgroundColourId));
            EXPECT_EQ (c->findColour (juce::Label::backgroundColourId), juce::Colour (0x00000000));
        }

        for (auto* grandchild : child->getChildren())
        {
            EXPECT_TRUE (grandchild->isColourSpecified (juce::Slider::thumbColourId));
            EXPECT_EQ (grandchild->findColour (juce::Slider::thumbColourId), juce::Colour (0xff008000));
            EXPECT_TRUE (grandchild->isColourSpecified (juce::Label::backgroundColourId));

            for (auto* below : grandchild->getChildren())
            {
                ++greatGrandchildren;
                // The recolouring must stop at grandchildren; anything deeper keeps what JUCE gave
                // it.
                EXPECT_FALSE (below->isColourSpecified (juce::Slider::thumbColourId));
                // (JUCE's combo boxes give their own labels a transparent background)
                if (dynamic_cast<juce::ComboBox*> (grandchild) == nullptr)
                {
                    EXPECT_FALSE (below->isColourSpecified (juce::Label::backgroundColourId));
                }
            }
        }
    }
    EXPECT_GT (greatGrandchildren, 0);
}

TEST_F (EditorMainMenuTest, ChangeColorsPutsTheFocusedPanelAtTheTopCentre)
{
    // Keyboard focus can only go to a component that is showing, so the editor needs a real window
    // for the focus check below.
    OnDesktop onDesktop (editor);
    EditorMainMenu::handleResult (3, frame);

    ColorShifter* shifter = nullptr;
    for (auto* child : frame.getChildren())
        if (auto* c = dynamic_cast<ColorShifter*> (child))
            shifter = c;
    ASSERT_NE (shifter, nullptr);
    // Half of the 150-px width is taken off the middle: in a frame 600 px wide the panel would
    // start at 300 - 75 = 225.
    EXPECT_EQ (shifter->getBounds(), Box (frame.getWidth() / 2 - 75, 0, 150, 150));
    EXPECT_TRUE (shifter->isVisible());
    // With true, focus on a child such as the slider counts as well.
    EXPECT_TRUE (shifter->hasKeyboardFocus (true));
    EXPECT_TRUE (Screen::getOpenScreens().isEmpty()) << "not in a window";
    // Compared exactly: the hue is a float widened to double, so the slider must take it over
    // without rounding it to a step.
    EXPECT_EQ (shifter->getHueSlider().getValue(), (double) frame.getLookAndFeel().findColour (StyleSheet::seedTintColourId).getHue());
}

TEST_F (EditorMainMenuTest, ContentJobsStartThroughTheProcessor)
{
    signIn (curator);
    ServiceSettings::setPrivilegedAccounts ({ curator });

    // a slow job: every look at the processor waits 200 ms
    effect.bindPresetIndex();
    // Gives the job a preset to work on, so that it does not end at once on an empty list.
    juce::ValueTree entry ("Preset");
    entry.setProperty ("name", "Missing", nullptr);
    entry.setProperty ("product_version", "7.0", nullptr);
    effect.presetsTree.appendChild (entry, nullptr);
    effect.adminPollIntervalMs = 200;

    // Result 8 is "Refresh All Presets".
    EditorMainMenu::handleResult (8, frame);
    EXPECT_TRUE (effect.isAdminJobRunning());
    // Only one job runs at a time: a second start is refused with false rather than queued. The
    // long poll interval keeps the first job alive until this line.
    EXPECT_FALSE (effect.startAdminJob (11)) << "the job runs";
}

TEST_F (EditorMainMenuTest, ItemsSevenToElevenAskForJobsZeroToFour)
{
    // a store link that records what it is asked to start
    struct RecordingStore : public StoreLink
    {
        RecordingStore (InternalPlugin& processor, juce::Array<int>& asked) : StoreLink (processor), requests (asked) {}
        bool startAdminJob (int menuId) override
        {
            // Answers true without starting anything, so each request reaches the list and no real
            // job can block the next one.
            requests.add (menuId);
            return true;
        }
        juce::Array<int>& requests;
    };

    // Declared before the processor, because the store link made for it keeps a reference to this
    // array and must not outlive it.
    juce::Array<int> requests;
    const auto programFactory = StoreLink::getFactory();
    // The factory is swapped for just one construction: the processor gets its store link while it
    // is being built, so the original factory can go back right after.
    StoreLink::setFactory ([&requests] (InternalPlugin& processor) { return std::make_unique<RecordingStore> (processor, requests); });
    TestProcessor recorded (2, "Reverb");
    StoreLink::setFactory (programFactory);

    AP_Editor e (sizedContent (400, 200), recorded);
    // 0 and 12 lie just outside the range of jobs and must leave no trace in the list. 6 is left
    // out because it is the debug switch.
    for (const int id : { 0, 7, 8, 9, 10, 11, 12 })
        EditorMainMenu::handleResult (id, e.getLayout());

    EXPECT_EQ (requests, juce::Array<int> ({ 7, 8, 9, 10, 11 }));
    juce::Array<int> jobs;
    for (const auto id : requests)
        jobs.add (Preset_Scanner::jobForMenuId (id));
    EXPECT_EQ (jobs, juce::Array<int> ({ 0, 1, 2, 3, 4 }));
}
