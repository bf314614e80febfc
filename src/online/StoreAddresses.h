#pragma once

#include <juce_core/juce_core.h>

namespace StoreRights
{
// True for an address the store's audio may be fetched from: the one address rule of ServiceSettings
// (https, and the host of the service endpoint, the maker's site or a configured media host).
bool isStoreDownloadAddress (const juce::URL& url);
} // namespace StoreRights
