/*
 * Builds the settings file's path from the short product name.
 */
#include "app/AppConstants.h"
#include "platform/AppFolders.h"

juce::File settingsPropertiesFile()
{
    return AppFolders::getSettingsFileFolder().getChildFile (getShortProductName() + ".settings");
}
