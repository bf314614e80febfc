/*
 * Works out the program's data folders from one base that can be swapped. The user, common and
 * desktop lookups ask getOverride() first, where a folder set in code wins over the environment
 * variable, and turn to JUCE's system locations only when neither is there. The data roots and the
 * settings folder build on those lookups, so an override moves them too. No result is cached, so a
 * changed override shows in the next call.
 */
#include "platform/AppFolders.h"

namespace
{
struct OverrideState
{
    juce::SpinLock lock;
    juce::File folder;
};

OverrideState& overrideState()
{
    static OverrideState state;
    return state;
}

juce::File fromEnvironment()
{
    const auto text = juce::SystemStats::getEnvironmentVariable (AppFolders::overrideVariable, {});
    // A relative path counts as unset, because juce::File needs an absolute one.
    if (text.isNotEmpty() && juce::File::isAbsolutePath (text))
        return juce::File (text);
    return {};
}
} // namespace

void AppFolders::setOverride (const juce::File& appDataFolder)
{
    auto& state = overrideState();
    const juce::SpinLock::ScopedLockType sl (state.lock);
    state.folder = appDataFolder;
}

juce::File AppFolders::getOverride()
{
    auto& state = overrideState();
    {
        // The copy to return is made before the lock is released, so a concurrent setOverride()
        // cannot change it midway.
        const juce::SpinLock::ScopedLockType sl (state.lock);
        if (state.folder != juce::File())
            return state.folder;
    }
    return fromEnvironment();
}

juce::File AppFolders::getUserAppDataFolder()
{
    const auto o = getOverride();
    if (o != juce::File())
        return o;
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File AppFolders::getCommonAppDataFolder()
{
    const auto o = getOverride();
    // With the override /tmp/t, getCommonDataRoot() becomes /tmp/t/All Users/Application
    // Support/Quillmarsh Software, which keeps it apart from the per-user root.
    if (o != juce::File())
        return o.getChildFile ("All Users");
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
}

juce::File AppFolders::getDesktopFolder()
{
    const auto o = getOverride();
    if (o != juce::File())
        return o.getChildFile ("Desktop");
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

static juce::File companyRootIn (const juce::File& appData)
{
    // When the system names no folder, every child is built on the empty file, as stored paths expect.
    if (appData == juce::File())
        return {};
    return appData.getChildFile (AppFolders::supportFolderName).getChildFile (AppFolders::companyFolderName);
}

juce::File AppFolders::getDataRoot() { return companyRootIn (getUserAppDataFolder()); }

juce::File AppFolders::getCommonDataRoot() { return companyRootIn (getCommonAppDataFolder()); }

juce::File AppFolders::getSettingsFileFolder()
{
    const auto appData = getUserAppDataFolder();
    if (appData == juce::File())
        return {};
    return appData.getChildFile (companyFolderName).getChildFile ("Settings");
}
