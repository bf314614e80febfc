/*
 * Builds a popup menu from what the processor and account allow and turns the chosen id into an
 * action. show opens the menu asynchronously; the result comes back later through handleResult,
 * which opens a window, adds a panel to the frame or starts a job on the processor. The item ids
 * are the link between the two halves: a row does whatever handleResult does for its id.
 */
#include "ui/editor/EditorMainMenu.h"

#include "framework/InternalPlugin.h"
#include "ui/ScreenContext.h"
#include "ui/account/AccountUI.h"
#include "ui/account/AutoUpdaterUI.h"
#include "ui/editor/AP_Layout.h"
#include "ui/editor/AudioSettingsLayout.h"
#include "ui/editor/ColorShifter.h"
#include "ui/toolkit/AutomationControl.h"
#include "ui/toolkit/CustomMenuItem.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/StyleSheet.h"

namespace EditorMainMenu
{
namespace
{
constexpr int accountIcon = 48, audioIcon = 72, coloursIcon = 71, automationIcon = 70, updatesIcon = 18, adminIcon = 68;

const juce::DrawablePath* styleIcon (int index)
{
    auto* style = StyleSheet::getCurrent();
    return style != nullptr ? style->getIcon (index) : nullptr;
}

void addRow (juce::PopupMenu& menu, int id, const juce::String& text, const juce::String& title, int icon)
{
    // Stands in when the style or its icon is absent, so the row is still added with its text.
    const juce::DrawablePath none;
    const auto* path = styleIcon (icon);
    menu.addCustomItem (id, std::make_unique<CustomMenuItem> (path != nullptr ? *path : none, text, false), nullptr, title);
}
} // namespace

bool ownsAudioDevice (const juce::AudioProcessor& processor)
{
    // An undefined wrapper counts as well: the processor was then created directly by a program,
    // not by a plug-in wrapper.
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone
           || processor.wrapperType == juce::AudioProcessor::wrapperType_Undefined;
}

juce::PopupMenu createMenu (const InternalPlugin& processor, bool privileged, juce::Colour firstAdminColour)
{
    juce::PopupMenu menu;
    addRow (menu, accountId, "My Account", "Account", accountIcon);
    if (ownsAudioDevice (processor))
        addRow (menu, audioSettingsId, "Audio & Midi", "Audio & Midi", audioIcon);
    addRow (menu, coloursId, "Change Colors", "Change Colors", coloursIcon);
    addRow (menu, automationId, "Automation", "Automation", automationIcon);
    addRow (menu, updatesId, "Get Updates", "Get Updates", updatesIcon);

    if (privileged)
    {
        juce::PopupMenu admin;
        auto colour = firstAdminColour;
        // Ids are handed out by position, so the order of the texts has to match ItemIds: "Show
        // Debug" gets 6, "Refresh Current Preset" 7 and "Export All Packs" 11.
        int id = showDebugId;
        for (const auto* text : { "Show Debug", "Refresh Current Preset", "Refresh All Presets", "Download All Pack Presets", "Export Current", "Export All Packs" })
        {
            admin.addColouredItem (id++, text, colour, true, false);
            colour = colour.withRotatedHue (0.02f);
        }

        const auto* icon = styleIcon (adminIcon);
        // The submenu takes ownership of its drawable, so it gets a copy and the style keeps its
        // own icon.
        menu.addSubMenu ("Admin", admin, true, icon != nullptr ? icon->createCopy() : nullptr, false, 0);
    }

    return menu;
}

juce::PopupMenu createMenuFor (AP_Layout& frame)
{
    return createMenu (frame.getProcessor(), frame.getProcessor().getStore().isPrivilegedAccount(), frame.findColour (StyleSheet::textColourId));
}

void show (AP_Layout& frame)
{
    // The frame may be closed while the menu is open; the pointer is then null and the result is
    // dropped.
    juce::Component::SafePointer<AP_Layout> safe (&frame);
    createMenuFor (frame).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&frame.getMenuButton()), [safe] (int result) {
        if (auto* f = safe.getComponent())
            handleResult (result, *f);
    });
}

void openAccountWindow (InternalPlugin& processor)
{
    SettingsWindow::open ("My Account", std::make_unique<AccountUI> (&processor), &processor);
}

bool openAudioSettings (InternalPlugin& processor)
{
    // Checked here too, because this can be called without going through the menu.
    if (! ownsAudioDevice (processor))
        return false;

    SettingsWindow::open ("Audio & Midi", std::make_unique<AudioSettingsLayout>(), &processor);
    return true;
}

ColorShifter& showColourControls (AP_Layout& frame)
{
    // the panel deletes itself once it loses the keyboard focus
    auto* shifter = new ColorShifter (frame.getLookAndFeel().findColour (StyleSheet::seedTintColourId));
    frame.addAndMakeVisible (shifter);
    // Centred at the top: in a frame 800 wide, x is 325.
    shifter->setBounds (frame.getWidth() / 2 - 75, 0, 150, 150);
    // Needs the panel to be in the frame already. Without the focus its timer would delete it at
    // the first tick, and the returned reference lasts no longer than the panel.
    shifter->grabKeyboardFocus();
    return *shifter;
}

void openAutomationEditor (InternalPlugin& processor)
{
    auto editor = std::make_unique<AutomationControl>();
    editor->setProcessor (&processor);
    editor->drawFrame = false;
    SettingsWindow::open ("Automation", std::move (editor), &processor);
}

void openUpdateWindow (InternalPlugin& processor)
{
    auto screen = ScreenContext::get();
    showUpdater (screen->getAutoUpdater(), screen->getUserData(), &processor);
}

void handleResult (int itemId, AP_Layout& frame)
{
    auto& processor = frame.getProcessor();

    switch (itemId)
    {
        case accountId: openAccountWindow (processor); break;
        case audioSettingsId: openAudioSettings (processor); break;
        case coloursId: showColourControls (frame); break;
        case automationId: openAutomationEditor (processor); break;
        case updatesId: openUpdateWindow (processor); break;
        case showDebugId:
            processor.markSharedFlag();
            frame.resized();
            break;
        default:
            // The id goes on unchanged as the job number, 7 to 11.
            if (itemId >= firstContentJobId && itemId <= lastContentJobId)
                processor.startAdminJob (itemId);
            break;
    }
}
} // namespace EditorMainMenu
