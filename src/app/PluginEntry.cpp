#include "app/PluginEntry.h"
#include "app/AppWiring.h"
#include "app/MySharedData.h"
#include "app/PluginListWindow.h"

std::unique_ptr<RivettaProcessor> createMainProcessor()
{
    wireProgram();

    // made first, so that the processor's parts are made under the program's style sheet
    auto shared = getSharedData();

    // Each instance a host loads runs its own transport: it and everything it makes take a context with
    // a play head of its own. The standalone program's one instance runs the process's.
    std::unique_ptr<RivettaProcessor> processor;
    {
        std::unique_ptr<EngineContext::Scope> instance;
        if (! juce::JUCEApplicationBase::isStandaloneApp())
            instance = std::make_unique<EngineContext::Scope> (std::make_shared<EngineContext> (EngineContext::getProcess()));

        processor = std::make_unique<RivettaProcessor>();
        processor->createEffectsHost();
        processor->finishConstruction();
    }

    installPluginListCommand (*shared);
    startProgram();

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
