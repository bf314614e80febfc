#include "framework/InternalPluginFactory.h"

// One line per built-in effect class, as each effect lands, for example:
//     registerInternalPluginType (40, [] { return std::make_unique<GainProcessor>(); });
void registerBuiltInProcessorTypes()
{
}
