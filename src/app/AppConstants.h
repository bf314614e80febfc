#pragma once

#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "framework/Ranges.h"

// Folders, file types, value ranges and product names that the whole program shares. The engine's part
// lives in framework/ and is included here, so application code names them all through this header.

// The settings properties file: <user app data>/Quillmarsh Software/Settings/Rivetta.settings.
juce::File settingsPropertiesFile();
