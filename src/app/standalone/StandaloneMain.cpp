/*
 * Gives JUCE's start-up code the application object, which JUCE later deletes.
 */
#include "app/standalone/QM_PluginStandaloneApp.h"

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new QM_PluginStandaloneApp();
}
