#include "app/PluginEntry.h"
#include "app/MySharedData.h"
#include "app/PluginListWindow.h"

std::unique_ptr<RivettaProcessor> createMainProcessor()
{
    auto processor = std::make_unique<RivettaProcessor>();
    processor->createEffectsHost();
    processor->finishConstruction();

    if (processor->sharedData != nullptr)
        installPluginListCommand (*processor->sharedData);

    return processor;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // A host may create the plug-in on a thread of its own while the module's message thread runs
    // (a VST3 on Linux): the processor's first posted calls and change messages must not reach it
    // before it is complete. On the message thread itself the lock costs nothing.
    const juce::MessageManagerLock mml;
    return createMainProcessor().release();
}
