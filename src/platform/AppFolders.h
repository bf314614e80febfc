#pragma once

#include <juce_core/juce_core.h>

// Owns the operating-system folders the program stores its data under. Tests move all of them at once,
// either with the environment variable RIVETTA_APP_DATA or with setOverride(), so no test touches the
// real home folder.
class AppFolders
{
public:
    static constexpr const char* overrideVariable = "RIVETTA_APP_DATA";

    // The per-user application-data folder (~/.config on Linux); with an override, the override folder itself.
    static juce::File getUserAppDataFolder();
    // The application-data folder shared by all users; with an override, its child "All Users".
    static juce::File getCommonAppDataFolder();
    // The user's desktop; with an override, its child "Desktop".
    static juce::File getDesktopFolder();

    // <user app data>/Application Support/Quillmarsh Software.
    static juce::File getDataRoot();
    // <common app data>/Application Support/Quillmarsh Software.
    static juce::File getCommonDataRoot();
    // <user app data>/Quillmarsh Software/Settings: where the settings properties file lives.
    static juce::File getSettingsFileFolder();

    // Replaces the user, common and desktop folders for this process; an empty file removes the override
    // (the environment variable then applies again, if set).
    static void setOverride (const juce::File& appDataFolder);
    static void clearOverride() { setOverride ({}); }
    static juce::File getOverride();

    static constexpr const char* companyFolderName = "Quillmarsh Software";
    static constexpr const char* supportFolderName = "Application Support";
};
