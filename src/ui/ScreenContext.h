#pragma once

#include "framework/StoreLink.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AudioPlayer;
class AutoUpdater;
class InternalPlugin;
class LibraryManager;

// The one place screens ask the application for what only the application has: its commands, the audio
// device manager, the preview player, the media library, the update checker and the account cache. The
// play head, the samples per bar and the known plug-ins come from EngineContext, a processor's account
// flag from its StoreLink.
//
// The application installs a factory at start. A screen takes a context when it is made and keeps it as
// long as it lives: the context keeps alive whatever it hands out. Without a factory (a screen in a test,
// or a bare frame) every screen gets a default of its own: no commands, a device manager that is never
// opened, no preview player, library or update checker, and an empty, signed-out account cache.
class ScreenContext
{
public:
    virtual ~ScreenContext() = default;

    using Factory = std::function<std::shared_ptr<ScreenContext>()>;
    // Message thread, before screens are made; an empty factory goes back to the default.
    static void setFactory (Factory factory);
    static Factory getFactory();
    // A context from the installed factory, or the default; never null. Message thread.
    static std::shared_ptr<ScreenContext> get();

    // The program's command ids that screens offer in their menus.
    enum CommandIDs
    {
        managePluginsCommand = 204,
        downloadPluginsCommand = 208
    };

    //==============================================================================
    // The program's commands ("Manage Plugins" among them); null when there are none.
    virtual juce::ApplicationCommandManager* getCommandManager() { return nullptr; }
    // The program's one audio device manager (the default's own, unopened); it lives as long as the context.
    virtual juce::AudioDeviceManager& getAudioDeviceManager();
    // The preview player that store and library results play through; null when there is none.
    virtual AudioPlayer* getAudioPlayer() { return nullptr; }
    // The media library; null when there is none.
    virtual LibraryManager* getLibraryManager() { return nullptr; }
    // The update checker; null when there is none.
    virtual AutoUpdater* getAutoUpdater() { return nullptr; }

    //==============================================================================
    // The account cache: the "userData" tree and its fields.
    virtual juce::ValueTree getUserData() { return defaultUserData; }
    virtual juce::String getEmail() const { return {}; }
    virtual int getUserId() const { return -1; }
    virtual juce::String getUserName() const { return {}; }
    virtual float getBalance() const { return 0.0f; }
    bool isSignedIn() const { return getUserId() != -1; }
    // Gates the curator and administration screens only; the service must enforce administrator rights.
    virtual bool isPrivilegedAccount() const { return false; }
    // Takes a sign-in or account reply into the cache (never its "password").
    virtual void mergeUserData (const juce::ValueTree& reply) { juce::ignoreUnused (reply); }
    virtual void clearUserData() {}
    // False when nothing was written.
    virtual bool saveUserData() { return false; }

    //==============================================================================
    // Opens one of the library's windows for a processor; by default through the processor's store link.
    virtual void openLibraryWindow (StoreLink::LibraryWindow which, InternalPlugin& processor);

private:
    juce::ValueTree defaultUserData { "userData" };
    std::unique_ptr<juce::AudioDeviceManager> ownDeviceManager;
};
