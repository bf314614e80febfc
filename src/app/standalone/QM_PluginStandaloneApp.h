#pragma once

#include "app/standalone/InstanceHandOver.h"
#include "app/standalone/QM_Plugin_Standalone_Window.h"
#include "looper/RivettaProcessor.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

class MySharedData;

// The standalone program: opens the audio device from the saved state, runs the looper's main processor
// from it through an audio processor player with the MIDI inputs, and shows the processor's editor in
// the main window. A second start hands over to the running one, which only says so.
class QM_PluginStandaloneApp : public juce::JUCEApplication, public juce::ChangeListener
{
public:
    QM_PluginStandaloneApp();
    ~QM_PluginStandaloneApp() override;

    const juce::String getApplicationName() override;
    // The version number with two decimals, "8.28".
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    // Our own single-instance check runs here; JUCE's would lock one file for every user of the machine
    // and, on Linux, never reach the running instance.
    bool initialiseApp() override;

    RivettaProcessor* getProcessor() const noexcept { return processor.get(); }
    QM_Plugin_Standalone_Window* getWindow() const noexcept { return window.get(); }
    juce::AudioProcessorPlayer& getPlayer() noexcept { return player; }

    // Whether there is a display to open windows on.
    static bool hasDisplay();

    // What the user is told once when no output device runs.
    static const char* const noDeviceNotice;

private:
    void enableMidiInputs();
    // Tells the user once when no output device is open and running (none could be opened, or the one
    // open stopped), again only after one has run since.
    void checkOutputDevice();

    std::unique_ptr<RivettaProcessor> processor;
    std::unique_ptr<QM_Plugin_Standalone_Window> window;
    juce::AudioProcessorPlayer player;
    std::shared_ptr<MySharedData> sharedData;
    std::unique_ptr<InstanceHandOver> handOver;
    juce::AudioDeviceManager* listenedManager = nullptr;
    bool instanceCheckDone = false;
    bool noDeviceNoticeShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QM_PluginStandaloneApp)
};
