#include "framework/InternalPluginFactory.h"

#include "effects/tone/GainProcessor.h"

// One line per built-in effect class, as each effect lands.
void registerBuiltInProcessorTypes()
{
    registerInternalPluginType (GainProcessor::id, [] { return std::make_unique<GainProcessor>(); });
}
