/*
 * Shows the presets or programs of one processor, given directly or found through a slot, as a
 * drop-down box. rebuildMenu() takes a snapshot with findShown() and fills the menu and the text
 * from it: a flat list of programs for a hosted processor, submenus by pack for an InternalPlugin.
 * mouseDown() opens the menu as last built, and handleMenuResult() loads the choice. Item ids are
 * an index plus one throughout, since a popup menu returns 0 when it is dismissed.
 */
#include "ui/toolkit/PresetsComboBox.h"

#include "framework/InternalPlugin.h"
#include "fxchain/PluginReferencer.h"
#include "ui/toolkit/PanelPainters.h"
#include "ui/toolkit/PresetMenuItem.h"
#include "ui/toolkit/StyleSheet.h"

// What findShown() learned, kept for use after the slot lock is released. Program names are
// copied, and the plugin is held weakly because it may be deleted before the menu is finished.
struct PresetsComboBox::Shown
{
    juce::WeakReference<InternalPlugin> plugin;
    bool hosted = false;
    juce::StringArray programs;
    int currentProgram = -1;
    juce::String currentProgramName;
};

namespace
{
// Appends to programs, so the caller must pass an empty list.
void readPrograms (juce::AudioProcessor& p, juce::StringArray& programs, int& current, juce::String& currentName)
{
    current = p.getCurrentProgram();
    currentName = p.getProgramName (current);
    for (int i = 0; i < p.getNumPrograms(); ++i)
        programs.add (p.getProgramName (i));
}
} // namespace

PresetsComboBox::PresetsComboBox (PluginReferencer* s, std::shared_ptr<EngineContext> c) : slot (s), context (std::move (c))
{
    if (s != nullptr)
        s->addChangeListener (this);
    rebuildMenu();
}

PresetsComboBox::PresetsComboBox (juce::AudioProcessor* p, std::shared_ptr<EngineContext> c) : processor (p), context (std::move (c))
{
    if (processor != nullptr)
    {
        processor->addListener (this);
        if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
            plugin->addChangeListener (this);
    }
    rebuildMenu();
}

// A processor given directly is still used here, so it must outlive the box. A slot may already be
// gone, hence the null check.
PresetsComboBox::~PresetsComboBox()
{
    if (processor != nullptr)
    {
        if (auto* plugin = dynamic_cast<InternalPlugin*> (processor))
            plugin->removeChangeListener (this);
        processor->removeListener (this);
    }

    if (auto* s = slot.get())
        s->removeChangeListener (this);
}

bool PresetsComboBox::findShown (Shown& shown)
{
    // A processor given directly takes precedence, and no slot lock is involved in reading it.
    if (processor != nullptr)
    {
        shown.plugin = dynamic_cast<InternalPlugin*> (processor);
        shown.hosted = shown.plugin == nullptr;
        if (shown.hosted)
            readPrograms (*processor, shown.programs, shown.currentProgram, shown.currentProgramName);
        return true;
    }

    auto* s = slot.get();
    if (s == nullptr)
        return false;

    // Held only to see what the slot holds: the slot's audio passes dry while it is taken, so no
    // folder is scanned under it.
    const juce::ScopedLock sl (s->getSlotLock());
    auto* p = s->getProcessor();
    if (p == nullptr)
        return false;

    shown.plugin = dynamic_cast<InternalPlugin*> (p);
    shown.hosted = shown.plugin == nullptr;
    if (shown.hosted)
        readPrograms (*p, shown.programs, shown.currentProgram, shown.currentProgramName);
    return true;
}

juce::AudioProcessor* PresetsComboBox::getShownProcessor()
{
    if (processor != nullptr)
        return processor;
    if (auto* s = slot.get())
        return s->getProcessor();
    return nullptr;
}

void PresetsComboBox::rebuildMenu()
{
    Shown shown;
    if (! findShown (shown))
    {
        shownSomething = false;
        setEnabled (false); // the last menu and text stay
        repaint();
        return;
    }

    // Cleared only once there is something to show, which is how the old menu survives an empty
    // slot.
    menu.clear();
    setEnabled (true);
    shownSomething = true;

    if (shown.hosted)
    {
        displayText = shown.currentProgramName;
        for (int i = 0; i < shown.programs.size(); ++i)
        {
            const auto name = shown.programs[i].isEmpty() ? juce::String ("program") : shown.programs[i];
            // The hue drifts along the list, by 0.1 at program 50, and the current program is
            // ticked.
            menu.addColouredItem (i + 1, name, juce::Colour (0xffadd8e6).withRotatedHue ((float) i / 500.0f), true, i == shown.currentProgram);
        }
    }
    else if (auto* plugin = shown.plugin.get())
    {
        buildPresetMenu (*plugin);

        if (shown.plugin == nullptr)
        {
            // The processor went away while its presets were scanned.
            menu.clear();
            shownSomething = false;
            setEnabled (false);
        }
    }

    repaint();
}

void PresetsComboBox::buildPresetMenu (InternalPlugin& plugin)
{
    // Scanning may end with the plugin deleted; this reference reveals it, and the plugin must not
    // be touched after that.
    juce::WeakReference<InternalPlugin> alive (&plugin);

    displayText = plugin.getCurrentPresetName();
    // paint() detects a changed preset by the asterisk in this text, so the marker also decides
    // the text's colour.
    if (plugin.isPresetDirty())
        displayText = "*" + displayText + "*";
    if (context != nullptr && context->sharedFlag.load() != 0)
        displayText << " - " << plugin.getMetaTree().getProperty ("product_version").toString();

    if (! plugin.presetListScanned)
    {
        // Set before the scan, so a rebuild that happens during it does not start another.
        plugin.presetListScanned = true;
        if (scanPresetFiles)
            scanPresetFiles (plugin);
        else
        {
            plugin.rescanPresetFiles (true);
            plugin.rescanPresetFiles (false);
        }

        if (alive == nullptr)
            return;
    }

    auto packs = plugin.getPackNames();
    packs.add ({}); // presets outside any pack
    // The empty entry is always present, so fewer than two means that no pack was named; no
    // submenus are made then.
    if (packs.size() < 2)
        return;

    const auto list = plugin.getPresetNames();
    auto* style = StyleSheet::getCurrent();

    for (const auto& pack : packs)
    {
        const auto names = plugin.getPresetFilesInPack (pack);
        if (names.isEmpty())
            continue;

        juce::PopupMenu sub;
        for (const auto& name : names)
        {
            // The id comes from the position in the full preset list, not in the pack: with A, B
            // and C in the list, a pack holding only C gets id 3, which later loads preset 2.
            // Names absent from the list are left out.
            if (const auto k = list.indexOf (name); k >= 0) // case-sensitive
                sub.addCustomItem (k + 1, std::make_unique<PresetMenuItem> (plugin.getOrCreatePresetTree (name), context), nullptr, name);
        }

        std::unique_ptr<juce::Drawable> icon;
        if (style != nullptr)
            if (auto* shared = style->getIcon (packIcon))
                icon = shared->createCopy();
        menu.addSubMenu (pack.isEmpty() ? juce::String ("No Pack") : pack, sub, true, std::move (icon), false);
    }
}

void PresetsComboBox::handleMenuResult (int result)
{
    if (result <= 0)
        return;

    if (auto* p = getShownProcessor())
    {
        if (auto* plugin = dynamic_cast<InternalPlugin*> (p))
            plugin->loadPresetAt (result - 1);
        else
            p->setCurrentProgram (result - 1);
    }
    repaint();
}

void PresetsComboBox::mouseDown (const juce::MouseEvent&)
{
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withMinimumWidth (getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (juce::jlimit (12, 24, getHeight()));
    // The call returns at once and the box may be deleted while the menu is open, so the result
    // goes through a safe pointer.
    menu.showMenuAsync (options, [safe = SafePointer<PresetsComboBox> (this)] (int result) {
        if (auto* box = safe.getComponent())
            box->handleMenuResult (result);
    });
}

void PresetsComboBox::resized()
{
    // Limits the height to half the width: 100 by 80 becomes 100 by 50. setSize() calls this
    // method again, and the second pass finds the height within the limit and stops.
    if (getHeight() > getWidth() / 2)
        setSize (getWidth(), (int) ((float) getWidth() * 0.5f));
}

void PresetsComboBox::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    // A processor may report changes from a thread other than the message thread, so the rebuild
    // is posted there instead of run here.
    juce::MessageManager::callAsync ([safe = SafePointer<PresetsComboBox> (this)] {
        if (auto* box = safe.getComponent())
            box->rebuildMenu();
    });
}

void PresetsComboBox::paint (juce::Graphics& g)
{
    updateShiftedColours();

    const auto w = getWidth(), h = getHeight();
    g.setColour (findColour (StyleSheet::listBackgroundColourId).withAlpha ((juce::uint8) 168));
    g.fillRect (0, 0, w, h);

    const juce::Rectangle<int> textArea (4, 3, w - 8, h - 6);
    const auto text = findColour (StyleSheet::textColourId);

    if (shownSomething)
    {
        if (displayText.isEmpty())
        {
            g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::italic));
            displayText = " presets ";
        }

        g.setColour (displayText.contains ("*") ? text.withRotatedHue (0.3f) : text);
        g.drawText (displayText, textArea, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (text.withAlpha ((juce::uint8) 76));
        g.drawText (" presets ", textArea, juce::Justification::centredLeft, true);
    }

    // The same triangles as in drawComboBoxArrows(), with the height as the side of the square;
    // resized() keeps the height below the width.
    const auto fw = (float) w, fh = (float) h;
    juce::Path arrows;
    arrows.addTriangle (fw - 0.5f * fh, 0.24999999f * fh, fw - 0.3f * fh, 0.45f * fh, fw - 0.7f * fh, 0.45f * fh);
    arrows.addTriangle (fw - 0.5f * fh, 0.75f * fh, fw - 0.3f * fh, 0.55f * fh, fw - 0.7f * fh, 0.55f * fh);
    g.setColour (findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrows);

    // Drawn last, so the frame and the highlight lie over the text and the arrows.
    paintRoundedPanel (g, *this);
    paintGraphBackground (g, *this);
}
