#include "app/standalone/QM_PluginStandaloneApp.h"
#include "app/AppConstants.h"
#include "app/MySharedData.h"
#include "app/PluginEntry.h"
#include "framework/ShowMessage.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <utility>

namespace
{
constexpr double leastSampleRate = 44100.0;
constexpr int leastBlockSize = 512;
} // namespace

const char* const QM_PluginStandaloneApp::noDeviceNotice = "The audio device could not be opened: open \"Audio & Midi\" in the menu to choose one";

QM_PluginStandaloneApp::QM_PluginStandaloneApp() = default;

QM_PluginStandaloneApp::~QM_PluginStandaloneApp()
{
    handOver = nullptr;
    sharedData = nullptr;
    window = nullptr;
    processor = nullptr;
}

const juce::String QM_PluginStandaloneApp::getApplicationName() { return applicationName; }

const juce::String QM_PluginStandaloneApp::getApplicationVersion() { return getProductVersionText(); }

bool QM_PluginStandaloneApp::moreThanOneInstanceAllowed()
{
    // Once our own check has decided, JUCE need not repeat it.
    return instanceCheckDone;
}

bool QM_PluginStandaloneApp::initialiseApp()
{
    if (! moreThanOneInstanceAllowed())
    {
        handOver = std::make_unique<InstanceHandOver> (InstanceHandOver::nameFor (getApplicationName()));

        if (! handOver->claim())
        {
            // A second start: the running instance hears of it, this one ends without opening anything.
            // A name held by another user's process is no instance of ours: this one runs normally.
            const auto notified = handOver->notifyRunningInstance (getCommandLineParameters());
            handOver = nullptr;

            if (notified != InstanceHandOver::Notified::anotherUser)
                return false;

            juce::Logger::writeToLog ("The instance name is held by another user's process; running on its own");
        }
        else
        {
            handOver->onAnotherInstance = [this] (const juce::String& commandLine) { anotherInstanceStarted (commandLine); };
        }
    }

    const juce::ScopedValueSetter<bool> decided (instanceCheckDone, true);
    // JUCEApplication adds only the macOS menu bar to this.
    return juce::JUCEApplicationBase::initialiseApp();
}

bool QM_PluginStandaloneApp::hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void QM_PluginStandaloneApp::initialise (const juce::String&)
{
    // A web peer that closes a connection while a request is written must fail that request, not end the
    // program (SIGPIPE's default).
    std::signal (SIGPIPE, SIG_IGN);

    // Without a display JUCE cannot place a window at all; there is nothing to show, so say so and end.
    if (! hasDisplay())
    {
        std::fprintf (stderr, "%s needs a display to run.\n", getApplicationName().toRawUTF8());
        setApplicationReturnValue (1);
        quit();
        return;
    }

    if (sharedData == nullptr)
        sharedData = getSharedData();

    sharedData->deviceSetup.set (leastSampleRate, leastBlockSize);

    sharedData->initAudioDevice();

    auto* manager = sharedData->getAudioDeviceManager();
    manager->addChangeListener (this);
    listenedManager = manager;

    // A processor takes its wrapper type from the one set for the next new plug-in on this thread; the
    // frame shows the standalone program's main processor no power or "Live" button by it. Effects made
    // later are no standalone processors.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    processor = createMainProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;

    juce::AudioDeviceManager::AudioDeviceSetup current;
    manager->getAudioDeviceSetup (current);
    if (current.sampleRate > 0.0)
        sharedData->deviceSetup.set (current);

    // Already the main instance: this only repeats its settings load, which starts once.
    processor->createEffectsHost();
    processor->setPlayHead (&sharedData->playHead);
    player.setProcessor (processor.get());
    enableMidiInputs();
    manager->addAudioCallback (&player);

    // Without any device the player never prepares it; the least rate and size keep it usable.
    if (manager->getCurrentAudioDevice() == nullptr)
        processor->prepareToPlay (leastSampleRate, leastBlockSize);

    window = nullptr;
    window = std::make_unique<QM_Plugin_Standalone_Window> (*processor);
    checkOutputDevice();
}

void QM_PluginStandaloneApp::checkOutputDevice()
{
    auto* device = listenedManager != nullptr ? listenedManager->getCurrentAudioDevice() : nullptr;
    const bool running = device != nullptr && device->isOpen() && device->isPlaying()
                         && ! device->getActiveOutputChannels().isZero();

    if (running)
    {
        noDeviceNoticeShown = false;
        return;
    }

    if (std::exchange (noDeviceNoticeShown, true))
        return;

    juce::Logger::writeToLog ("No audio output device runs"
                              + (device != nullptr ? " (" + device->getName() + " stopped)" : juce::String()));
    showMessage (noDeviceNotice);
}

void QM_PluginStandaloneApp::enableMidiInputs()
{
    if (sharedData == nullptr)
        return;

    auto* manager = sharedData->getAudioDeviceManager();

    // The device manager only calls back for inputs the user enabled, and never twice for one input.
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        manager->addMidiInputDeviceCallback (input.identifier, &player);
}

void QM_PluginStandaloneApp::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (listenedManager == nullptr || source != listenedManager)
        return;

    if (juce::JUCEApplicationBase::isStandaloneApp() && processor != nullptr)
    {
        auto rate = leastSampleRate;
        auto blockSize = leastBlockSize;

        // The device's own rate and size: preparing for anything else would misread every block.
        if (auto* device = listenedManager->getCurrentAudioDevice())
        {
            juce::AudioDeviceManager::AudioDeviceSetup current;
            listenedManager->getAudioDeviceSetup (current);
            sharedData->deviceSetup.set (current);

            rate = device->getCurrentSampleRate();
            blockSize = device->getCurrentBufferSizeSamples();
            if (! (rate > 0.0) || blockSize <= 0)
            {
                rate = leastSampleRate;
                blockSize = leastBlockSize;
            }
        }

        processor->prepareToPlay (rate, blockSize);
    }

    enableMidiInputs();
    checkOutputDevice();
}

void QM_PluginStandaloneApp::anotherInstanceStarted (const juce::String&)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::InfoIcon)
                                      .withTitle ("Another Instance Running")
                                      .withMessage ("There is another instance of " + getShortProductName()
                                                    + " running currently.")
                                      .withButton ("OK"),
                                  nullptr);
}

void QM_PluginStandaloneApp::systemRequestedQuit()
{
    if (window != nullptr)
        window->setVisible (false);

    quit();
}

void QM_PluginStandaloneApp::shutdown()
{
    if (listenedManager != nullptr)
        listenedManager->removeChangeListener (this);

    if (processor != nullptr)
        processor->suspendProcessing (true);

    player.setProcessor (nullptr);

    window = nullptr;
    processor = nullptr;

    if (listenedManager != nullptr)
    {
        // The manager outlives the player: it must hold no pointer to it.
        listenedManager->removeAudioCallback (&player);
        for (const auto& input : juce::MidiInput::getAvailableDevices())
            listenedManager->removeMidiInputDeviceCallback (input.identifier, &player);
        listenedManager->closeAudioDevice();
        listenedManager = nullptr;
    }

    handOver = nullptr;
}
