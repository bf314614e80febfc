/*
 * Makes the views of a node's processor let go of it: its windows are closed first, then the
 * registered rows bound to that node drop their editor, switch their load toggle off and refresh.
 */
#include "fxchain/ProcessorViews.h"

#include "fxchain/EffectRowRegistry.h"
#include "fxchain/PluginEffect.h"
#include "fxchain/PluginReferencer.h"
#include "framework/ViewLink.h"

namespace ProcessorViews
{
void closeAllFor (PluginEffect& node)
{
    auto* processor = node.getProcessor();

    if (processor == nullptr)
        return;

    if (auto* views = ViewLink::get())
        views->closeWindowsFor (processor);

    // A local copy, because refreshing a row may change the registry during the walk.
    const auto rows = EffectRowRegistry::getRows();

    for (int i = rows.size(); --i >= 0;)
    {
        auto* row = rows.getUnchecked (i);

        // A row dropped by an earlier one's refresh is no longer there to ask.
        if (! EffectRowRegistry::contains (row))
            continue;

        auto slot = row->getRegisteredSlot();

        if (slot != nullptr && slot->getNode() == &node)
        {
            row->dropEmbeddedEditor();
            row->switchLoadToggleOff();
            row->refreshRow();
        }
    }
}
} // namespace ProcessorViews
