#include "online/ServiceSettings.h"

namespace
{
struct State
{
    State() { reload(); }

    void reload()
    {
        endpoint = juce::SystemStats::getEnvironmentVariable ("RIVETTA_SERVICE_ENDPOINT", {});
        site = juce::SystemStats::getEnvironmentVariable ("RIVETTA_SITE_ADDRESS", {});
        privileged = juce::StringArray::fromTokens (
            juce::SystemStats::getEnvironmentVariable ("RIVETTA_PRIVILEGED_ACCOUNTS", {}), ",", {});
        privileged.trim();
        privileged.removeEmptyStrings();
    }

    juce::CriticalSection lock;
    juce::String endpoint, site;
    juce::StringArray privileged;
};

State& state()
{
    static State s;
    return s;
}

juce::String withTrailingSlash (juce::String address)
{
    address = address.trim();
    if (address.isNotEmpty() && ! address.endsWithChar ('/'))
        address << '/';
    return address;
}
} // namespace

bool ServiceSettings::isSecureAddress (const juce::String& address)
{
    const auto a = address.trim();
    return a.startsWithIgnoreCase ("https://") && a.length() > 8 && ! a.containsAnyOf (" \t\r\n");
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
    if (isSecureAddress (s) || (s.startsWithIgnoreCase ("http://") && s.length() > 7 && ! s.containsAnyOf (" \t\r\n")))
        return withTrailingSlash (s);
    return {};
}

void ServiceSettings::setSiteAddress (const juce::String& address)
{
    const juce::ScopedLock sl (state().lock);
    state().site = address;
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

void ServiceSettings::reset()
{
    const juce::ScopedLock sl (state().lock);
    state().reload();
}
