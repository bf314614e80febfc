#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Starts a downloaded installer once the operating system has confirmed its code signature names the
// expected signer. Never through a shell or a desktop opener: nothing in the file's name or contents
// may choose what runs. Tests install a fake in place of the system's runner.
class InstallerRunner
{
public:
    virtual ~InstallerRunner() = default;

    // True when the installer was started. The system runner starts nothing here: no signature check
    // is built for this platform, so it always answers false.
    virtual bool start (const juce::File& installer, const juce::String& signer) = 0;

    // The runner in use (the system's unless replaced).
    static std::shared_ptr<InstallerRunner> getCurrent();
    // Replaces it; null restores the system's runner.
    static void setCurrent (std::shared_ptr<InstallerRunner> runner);
};
