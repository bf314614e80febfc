#include "ui/chain/EffectMenu.h"

#include "framework/EngineContext.h"
#include "fxchain/PluginReferencer.h"
#include "ui/ScreenContext.h"

namespace
{
constexpr int managePluginsId = ScreenContext::managePluginsCommand;
constexpr int sortByBase = 1000;
} // namespace

juce::PopupMenu createEffectMenu()
{
    auto engine = EngineContext::getProcess();
    const auto method = PluginReferencer::getSortMethod();

    juce::PopupMenu menu;
    juce::KnownPluginList::addToMenu (menu, engine->getEffectPluginTypes(), (juce::KnownPluginList::SortMethod) method);
    menu.addSeparator();
    if (auto* commands = ScreenContext::get()->getCommandManager())
        menu.addCommandItem (commands, managePluginsId);

    juce::PopupMenu sortBy;
    const struct
    {
        int method;
        const char* text;
    } sorts[] = { { 1, "ABC" }, { 2, "Category" }, { 3, "Manufacturer" }, { 5, "Folder" } };

    for (const auto& s : sorts)
        sortBy.addItem (sortByBase + s.method, s.text, true, method == s.method);

    menu.addSubMenu ("Sort By", sortBy);
    return menu;
}

void handleEffectMenuResult (int result, PluginReferencer* slot)
{
    if (result == 0 || result == managePluginsId)
        return;

    if (result >= sortByBase && result <= sortByBase + 100)
    {
        PluginReferencer::setSortMethod (result - sortByBase);
        return;
    }

    if (slot != nullptr)
        slot->loadFromMenuResult (result);
}

void showEffectMenu (juce::Component& target, PluginReferencer* slot)
{
    const juce::ReferenceCountedObjectPtr<PluginReferencer> kept (slot);
    createEffectMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                                      [kept] (int result) { handleEffectMenuResult (result, kept.get()); });
}
