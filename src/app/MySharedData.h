#pragma once

#include "effects/BuiltInCatalogue.h"
#include "framework/EngineContext.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class AudioPlayer;
class AutoUpdater;
class LibraryManager;

// The one object of process-wide state: account cache, settings, known plug-ins, the program's commands
// and lazily made services, and the engine's shared context (play head, sample rate and block size, MIDI
// ring), whose parts it names as its own. Obtain it with getSharedData() and keep the reference; the last
// holder's release destroys it.
class MySharedData : public juce::ChangeListener, public juce::ApplicationCommandTarget
{
public:
    MySharedData();
    ~MySharedData() override;

    enum CommandIDs
    {
        managePluginsCommand = 204,
        downloadPluginsCommand = 208
    };

    //==============================================================================
    // Samples in one bar of the shared play head at the shared sample rate.
    int getSamplesPerBar();
    AudioPlayer* getAudioPlayer();
    // Created on first call; opening the device is the application shell's job.
    juce::AudioDeviceManager* getAudioDeviceManager();
    // Any thread; waits (100 ms steps) while another thread is creating it.
    LibraryManager* getLibraryManager();
    // The update checker, made again when it is missing. Message thread.
    AutoUpdater* getAutoUpdater();
    // Every description that is not an instrument: the built-in effects and external effect plug-ins.
    juce::Array<juce::PluginDescription> getEffectPluginTypes();
    void loadKnownPluginList();
    // Standalone only: opens the audio device (2 in, 2 out) from the saved "DEVICESETUP" state, else the
    // default devices, and takes its set-up as the shared one.
    void initAudioDevice();

    //==============================================================================
    // Account cache (message thread).
    juce::String getEmail() const;
    int getUserId() const;
    juce::String getUserName() const;
    float getBalance() const;
    bool isSignedIn() const { return getUserId() != -1; }
    // Gates the curator and administration screens only; the service must enforce administrator rights.
    bool isPrivilegedAccount() const;
    juce::ValueTree getProductTree();
    void saveWindowSize (const juce::String& windowName, juce::Rectangle<int> bounds);
    juce::Rectangle<int> getSavedWindowSize (const juce::String& windowName);
    // Takes every property of a reply except "password", then appends deep copies of its children.
    void mergeUserData (const juce::ValueTree& reply);
    void clearUserData();
    // Writes "user" through a temporary file; false when nothing was written (first ten seconds of
    // uptime, or a write error, which leaves the previous file as it was).
    bool saveUserData();
    void loadUserData();
    // The value tree stored in binary form in the named file of the "Midi Maps" folder; invalid when missing.
    juce::ValueTree loadMidiMap (const juce::String& fileName) const;

    // The text getEmail answers while no one is signed in.
    static const juce::String loggedOutEmail;

    //==============================================================================
    void installDownloadedZips();
    // The settings file, saved 3000 ms after its last change.
    juce::PropertiesFile* getSettings() const noexcept { return settings.get(); }
    // Saves the settings file when it has unsaved changes; false (logged) when that failed.
    bool saveSettingsIfNeeded();

    //==============================================================================
    // Hooks for parts that arrive later, and for tests.
    std::function<void()> openPluginListWindow;       // command 204
    std::function<bool (const juce::URL&)> launchUrl; // command 208; the link launcher when empty

    //==============================================================================
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    // The program's commands ("Manage Plugins" among them), for menus that offer them.
    juce::ApplicationCommandManager* getCommandManager() const noexcept { return commandManager.get(); }

    // The engine's context this shared data holds and hands out.
    std::shared_ptr<EngineContext> getEngineContext() const noexcept { return engine; }

    //==============================================================================
    const std::shared_ptr<EngineContext> engine = EngineContext::getProcess();
    juce::ValueTree userData { "userData" };
    juce::AudioPluginFormatManager& formatManager = engine->formatManager;
    juce::KnownPluginList& knownPluginList = engine->knownPluginList;
    MidiMonitorRing& midiMonitorRing = engine->midiMonitorRing;
    std::unique_ptr<juce::PropertiesFile> settings;
    std::atomic<juce::uint8>& sharedFlag = engine->sharedFlag;
    CustomPlayHead& playHead = engine->playHead;
    SharedDeviceSetup& deviceSetup = engine->deviceSetup;
    juce::String directory;

private:
    struct SettingsSaver;

    void openSettings();
    void moveLegacySettingsFile();
    void writeKnownPluginList();

    std::unique_ptr<AudioPlayer> audioPlayer;
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<AutoUpdater> autoUpdater;
    std::unique_ptr<LibraryManager> libraryManager;
    juce::CriticalSection libraryLock;
    std::unique_ptr<SettingsSaver> settingsSaver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MySharedData)
};

// The process-wide shared data, created on first request from any thread.
std::shared_ptr<MySharedData> getSharedData();

// Makes a StyleSheet the default look-and-feel unless it already is.
void ensureStyleSheet();

// Writes a crash trace as "crashLog" in the data root (see CrashLog); false when nothing was written.
bool writeCrashLog (const juce::String& trace);

// Unpacks every downloaded "*.zip" in the data root and deletes it.
void installDownloadedZips();
