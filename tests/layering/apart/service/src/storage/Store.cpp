#include "storage/Database.h"
#include <juce_core/juce_core.h>
#include "online/API_Adaptor.h"
#include "../../../src/framework/ProductInfo.h"
#include <string>
