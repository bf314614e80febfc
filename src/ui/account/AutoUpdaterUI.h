#pragma once

#include "online/API_Adaptor.h"
#include "ui/toolkit/ColorShiftingComponent.h"

class AutoUpdater;
class InternalPlugin;

// The update window's content, 500 x 550: one row per product of the maker as the web service lists
// them (name linking to its page on the site, installed version, available version, action button).
// A row's button downloads the product's installer into "Updates" and, once it is there, hands it to the
// installer runner after checking the folder, the file and its digest. Rows and their buttons are made
// and brought up to date while painting; once made they stay.
class AutoUpdaterUI : public ColorShiftingComponent, public juce::Button::Listener, public juce::DeletedAtShutdown, public juce::ChangeListener, private juce::Timer
{
public:
    AutoUpdaterUI (AutoUpdater* updater, juce::ValueTree userData);
    ~AutoUpdaterUI() override;

    AutoUpdater* getUpdater() const noexcept { return updater; }
    const juce::ValueTree& getUserData() const noexcept { return userData; }

    static constexpr int width = 500, height = 550;
    static constexpr int timerIntervalMs = 66;
    // After a failed or empty answer the table is asked for again after this long, doubling up to the
    // longest wait.
    static constexpr int firstRetryMs = 5000, longestRetryMs = 60000;

    // True when the user data has a child named after the product (letters, digits and "_" only).
    bool hasInstalledVersion (const juce::String& product) const;
    // That child's "version"; 0 when it or the child is missing.
    float getInstalledVersion (const juce::String& product) const;
    // The file in "Updates" named like the address's last segment; the empty file when that name is
    // empty, ".", "..", holds ":" or names a folder there.
    static juce::File localInstallerFile (const juce::URL& download);

    // " Checking Online " between one to four dots each side, as the counter (ms) moves on.
    static juce::String getCheckingText (juce::uint32 millisecondCounter);

    // The versions reply in use (invalid until one came).
    const juce::ValueTree& getVersionTable() const noexcept { return versionTable; }
    juce::HyperlinkButton* getLinkButton (int row) const { return linkButtons[row]; }
    juce::TextButton* getActionButton (int row) const { return actionButtons[row]; }
    int getNumActionButtons() const noexcept { return actionButtons.size(); }
    API_Adaptor& getClient() noexcept { return client; }

    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void timerCallback() override;

    void cleanUpdatesFolder();
    void requestVersions();
    bool hasRows() const { return versionTable.isValid() && versionTable.getNumChildren() > 0; }
    void updateActionButton (juce::TextButton& button, const juce::String& product, float available, const juce::File& file);
    // The folder, the file and the row's digest are checked first; false when any fails or the runner
    // did not start it.
    bool startInstaller (const juce::File& installer, const juce::ValueTree& row);
    // Tells the service an installer could not be run (an error report).
    void reportInstallerFailure();

    AutoUpdater* updater = nullptr;
    juce::ValueTree userData;
    juce::ValueTree versionTable { juce::ValueTree() };
    juce::OwnedArray<juce::HyperlinkButton> linkButtons;
    juce::OwnedArray<juce::TextButton> actionButtons;

    juce::uint32 idleSince = 0;
    bool idleSeen = false;
    int retryDelayMs = firstRetryMs;

    API_Adaptor client;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoUpdaterUI)
};

// Shows an AutoUpdaterUI in a settings window "Quillmarsh Software Plugins" inside a new Screen; with an
// owner, the window goes with that processor.
void showUpdater (AutoUpdater* updater, juce::ValueTree userData, InternalPlugin* owner = nullptr);
