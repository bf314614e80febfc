#include "framework/InternalPluginFactory.h"

#include "effects/tone/GainProcessor.h"
#include "effects/tone/fft/FFTProcessor.h"

// One line per built-in effect class, as each effect lands.
void registerBuiltInProcessorTypes()
{
    registerInternalPluginType (GainProcessor::id, [] { return std::make_unique<GainProcessor>(); });
    registerInternalPluginType (FFTProcessor::id, [] { return std::make_unique<FFTProcessor>(); });
}
