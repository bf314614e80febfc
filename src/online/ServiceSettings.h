#pragma once

#include <juce_core/juce_core.h>

// Addresses of the maker's web service and site, and the privileged-account list. All are settings of the
// installation: they start from the environment (RIVETTA_SERVICE_ENDPOINT, RIVETTA_SITE_ADDRESS,
// RIVETTA_PRIVILEGED_ACCOUNTS, comma-separated) and may be changed at run time; all default to empty.
class ServiceSettings
{
public:
    // The service endpoint, an https:// base address ending in "/"; empty when none (or a non-https one)
    // is configured, in which case nothing is ever sent.
    static juce::String getWebServiceEndpoint();
    static void setWebServiceEndpoint (const juce::String& address);

    // The maker's web site (https:// or http://, ending in "/"); empty when none is configured.
    static juce::String getSiteAddress();
    static void setSiteAddress (const juce::String& address);

    // Accounts (e-mail addresses) that may use the curator and administration functions. The program only
    // uses this to show those functions; the service itself must check administrator rights.
    static juce::StringArray getPrivilegedAccounts();
    static void setPrivilegedAccounts (const juce::StringArray& accounts);

    // Returns every setting to its value from the environment.
    static void reset();

    // True for an address that may serve as endpoint: https:// with a host.
    static bool isSecureAddress (const juce::String& address);
};
