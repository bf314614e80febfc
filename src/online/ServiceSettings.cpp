/*
 * Keeps the installation's settings in one shared record, filled from environment variables on
 * first use, and decides which addresses may be contacted. Setters store text unchecked; the
 * endpoint and site getters check it on the way out, so an unusable address reads as empty. The
 * address rules build on each other: parseAddress splits and validates, isSecureAddress adds the
 * scheme rule, and isAllowedServiceAddress compares the host with the configured ones. One lock
 * guards the record, while the two test switches are atomics outside it.
 */
#include "online/ServiceSettings.h"

#include <atomic>

namespace
{
juce::StringArray listFrom (const juce::String& text)
{
    auto list = juce::StringArray::fromTokens (text, ",", {});
    list.trim();
    list.removeEmptyStrings();
    return list;
}

// A media host as configured ("cdn.example.org", "cdn.example.org:8443" or a whole address): its host name.
juce::String hostOfEntry (const juce::String& entry)
{
    // An entry that does not parse gives an empty host, which matches nothing because a valid
    // address has a host.
    if (entry.contains ("://"))
        return ServiceSettings::parseAddress (entry).host;
    return entry.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase();
}

struct State
{
    State() { reload(); }

    // Takes no lock itself: the constructor runs while the static is being built, and reset()
    // already holds it.
    void reload()
    {
        endpoint = juce::SystemStats::getEnvironmentVariable ("RIVETTA_SERVICE_ENDPOINT", {});
        site = juce::SystemStats::getEnvironmentVariable ("RIVETTA_SITE_ADDRESS", {});
        mediaHosts = listFrom (juce::SystemStats::getEnvironmentVariable ("RIVETTA_MEDIA_HOSTS", {}));
        privileged = listFrom (juce::SystemStats::getEnvironmentVariable ("RIVETTA_PRIVILEGED_ACCOUNTS", {}));
        installerSigner = juce::SystemStats::getEnvironmentVariable ("RIVETTA_INSTALLER_SIGNER", {});
    }

    juce::CriticalSection lock;
    juce::String endpoint, site, installerSigner;
    juce::StringArray mediaHosts, privileged;
};

State& state()
{
    static State s;
    return s;
}

std::atomic<bool> loopbackHttpAllowed { false };
std::atomic<double> timeoutScale { 1.0 };

// Blank text stays empty, so a missing address does not turn into "/".
juce::String withTrailingSlash (juce::String address)
{
    address = address.trim();
    if (address.isNotEmpty() && ! address.endsWithChar ('/'))
        address << '/';
    return address;
}

bool isHostCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}
} // namespace

ServiceSettings::AddressParts ServiceSettings::parseAddress (const juce::String& address)
{
    AddressParts parts;

    // The whole address is scanned, path included. A backslash is refused because some parsers
    // read it as a slash and would find another host.
    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7f || *p == '\\')
            return parts;

    const auto schemeEnd = address.indexOf ("://");
    if (schemeEnd <= 0)
        return parts;

    const auto scheme = address.substring (0, schemeEnd).toLowerCase();
    if (! scheme.containsOnly ("abcdefghijklmnopqrstuvwxyz"))
        return parts;

    const auto rest = address.substring (schemeEnd + 3);
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);

    if (authority.isEmpty() || authority.containsAnyOf ("@[]"))
        return parts;

    const auto host = authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    if (host.isEmpty())
        return parts;

    for (auto p = host.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isHostCharacter (*p))
            return parts;

    // Another scheme is still valid here, with port 0 unless one is written; callers judge the
    // scheme.
    int port = scheme == "https" ? 443 : (scheme == "http" ? 80 : 0);

    if (authority.containsChar (':'))
    {
        const auto portText = authority.fromFirstOccurrenceOf (":", false, false);
        // Five digits at most keep the number within an int; 99999 passes here and fails the range
        // check below.
        if (portText.isEmpty() || portText.length() > 5 || ! portText.containsOnly ("0123456789"))
            return parts;
        port = portText.getIntValue();
        if (port <= 0 || port > 65535)
            return parts;
    }

    parts.scheme = scheme;
    parts.host = host;
    parts.port = port;
    parts.valid = true;
    return parts;
}

bool ServiceSettings::isSecureAddress (const juce::String& address)
{
    const auto parts = parseAddress (address.trim());
    if (! parts.valid)
        return false;
    if (parts.scheme == "https")
        return true;
    return parts.scheme == "http" && parts.host == "127.0.0.1" && loopbackHttpAllowed.load();
}

bool ServiceSettings::isAllowedServiceAddress (const juce::URL& url)
{
    const auto address = url.toString (false);
    // isSecureAddress trims before it parses, so outer blanks have to be refused separately.
    if (! isSecureAddress (address) || address != address.trim())
        return false;

    const auto host = parseAddress (address).host;

    // Only hosts are compared, so any port will do. A site configured with plain http normally
    // fails the security check and does not by itself make its host allowed.
    for (const auto& configured : { getWebServiceEndpoint(), getSiteAddress() })
        if (isSecureAddress (configured) && parseAddress (configured).host == host)
            return true;

    for (const auto& entry : getMediaHosts())
        if (hostOfEntry (entry) == host)
            return true;

    return false;
}

juce::String ServiceSettings::getWebServiceEndpoint()
{
    const juce::ScopedLock sl (state().lock);
    const auto e = state().endpoint;
    return isSecureAddress (e) ? withTrailingSlash (e) : juce::String();
}

void ServiceSettings::setWebServiceEndpoint (const juce::String& address)
{
    const juce::ScopedLock sl (state().lock);
    state().endpoint = address;
}

juce::String ServiceSettings::getSiteAddress()
{
    const juce::ScopedLock sl (state().lock);
    const auto s = state().site.trim();
    // Looser than the endpoint: plain http passes for any host, while other schemes give an empty
    // result.
    if (isSecureAddress (s) || (parseAddress (s).valid && parseAddress (s).scheme == "http"))
        return withTrailingSlash (s);
    return {};
}

void ServiceSettings::setSiteAddress (const juce::String& address)
{
    const juce::ScopedLock sl (state().lock);
    state().site = address;
}

juce::StringArray ServiceSettings::getMediaHosts()
{
    const juce::ScopedLock sl (state().lock);
    return state().mediaHosts;
}

void ServiceSettings::setMediaHosts (const juce::StringArray& hosts)
{
    const juce::ScopedLock sl (state().lock);
    state().mediaHosts = hosts;
}

juce::StringArray ServiceSettings::getPrivilegedAccounts()
{
    const juce::ScopedLock sl (state().lock);
    return state().privileged;
}

void ServiceSettings::setPrivilegedAccounts (const juce::StringArray& accounts)
{
    const juce::ScopedLock sl (state().lock);
    state().privileged = accounts;
}

juce::String ServiceSettings::getInstallerSigner()
{
    const juce::ScopedLock sl (state().lock);
    return state().installerSigner;
}

void ServiceSettings::setInstallerSigner (const juce::String& signer)
{
    const juce::ScopedLock sl (state().lock);
    state().installerSigner = signer;
}

void ServiceSettings::reset()
{
    // Held across the whole reload, so that no getter copies a string while it is being replaced.
    const juce::ScopedLock sl (state().lock);
    state().reload();
}

void ServiceSettings::setLoopbackHttpAllowedForTests (bool allowed) { loopbackHttpAllowed = allowed; }
bool ServiceSettings::isLoopbackHttpAllowedForTests() { return loopbackHttpAllowed.load(); }

void ServiceSettings::setTimeoutScaleForTests (double scale) { timeoutScale = scale > 0.0 ? scale : 1.0; }

int ServiceSettings::scaledTimeout (int milliseconds)
{
    // Never below 1 ms: 100 ms scaled by 0.001 would round to 0.
    return juce::jmax (1, juce::roundToInt (milliseconds * timeoutScale.load()));
}
