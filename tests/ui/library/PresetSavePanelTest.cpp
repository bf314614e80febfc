// The save panel: it names, files and shares one preset of a processor, then closes.
#include "ui/library/PresetSavePanel.h"

#include "framework/DataFolders.h"
#include "framework/PresetFiles.h"
#include "online/ServiceSettings.h"
#include "ui/account/UserInfoBox.h"
#include "ui/library/LibraryWindows.h"
#include "ui/toolkit/SettingsWindow.h"

#include "../account/AccountScreenFixture.h"
#include "support/ProcessorTestSupport.h"
#include "support/ScreenTestSupport.h"

#include <thread>

using namespace rivetta::test;

namespace
{
// A processor whose packs and background loading the test sets.
class GainLike : public TestProcessor
{
public:
    GainLike() : TestProcessor (2, "Gain") {}

    // The flag adds to the base class's loading state instead of replacing it, so a processor that
    // is truly loading still says so.
    bool isLoading() override { return loading || TestProcessor::isLoading(); }

    bool loading = false;
};
} // namespace

class PresetSavePanelTest : public AccountScreenTest
{
protected:
    void SetUp() override
    {
        AccountScreenTest::SetUp();
        // the panel asks for the current preset's record unless the meta tree already has an account
        meta().setProperty ("userId", 12, nullptr);
    }

    void TearDown() override
    {
        // Open windows hold panels that work on the processor, so they go before the fixture and
        // its processor are destroyed.
        deleteOpenScreens();
        // The list is static and would carry over into later tests.
        ServiceSettings::setPrivilegedAccounts ({});
        AccountScreenTest::TearDown();
    }

    // The tree comes back by value, but value trees share their data, so setting a property on the
    // result changes the processor's own tree.
    juce::ValueTree meta() { return processor.getMetaTree(); }
    juce::File presets() const { return userPresetsFolder().getChildFile ("Gain"); }

    void becomePrivileged() { ServiceSettings::setPrivilegedAccounts ({ "u@x.y" }); }

    // Gives each item as text and id, such as A=1, so one comparison covers names, ids and order.
    static juce::StringArray itemsOf (juce::ComboBox& box)
    {
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));
        return items;
    }

    // The packs the processor knows: one folder each under its presets folder.
    void makePacks (const juce::StringArray& names)
    {
        for (const auto& name : names)
            presets().getChildFile (name).createDirectory();
    }

    std::unique_ptr<PresetSavePanel> makePanel()
    {
        auto panel = std::make_unique<PresetSavePanel> (&processor);
        return panel;
    }

    // Saves from a panel shown in its window, as the openers show it; answers whether the window went.
    bool saveInWindow (const juce::String& name)
    {
        auto& window = SettingsWindow::open ("Save Preset", std::make_unique<PresetSavePanel> (processor), &processor);
        auto* panel = dynamic_cast<PresetSavePanel*> (window.getContent());
        if (panel == nullptr)
            return false;
        panel->getNameEditor().setText (name);
        panel->getSaveButton().triggerClick();
        return pumpUntil ([] { return findSettingsWindow ("Save Preset") == nullptr; });
    }

    juce::StringArray savedFiles() const
    {
        juce::StringArray names;
        for (const auto& f : presets().findChildFiles (juce::File::findFiles, true, "*.fx"))
            names.add (f.getRelativePathFrom (presets()).replaceCharacter ('\\', '/'));
        names.sort (false);
        return names;
    }

    GainLike processor;
};

TEST_F (PresetSavePanelTest, LaysOutItsFieldsAndCaptions)
{
    signInAs (12, "u@x.y");
    auto panel = makePanel();
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 300, 420));
    // Each field starts 25 pixels below the end of the one before, which leaves room for a
    // caption: 30 + 20 + 25 = 75, then 120 and 165. The button follows the comments after 4
    // pixels, at 165 + 60 + 4 = 229. The author box sits at the bottom: 420 - 4 - 100 = 316.
    EXPECT_EQ (panel->getNameEditor().getBounds(), juce::Rectangle<int> (0, 30, 300, 20));
    EXPECT_EQ (panel->getPackChooser().getBounds(), juce::Rectangle<int> (0, 75, 300, 20));
    EXPECT_EQ (panel->getTagsEditor().getBounds(), juce::Rectangle<int> (0, 120, 300, 20));
    EXPECT_EQ (panel->getCommentsEditor().getBounds(), juce::Rectangle<int> (0, 165, 300, 60));
    EXPECT_EQ (panel->getSaveButton().getBounds(), juce::Rectangle<int> (0, 229, 300, 30));
    EXPECT_EQ (panel->getAuthorBox().getBounds(), juce::Rectangle<int> (4, 316, 292, 100));
    EXPECT_TRUE (panel->getCommentsEditor().isMultiLine());
    EXPECT_EQ (panel->getSaveButton().getButtonText(), "save");
    EXPECT_TRUE (panel->getSaveButton().isEnabled());

    const auto image = render (*panel);
    EXPECT_TRUE (colourAt (image, 150, 315, panel->findColour (10020)));
    EXPECT_TRUE (hasInk (image, { 0, 13, 300, 15 }));

    // signed out nobody can save
    shared->clearUserData();
    auto signedOut = makePanel();
    EXPECT_FALSE (signedOut->getSaveButton().isEnabled());
}

TEST_F (PresetSavePanelTest, TheNameAndPromptsComeFromThePreset)
{
    signInAs (12, "u@x.y");
    struct Case
    {
        const char *name, *presetName, *shown;
    };
    // An empty preset name counts as none, so the second case falls back to the plain name. A null
    // leaves the property out altogether, and with both missing the prompt appears.
    const Case cases[] = { { "Old", "Shown", "Shown" }, { "Old", "", "Old" }, { nullptr, nullptr, "name" } };
    for (const auto& c : cases)
    {
        // The meta tree outlives each round, so values from the case before have to go first.
        for (const auto* key : { "name", "preset_name", "tags", "comments" })
            meta().removeProperty (key, nullptr);
        if (c.name != nullptr)
            meta().setProperty ("name", c.name, nullptr);
        if (c.presetName != nullptr)
            meta().setProperty ("preset_name", c.presetName, nullptr);

        auto panel = makePanel();
        EXPECT_EQ (panel->getNameEditor().getText(), c.shown);
        // The prompts are real text in the editors, which is why saving has to tell them from
        // typed input.
        EXPECT_EQ (panel->getTagsEditor().getText(), "tags");
        EXPECT_EQ (panel->getCommentsEditor().getText(), "comments");
    }
}

TEST_F (PresetSavePanelTest, WithoutAnAccountOnThePresetItAsksForItsRecordBeforeShowing)
{
    signInAs (12, "u@x.y");
    meta().setProperty ("name", "Warm", nullptr);
    auto asked = [&] { return service.getRequestsTo ("presets/get_preset/").size(); };

    auto known = makePanel(); // the meta tree has a "userId"
    EXPECT_EQ (asked(), 0);

    // Takes away the account that SetUp put there, so this panel has to ask.
    meta().removeProperty ("userId", nullptr);
    auto unknown = makePanel();
    // the request has been answered by the time the panel exists
    ASSERT_EQ (asked(), 1);
    EXPECT_EQ (service.getRequestsTo ("presets/get_preset/")[0].field ("preset_name"), "Warm");
}

TEST_F (PresetSavePanelTest, PackItemsKeepTheirPlacesAndOnlyCuratorsChoose)
{
    signInAs (12, "u@x.y");
    makePacks ({ "A", "B", "C" });
    auto plain = makePanel();
    EXPECT_EQ (itemsOf (plain->getPackChooser()), juce::StringArray ({ "A=1", "B=2", "C=3", "User=4" }));
    EXPECT_FALSE (plain->getPackChooser().isEnabled());
    EXPECT_FALSE (plain->getPackChooser().isTextEditable());
    EXPECT_EQ (plain->getPackChooser().getText(), "User");

    becomePrivileged();
    meta().setProperty ("pack", "B", nullptr);
    auto curator = makePanel();
    EXPECT_TRUE (curator->getPackChooser().isEnabled());
    EXPECT_TRUE (curator->getPackChooser().isTextEditable());
    EXPECT_EQ (curator->getPackChooser().getText(), "B");

    // The pack is not in the list and has no folder yet; saving creates the folder and writes the
    // name back to the meta tree.
    curator->getPackChooser().setText ("New Pack", juce::dontSendNotification);
    curator->getNameEditor().setText ("Lead");
    ASSERT_TRUE (curator->save());
    EXPECT_EQ (meta().getProperty ("pack").toString(), "New Pack");
    EXPECT_TRUE (presets().getChildFile ("New Pack").getChildFile ("Lead.fx").existsAsFile());
}

TEST (PresetSavePanelPacks, AnEmptyPackNameTakesNoIdAndUserComesAfterTheHighest)
{
    // An id is the pack's place in the list, counted from 1. An empty name is left out but keeps
    // its place, so C stays 3 in the second case. User takes the highest id used plus one: with
    // the empty name last that is 2 + 1 = 3, and with no packs 0 + 1 = 1.
    const std::pair<juce::StringArray, juce::StringArray> cases[] = {
        { { "A", "B", "C" }, { "A=1", "B=2", "C=3", "User=4" } },
        { { "A", "", "C" }, { "A=1", "C=3", "User=4" } },
        { { "A", "C", "" }, { "A=1", "C=2", "User=3" } },
        { {}, { "User=1" } },
    };
    for (const auto& [packs, items] : cases)
    {
        juce::ComboBox box;
        PresetSavePanel::addPackItems (box, packs);
        juce::StringArray shown;
        for (int i = 0; i < box.getNumItems(); ++i)
            shown.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));
        EXPECT_EQ (shown, items) << packs.joinIntoString (",");
    }
}

TEST_F (PresetSavePanelTest, SavingWritesSharesAndIndexesExactlyTheFileWritten)
{
    signInAs (12, "u@x.y");
    // A preset of the same name in another pack, so that the checks can tell the file just written
    // from one that merely shares its name.
    const auto older = presets().getChildFile ("Core").getChildFile ("Warm Pad.fx");
    older.getParentDirectory().createDirectory();
    older.replaceWithText ("<Preset name=\"Warm Pad\"/>");

    service.setFault ("presets/upload_preset/", StandInService::Fault::stall);
    auto& window = SettingsWindow::open ("Save Preset", std::make_unique<PresetSavePanel> (processor), &processor);
    // The window owns the panel; a safe pointer turns null when the panel is deleted, which the
    // last check relies on.
    juce::Component::SafePointer<PresetSavePanel> panel (dynamic_cast<PresetSavePanel*> (window.getContent()));
    ASSERT_NE (panel.getComponent(), nullptr);
    panel->getNameEditor().setText ("Warm Pad");

    // the click returns while the service still holds the upload
    panel->buttonClicked (&panel->getSaveButton());
    const auto written = presets().getChildFile ("User").getChildFile ("Warm Pad.fx");
    ASSERT_TRUE (written.existsAsFile());
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));

    const auto saved = PresetFiles::readPresetFileTree (written);
    // Untouched prompts are saved as empty text, not as the words shown in the tags and comments
    // editors.
    const std::pair<const char*, const char*> expected[] = { { "name", "Warm Pad" }, { "preset_name", "Warm Pad" }, { "tags", "" }, { "comments", "" }, { "group", "" }, { "pack", "User" }, { "product_name", "Gain" }, { "product_version", "8.28" } };
    for (const auto& [key, value] : expected)
    {
        // A missing property also reads as empty text, so its presence has to be checked apart
        // from its value.
        EXPECT_TRUE (saved.hasProperty (key)) << key;
        EXPECT_EQ (saved.getProperty (key).toString(), value) << key;
    }

    // Read while the upload is still held, then compared byte for byte with what was sent.
    juce::MemoryBlock bytes;
    written.loadFileAsData (bytes);
    service.release();
    const auto uploads = service.getRequestsTo ("presets/upload_preset/");
    ASSERT_EQ (uploads.size(), 1);
    bool sentTheFile = false, sentTheAccount = false;
    for (const auto& part : uploads[0].parts)
    {
        if (part.name == "preset_file")
            sentTheFile = part.data == bytes && part.fileName == "Warm Pad.fx";
        if (part.name == "user_email")
            sentTheAccount = part.value == "u@x.y";
    }
    EXPECT_TRUE (sentTheFile);
    // The account may come as a part of the multipart body or as a form field; either counts.
    EXPECT_TRUE (sentTheAccount || uploads[0].field ("user_email") == "u@x.y");

    bool indexed = false;
    for (const auto& entry : processor.presetsTree)
        indexed = indexed || juce::File (entry.getProperty ("path").toString()) == written;
    EXPECT_TRUE (indexed);

    ASSERT_TRUE (pumpUntil ([&] { return findSettingsWindow ("Save Preset") == nullptr; }));
    EXPECT_EQ (panel.getComponent(), nullptr);
}

TEST_F (PresetSavePanelTest, RefusalsWriteNothingAndKeepThePanel)
{
    signInAs (12, "u@x.y");
    meta().removeProperty ("name", nullptr);
    meta().removeProperty ("preset_name", nullptr);
    auto panel = makePanel();

    // The first name is the prompt itself: left as it is, it counts as no name.
    for (const auto* name : { "name", "", "   " })
    {
        // Clears the notice of the round before, which would otherwise satisfy this one.
        notices.clear();
        panel->getNameEditor().setText (name);
        EXPECT_FALSE (panel->save()) << name;
        EXPECT_TRUE (noticeArrives ("You must name the preset")) << name;
    }

    processor.loading = true;
    panel->getNameEditor().setText ("Busy");
    EXPECT_FALSE (panel->save());
    // Has to be reset, or the next refusal would come from loading and not from the lock.
    processor.loading = false;

    // another thread holds the processor's load-save lock: the save fails, nothing is shared or indexed
    {
        std::atomic<bool> held { false }, done { false };
        // The lock is re-entrant, so holding it on this thread would not stop the save. A second
        // thread takes it, and the save must give up instead of waiting: done is set after the
        // save returns, so a waiting save would hang the test.
        std::thread holder ([&] {
            const juce::ScopedLock sl (processor.loadSaveLock);
            held = true;
            while (! done)
                std::this_thread::yield();
        });
        // Without this wait the save could run before the lock is taken and succeed.
        while (! held)
            std::this_thread::yield();
        panel->getNameEditor().setText ("Locked");
        EXPECT_FALSE (panel->save());
        done = true;
        holder.join();
    }
    EXPECT_TRUE (panel->isVisible());
    EXPECT_TRUE (savedFiles().isEmpty());
    pumpMessages (50);
    EXPECT_EQ (service.getRequestsTo ("presets/upload_preset/").size(), 0);
    for (const auto& entry : processor.presetsTree)
        EXPECT_NE (entry.getProperty ("name").toString(), "Locked");

    // a name that climbs out is made one legal name inside the processor's folder
    panel->getNameEditor().setText ("../../x");
    EXPECT_TRUE (panel->save());
    const auto files = presets().findChildFiles (juce::File::findFiles, true, "*.fx");
    // The saves before this one were refused, so the one file found is this one.
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (files[0].isAChildOf (presets()));
}
