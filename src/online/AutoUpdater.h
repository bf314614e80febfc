#pragma once

#include <juce_events/juce_events.h>

#include <memory>

class TransferControl;

// The update worker. Each start runs one check: it asks the maker's web site whether a newer build of
// this product exists and, when the program's own module file is older than that build, fetches the
// installer into "Updates" as installerFileName(). The installer appears there complete (a 2xx reply,
// every byte, and matching "sha256" when the site names one) or not at all. Constructing it starts
// nothing; its destructor breaks off a check in flight and waits for the thread, never killing it.
class AutoUpdater : public juce::Thread
{
public:
    AutoUpdater();
    ~AutoUpdater() override;

    const juce::String& getProductName() const noexcept { return productName; }

    // The check's request: the site root with the query "action", "product" and "os", whose fields
    // travel in the POST body; empty when no secure site address is configured.
    juce::URL makeCheckRequest() const;

    // The three header lines the check sends, each ended by CR LF.
    static const char* const checkHeaders;
    static constexpr int checkTimeoutMs = 2000;
    static constexpr int downloadTimeoutMs = 20000;
    static constexpr int maxRedirects = 5;

private:
    void run() override;

    // The check's reply body; empty when no usable reply came.
    juce::String fetchCheckReply (const juce::URL& request);
    // Fetches the link into a hidden file in "Updates" and makes it the installer only when it is whole
    // and, with a digest given, matches it.
    void fetchInstaller (const juce::URL& link, const juce::String& sha256);

    juce::String productName;
    const std::shared_ptr<TransferControl> control;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdater)
};

// "Updates"/"QM_Rivetta.exe": the product's display name with blanks made "_". Creates nothing.
juce::File installerFileName();

// The lower-case hex SHA-256 of the file's contents; empty when it cannot be read.
juce::String sha256OfFile (const juce::File& file);
// True when the digest text (hex, any case, blanks around it ignored) is the file's.
bool matchesSha256 (const juce::File& file, const juce::String& digest);
