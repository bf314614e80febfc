#include "online/API_Adaptor.h"
#include <juce_core/juce_core.h>
