#pragma once

#include "looper/RivettaProcessor.h"

#include <memory>

// Builds the looper's main processor the way every deliverable needs it: the processor, its effects host
// and its finishing set-up. The plug-in factory and the standalone program both come through here; the
// caller sets the plug-in wrapper type around the call.
std::unique_ptr<RivettaProcessor> createMainProcessor();
