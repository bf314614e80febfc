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
    return createMainProcessor().release();
}
