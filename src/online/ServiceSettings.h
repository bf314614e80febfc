#pragma once

#include <juce_core/juce_core.h>

// Addresses of the maker's web service and site, further download hosts and the privileged-account list.
// All are settings of the installation: they start from the environment (RIVETTA_SERVICE_ENDPOINT,
// RIVETTA_SITE_ADDRESS, RIVETTA_MEDIA_HOSTS and RIVETTA_PRIVILEGED_ACCOUNTS, the last two comma-separated;
// the installer signer below from RIVETTA_INSTALLER_SIGNER)
// and may be changed at run time; all default to empty.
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

    // Hosts (names, lower case) that serve downloads besides the endpoint's and the site's.
    static juce::StringArray getMediaHosts();
    static void setMediaHosts (const juce::StringArray& hosts);

    // Accounts (e-mail addresses) that may use the curator and administration functions. The program only
    // uses this to show those functions; the service itself must check administrator rights.
    static juce::StringArray getPrivilegedAccounts();
    static void setPrivilegedAccounts (const juce::StringArray& accounts);

    // The setting "installerSigner": the signing identity a downloaded installer's code signature must
    // name before it is started (RIVETTA_INSTALLER_SIGNER; empty by default).
    static juce::String getInstallerSigner();
    static void setInstallerSigner (const juce::String& signer);

    // Returns every setting to its value from the environment. The test switches are left alone.
    static void reset();

    //==============================================================================
    // The parts of an absolute address. Anything odd (user info, blanks, control characters, backslashes,
    // no host, a bad port) gives an invalid record.
    struct AddressParts
    {
        juce::String scheme, host; // both lower case
        int port = 0;              // the scheme's default port when none is written
        bool valid = false;

        bool isSameOrigin (const AddressParts& other) const
        {
            return valid && other.valid && scheme == other.scheme && host == other.host && port == other.port;
        }
    };

    static AddressParts parseAddress (const juce::String& address);

    // True for an address that may serve as endpoint, site root or download source: https:// with a host.
    static bool isSecureAddress (const juce::String& address);

    // The one rule for where the program fetches from: a secure address whose host is the endpoint's, the
    // site's or one of the media hosts.
    static bool isAllowedServiceAddress (const juce::URL& url);

    //==============================================================================
    // Test code only: lets http://127.0.0.1 (that literal address, any port) count as a secure address, so
    // that tests can talk to a stand-in service without a certificate. Never read from the environment,
    // a settings file or a screen; the programs never call it.
    static void setLoopbackHttpAllowedForTests (bool allowed);
    static bool isLoopbackHttpAllowedForTests();

    // Test code only: every time-out of the web client is multiplied by this factor (1 by default).
    static void setTimeoutScaleForTests (double scale);
    static int scaledTimeout (int milliseconds);
};
