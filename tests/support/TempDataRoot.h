#pragma once

#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "support/JuceTest.h"

namespace rivetta::test
{
// Points the application-data folder of the whole program at a fresh temporary folder for the lifetime of
// the object, and removes the folder afterwards. The injected clock is set past the first ten seconds of
// uptime so that saves of the account cache happen.
class TempDataRoot
{
public:
    TempDataRoot()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("rivetta-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
        AppFolders::setOverride (folder);
        Clock::setInjectedTime (60 * 1000);
    }

    ~TempDataRoot()
    {
        Clock::useSystemTime();
        AppFolders::clearOverride();
        makeWritable (folder);
        folder.deleteRecursively();
    }

    // The application-data folder (T); the data root is T/Application Support/Quillmarsh Software.
    const juce::File& getAppData() const noexcept { return folder; }
    juce::File getDataRoot() const { return AppFolders::getDataRoot(); }

    // Restores write permission below the folder, so tests that make folders read-only clean up.
    static void makeWritable (const juce::File& f)
    {
        f.setReadOnly (false, true);
    }

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (TempDataRoot)
};

// Fixture: a message manager and a fresh data root for every test.
class DataRootTest : public JuceTest
{
protected:
    TempDataRoot dataRoot;
};
} // namespace rivetta::test
