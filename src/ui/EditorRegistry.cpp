/*
 * Answers the engine's requests for screens from creators registered beforehand, and passes its
 * window requests on to PluginWindow and SettingsWindow. A component is looked up by processor id
 * or name in findUI, which hasUIFor and createUI share, and createEditor puts a frame around a
 * processor's component. Registering just fills the maps, so it has to come before the first
 * request that needs the entry, and install() must have run before ViewLink leads here.
 */
#include "ui/EditorRegistry.h"

#include "framework/InternalPlugin.h"
#include "ui/chain/PluginWindow.h"
#include "ui/editor/AP_Editor.h"
#include "ui/effect_editors/GenericEffectUI.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/StyleSheet.h"

EditorRegistry::EditorRegistry() = default;

EditorRegistry::~EditorRegistry() { uninstall(); }

EditorRegistry& EditorRegistry::getInstance()
{
    static EditorRegistry registry;
    return registry;
}

void EditorRegistry::install() { ViewLink::install (this); }

void EditorRegistry::uninstall()
{
    // Another link may have been installed since, and that one must stay. The destructor comes
    // through here too, so ViewLink is not left pointing at a destroyed registry.
    if (ViewLink::get() == this)
        ViewLink::install (nullptr);
}

void EditorRegistry::registerUI (int processorId, UICreator creator) { uiById[processorId] = std::move (creator); }

void EditorRegistry::registerUI (const juce::String& processorName, UICreator creator)
{
    uiByName[processorName] = std::move (creator);
}

void EditorRegistry::registerFrame (int processorId, FrameCreator creator) { frames[processorId] = std::move (creator); }

void EditorRegistry::registerPanel (const juce::String& panelName, PanelCreator creator)
{
    panels[panelName] = std::move (creator);
}

void EditorRegistry::setDefaultPanels (PanelSetCreator creator) { defaultPanels = std::move (creator); }

void EditorRegistry::registerWaveGraph (WaveGraphCreator creator) { waveGraph = std::move (creator); }

void EditorRegistry::clear()
{
    uiById.clear();
    uiByName.clear();
    frames.clear();
    panels.clear();
    defaultPanels = nullptr;
    waveGraph = nullptr;
}

const EditorRegistry::UICreator* EditorRegistry::findUI (const InternalPlugin& processor) const
{
    // An id other than -1 decides alone: without an entry for it the result is null and the name
    // is not tried. The returned pointer leads into the map, so it must not be kept across
    // clear().
    if (processor.effectId != -1)
    {
        const auto found = uiById.find (processor.effectId);
        return found != uiById.end() ? &found->second : nullptr;
    }

    const auto found = uiByName.find (processor.getName());
    return found != uiByName.end() ? &found->second : nullptr;
}

bool EditorRegistry::hasUIFor (const InternalPlugin& processor) const { return findUI (processor) != nullptr; }

//==============================================================================
juce::Component* EditorRegistry::createUI (InternalPlugin& processor)
{
    // A creator may also return null, which leads to the generic editor just as a missing entry
    // does.
    if (const auto* creator = findUI (processor))
        if (auto* made = (*creator) (processor))
            return made;

    return new GenericEffectUI (processor);
}

juce::AudioProcessorEditor* EditorRegistry::createEditor (InternalPlugin& processor)
{
    // The processor is asked for its component, rather than the maps here, so its own choice also
    // holds inside a frame. The raw pointer is handed on once, to the registered frame or to
    // AP_Editor.
    auto* content = processor.createUI();
    const auto frame = frames.find (processor.effectId);

    if (frame != frames.end())
        return frame->second (processor, content);

    return new AP_Editor (std::unique_ptr<juce::Component> (content), processor);
}

juce::Component* EditorRegistry::createPanel (const juce::String& name, InternalPlugin& owner, EffectChain& chain)
{
    const auto found = panels.find (name);
    return found != panels.end() ? found->second (owner, chain) : nullptr;
}

juce::Array<juce::Component*> EditorRegistry::createDefaultPanels (InternalPlugin& owner, EffectChain& chain)
{
    return defaultPanels ? defaultPanels (owner, chain) : juce::Array<juce::Component*>();
}

std::unique_ptr<juce::Drawable> EditorRegistry::createIcon (int iconId)
{
    // The caller gets a copy of its own; the style sheet keeps its icon.
    if (auto* style = StyleSheet::getCurrent())
        if (auto* icon = style->getIcon (iconId))
            return icon->createCopy();

    return {};
}

juce::Component* EditorRegistry::createWaveGraph (WaveOscillator* source, MidiParam* freq, MidiParam* amp)
{
    return waveGraph ? waveGraph (source, freq, amp) : nullptr;
}

void EditorRegistry::showWindowFor (juce::AudioProcessor& processor) { PluginWindow::getWindowFor (&processor); }

void EditorRegistry::closeWindowsFor (juce::AudioProcessor* processor) { PluginWindow::closeWindowsFor (processor); }

void EditorRegistry::closeAllWindows() { PluginWindow::deleteAllWindows(); }

void EditorRegistry::closeWindowsOwnedBy (InternalPlugin& processor)
{
    // Without an owned window no message needs posting. The posted call below captures nothing,
    // because the processor may be gone by the time it runs.
    if (! SettingsWindow::anyWindowHasAnOwner())
        return;

    // Off the message thread no component may be deleted: the message thread then deletes the windows
    // whose owner has gone at its next pass.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        SettingsWindow::deleteWindowsOwnedBy (processor);
    else
        juce::MessageManager::callAsync ([] { SettingsWindow::deleteOrphanedWindows(); });
}
