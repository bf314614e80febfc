#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Opens web links in the user's browser. Only http and https links go anywhere, and the link is handed
// over as one argument, never through a shell, so nothing in its text can choose what runs. Tests
// install a recording launcher in place of the system's.
class LinkLauncher
{
public:
    virtual ~LinkLauncher() = default;

    // Starts the browser on a link already found openable; true when something was started.
    virtual bool open (const juce::String& link) = 0;

    // True for an absolute http or https address with a host and no control characters.
    static bool isOpenable (const juce::URL& link);

    // The launcher in use (the system's unless replaced).
    static std::shared_ptr<LinkLauncher> getCurrent();
    // Replaces it; null restores the system's launcher.
    static void setCurrent (std::shared_ptr<LinkLauncher> launcher);
};

// Opens an http or https link with the current launcher; anything else opens nothing. True when the
// browser was started.
bool openLinkInBrowser (const juce::URL& link);
