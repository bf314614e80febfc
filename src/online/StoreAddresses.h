#pragma once

#include <juce_core/juce_core.h>

namespace StoreRights
{
// True for an https address whose host is the configured service endpoint's or the maker's site's:
// the only places store audio is fetched from.
bool isStoreDownloadAddress (const juce::URL& url);
} // namespace StoreRights
