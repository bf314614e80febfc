/*
 * Answers what screens ask of a ScreenContext by passing each call straight on to one
 * MySharedData, keeping no copy of the data itself.
 */
#include "app/AppScreenContext.h"

#include "app/MySharedData.h"

// Both classes declare these command ids; a value changed in only one of them stops the build
// here.
static_assert ((int) ScreenContext::managePluginsCommand == (int) MySharedData::managePluginsCommand);
static_assert ((int) ScreenContext::downloadPluginsCommand == (int) MySharedData::downloadPluginsCommand);

AppScreenContext::AppScreenContext (std::shared_ptr<MySharedData> sharedToUse) : shared (std::move (sharedToUse))
{
    // The methods below use the pointer without a test, so the caller must pass a live one.
    jassert (shared != nullptr);
}

AppScreenContext::~AppScreenContext() = default;

void AppScreenContext::install()
{
    // getSharedData runs when the factory is called, not at install, so installing touches no
    // shared data.
    ScreenContext::setFactory ([] { return std::make_shared<AppScreenContext> (getSharedData()); });
}

juce::ApplicationCommandManager* AppScreenContext::getCommandManager() { return shared->getCommandManager(); }

// The interface wants a reference, so the device manager must exist by now.
juce::AudioDeviceManager& AppScreenContext::getAudioDeviceManager() { return *shared->getAudioDeviceManager(); }

AudioPlayer* AppScreenContext::getAudioPlayer() { return shared->getAudioPlayer(); }

LibraryManager* AppScreenContext::getLibraryManager() { return shared->getLibraryManager(); }

AutoUpdater* AppScreenContext::getAutoUpdater() { return shared->getAutoUpdater(); }

juce::ValueTree AppScreenContext::getUserData() { return shared->userData; }

juce::String AppScreenContext::getEmail() const { return shared->getEmail(); }

int AppScreenContext::getUserId() const { return shared->getUserId(); }

juce::String AppScreenContext::getUserName() const { return shared->getUserName(); }

float AppScreenContext::getBalance() const { return shared->getBalance(); }

bool AppScreenContext::isPrivilegedAccount() const { return shared->isPrivilegedAccount(); }

void AppScreenContext::mergeUserData (const juce::ValueTree& reply) { shared->mergeUserData (reply); }

void AppScreenContext::clearUserData() { shared->clearUserData(); }

bool AppScreenContext::saveUserData() { return shared->saveUserData(); }
