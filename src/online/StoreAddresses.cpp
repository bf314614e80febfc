#include "online/StoreAddresses.h"
#include "online/ServiceSettings.h"

namespace StoreRights
{
namespace
{
juce::String hostOf (const juce::String& address)
{
    return address.fromFirstOccurrenceOf ("://", false, false)
        .upToFirstOccurrenceOf ("/", false, false)
        .upToFirstOccurrenceOf ("?", false, false)
        .toLowerCase();
}
} // namespace

bool isStoreDownloadAddress (const juce::URL& url)
{
    const auto address = url.toString (false);

    if (! address.startsWithIgnoreCase ("https://"))
        return false;

    const auto host = hostOf (address);

    if (host.isEmpty() || host.containsAnyOf ("@\\ "))
        return false;

    for (const auto& configured : { ServiceSettings::getWebServiceEndpoint(), ServiceSettings::getSiteAddress() })
        if (configured.startsWithIgnoreCase ("https://") && hostOf (configured) == host)
            return true;

    return false;
}

} // namespace StoreRights
