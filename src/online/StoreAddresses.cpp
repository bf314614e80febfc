/*
 * Passes the store's address check straight to ServiceSettings and keeps no rule of its own.
 */
#include "online/StoreAddresses.h"
#include "online/ServiceSettings.h"

namespace StoreRights
{
bool isStoreDownloadAddress (const juce::URL& url) { return ServiceSettings::isAllowedServiceAddress (url); }
} // namespace StoreRights
