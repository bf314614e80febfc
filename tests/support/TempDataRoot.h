#pragma once

#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "support/JuceTest.h"

namespace rivetta::test
{
// Points the application-data folder of the whole program at a fresh temporary folder for the lifetime of
// the object, and removes the folder afterwards. It leaves the clock alone; a test that injects a time
// (Clock::setInjectedTime) gets the system clock back when this object goes.
class TempDataRoot
{
public:
    TempDataRoot()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("rivetta-test-" + juce::Uuid().toString())),
          previous (AppFolders::getOverride())
    {
        folder.createDirectory();
        AppFolders::setOverride (folder);
    }

    ~TempDataRoot()
    {
        Clock::useSystemTime();
        AppFolders::setOverride (previous);
        makeWritable (folder);
        folder.deleteRecursively();
    }

    // The application-data folder (T); the data root is T/Application Support/Quillmarsh Software.
    const juce::File& getAppData() const noexcept { return folder; }
    juce::File getDataRoot() const { return AppFolders::getDataRoot(); }

    // Restores write permission below the folder, so tests that make folders read-only clean up. Links
    // are not followed: a test's folders may link to their own ancestors.
    static void makeWritable (const juce::File& f)
    {
        f.setReadOnly (false, false);
        if (f.isDirectory() && ! f.isSymbolicLink())
            for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
                makeWritable (child);
    }

private:
    juce::File folder, previous;
    JUCE_DECLARE_NON_COPYABLE (TempDataRoot)
};

// Fixture: a message manager and a fresh data root for every test.
class DataRootTest : public JuceTest
{
protected:
    TempDataRoot dataRoot;
};
} // namespace rivetta::test
