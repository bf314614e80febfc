/*
 * Runs the standalone application object, its main window and the single-instance hand-over inside
 * a Google Test process, with fake audio devices and a data root of the test's own. Most
 * application tests take the shared data, give its device manager the fake type, and then start
 * the application, which must find those devices already there. Checks then go from the
 * application to its window, the editor inside it, and the processor and its tracks. Nothing runs
 * the message loop by itself, so change messages, notices and loads take effect while a test pumps
 * messages. Teardown goes the other way: application first, shared data after it.
 */
#include "app/MySharedData.h"
#include "app/standalone/InstanceHandOver.h"
#include "app/standalone/QM_PluginStandaloneApp.h"
#include "effects/BuiltInCatalogue.h"
#include "framework/ShowMessage.h"
#include "ui/editor/EditorMainMenu.h"
#include "support/ScreenTestSupport.h"
#include "ui/chain/ControlsContainer.h"
#include "ui/chain/EffectRowUI.h"
#include "looper/RivettaProcessor.h"
#include "looper/SamplePlayer.h"
#include "platform/Clock.h"
#include "support/FakeAudioDeviceType.h"
#include "support/MouseTestSupport.h"
#include "support/RenderTestSupport.h"
#include "support/WavFixtures.h"
#include "support/TempDataRoot.h"
#include "ui/editor/AP_Editor.h"
#include "ui/editor/AP_Layout.h"
#include "ui/editor/AudioNodeUI.h"
#include "ui/toolkit/PresetsComboBox.h"
#include "ui/editor/LoopSpaceDisplay.h"
#include "ui/editor/PadDetailsRow.h"
#include "ui/editor/RivettaControlPanel.h"
#include "ui/editor/Rivetta_Editor.h"
#include "ui/editor/SamplePlayerUI.h"
#include "ui/editor/SamplerPad.h"
#include "ui/editor/SimpleHolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
using rivetta::test::DataRootTest;
using rivetta::test::FakeAudioDeviceType;
using rivetta::test::pumpMessages;
using rivetta::test::pumpUntil;
using rivetta::test::TempDataRoot;

// JUCE counts a process as a standalone application when this function pointer is not null, and
// does not call it to find out. Returning nullptr is therefore enough: start() builds the
// application object itself.
juce::JUCEApplicationBase* createNoApplication() { return nullptr; }

// Runs the application object the way JUCE's start-up does, minus the process-wide parts (the message
// loop is the test's own): the program counts as a standalone application meanwhile.
class StandaloneShell : public DataRootTest
{
protected:
    // Set in the constructor, so the standalone answer already holds when a test body builds its
    // first object, be it the shared data, a processor or the application.
    StandaloneShell() { juce::JUCEApplicationBase::createInstance = &createNoApplication; }

    // Runs before the members and the DataRootTest base are destroyed, so the application shuts
    // down while the shared data in `data` and the test's data root still exist. The pointer is
    // cleared last, because shutdown should still see a standalone program, and tests of other
    // fixtures in this process must not.
    ~StandaloneShell() override
    {
        // A test that shuts the application down itself also resets `app`, and this check then
        // keeps shutdown() from running a second time.
        if (app != nullptr)
            app->shutdown();
        app = nullptr;
        juce::JUCEApplicationBase::createInstance = nullptr;
    }

    // The fake device type becomes the device manager's only type; with no names there is no device at all.
    std::shared_ptr<FakeAudioDeviceType::Stats> useFakeDevices (juce::StringArray names = { "Fake Device", "Other Fake Device" })
    {
        // Held here, so that the shell finds this shared data with its fake devices.
        data = getSharedData();
        auto type = std::make_unique<FakeAudioDeviceType> (std::move (names));
        // Fetched before the move below, which leaves `type` null. The shared pointer lets a test
        // read the block counter after the device manager has taken the type over.
        auto stats = type->getStats();
        data->getAudioDeviceManager()->addAudioDeviceType (std::move (type));
        return stats;
    }

    // Puts a device set-up into the settings file of the current data root. Call it before
    // useFakeDevices(): the shared data reads the settings as it is made, so a later write would
    // go unseen.
    static void writeSettings (const juce::String& deviceSetup)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile file (AppFolders::getSettingsFileFolder().getChildFile ("Rivetta.settings"), options);
        file.setValue ("DEVICESETUP", deviceSetup);
        // A fatal assertion leaves just this helper. The calling test is marked as failed but
        // carries on with its next line.
        ASSERT_TRUE (file.save());
    }

    // Stands in for a launch with an empty command line. Devices have to be in place by now, since
    // initialise() opens one and prepares the processor for it.
    void start()
    {
        app = std::make_unique<QM_PluginStandaloneApp>();
        app->initialise ({});
    }

    static bool needsDisplay() { return ! QM_PluginStandaloneApp::hasDisplay(); }

    // Keeps the shared data alive past the application's shutdown, so a test can still ask its
    // device manager about the outcome. A test that needs the settings written or a fresh instance
    // made must let go of this pointer as well as of `app`.
    std::shared_ptr<MySharedData> data;
    std::unique_ptr<QM_PluginStandaloneApp> app;
};

// A macro and not a function, because GTEST_SKIP() returns from the function it stands in. Inside
// a helper it would end the helper and the test body would go on without a display.
#define SKIP_WITHOUT_DISPLAY() \
    if (needsDisplay())        \
    GTEST_SKIP() << "no display (run under xvfb-run)"

// Looks through the desktop's top-level components, where JUCE puts alert windows, and compares
// the component name, which an AlertWindow takes from its title. Gives the first match, or nullptr
// when there is none, so it can serve as a condition to pump on.
juce::AlertWindow* findAlert (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->getName() == title)
                return alert;
    return nullptr;
}

// Counts alert windows whatever their title, so an extra box with another text shows up as well,
// which findAlert() would miss.
int countAlerts()
{
    int n = 0;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)) != nullptr)
            ++n;
    return n;
}

//==============================================================================
TEST_F (StandaloneShell, NamesItselfAndAllowsOneInstance)
{
    // Built without initialise(), so no window or device is opened and the test needs no display.
    QM_PluginStandaloneApp shell;
    EXPECT_EQ (shell.getApplicationName(), "QM Rivetta");
    EXPECT_EQ (shell.getApplicationVersion(), "8.28");
    EXPECT_FALSE (shell.moreThanOneInstanceAllowed());
}

TEST_F (StandaloneShell, OpensTheDefaultDeviceAndTheMainWindowWithoutSavedState)
{
    SKIP_WITHOUT_DISPLAY();
    const auto stats = useFakeDevices();
    start();

    auto* window = app->getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Rivetta");
    EXPECT_EQ (window->getTitleBarHeight(), 15);
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_GE (window->getWidth(), 500);
    EXPECT_GE (window->getHeight(), 200);
    // The editor is the window's content itself, with no wrapper between them. Later tests rely on
    // this when they cast the content component to AP_Editor.
    EXPECT_EQ (window->getContentComponent(), window->getEditor());

    auto* device = getSharedData()->getAudioDeviceManager()->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Fake Device");

    auto* processor = app->getProcessor();
    ASSERT_NE (processor, nullptr);
    // Compared with what the open device reports and not with fixed numbers: the processor has to
    // be prepared for the rate and block size the device really runs at.
    EXPECT_EQ (processor->getSampleRate(), device->getCurrentSampleRate());
    EXPECT_EQ (processor->getBlockSize(), device->getCurrentBufferSizeSamples());
    EXPECT_TRUE (processor->hasEffectsHost());
    EXPECT_EQ (processor->getPlayHead(), &getSharedData()->playHead);
    EXPECT_EQ (app->getPlayer().getCurrentProcessor(), processor);

    // The device drives the processor.
    EXPECT_TRUE (pumpUntil ([&] { return stats->blocks.load() > 10; }));
}

TEST_F (StandaloneShell, SavedDeviceStateOpensThatDeviceElseTheDefault)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* name;
        juce::String saved;
        const char* device;
        double rate;
        int blockSize;
    };

    // The last three rows must all fall back to 44100 Hz and 512 samples. One text is cut off
    // inside an attribute. One is well-formed under another tag name, and its 22050 must not be
    // picked up. One names a device that is not in the fake list, and its 22050 must not be
    // carried over to the default device either.
    const Case cases[] = {
        { "saved 48 kHz / 256",
          "<DEVICESETUP deviceType=\"Fake Audio\" audioOutputDeviceName=\"Other Fake Device\" "
          "audioInputDeviceName=\"Other Fake Device\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"256\"/>",
          "Other Fake Device", 48000.0, 256 },
        { "nothing saved", {}, "Fake Device", 44100.0, 512 },
        { "unparsable", "<DEVICESETUP deviceType=\"Fake", "Fake Device", 44100.0, 512 },
        { "another element", "<SOMETHING audioDeviceRate=\"22050\"/>", "Fake Device", 44100.0, 512 },
        { "saved device is gone",
          "<DEVICESETUP deviceType=\"Fake Audio\" audioOutputDeviceName=\"Unplugged\" audioDeviceRate=\"22050.0\"/>",
          "Fake Device", 44100.0, 512 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A data root for this case alone, so settings left by the case before cannot be read. It
        // is made ahead of the settings file and lives until the end of the loop body, after the
        // shared data has been released.
        TempDataRoot root;
        if (c.saved.isNotEmpty())
            writeSettings (c.saved);

        useFakeDevices();
        start();

        auto* device = getSharedData()->getAudioDeviceManager()->getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getName(), c.device);
        EXPECT_EQ (app->getProcessor()->getSampleRate(), c.rate);
        EXPECT_EQ (app->getProcessor()->getBlockSize(), c.blockSize);
        EXPECT_EQ (getSharedData()->deviceSetup.getSampleRate(), c.rate);
        EXPECT_EQ (getSharedData()->deviceSetup.getBufferSize(), c.blockSize);

        // The order matters: shut down, delete the application, then drop the last hold on the
        // shared data. If `data` were kept, the next case would get the same instance back, with
        // this case's settings and device. The pumping lets messages already queued run out before
        // the data root goes.
        app->shutdown();
        app = nullptr;
        data = nullptr;
        pumpMessages (20);
    }
}

TEST_F (StandaloneShell, DeviceChangePreparesAtTheDeviceRateAndQuittingKeepsTheChoice)
{
    SKIP_WITHOUT_DISPLAY();
    useFakeDevices();
    start();

    auto* manager = getSharedData()->getAudioDeviceManager();
    auto setup = manager->getAudioDeviceSetup();
    setup.sampleRate = 22050.0;
    setup.bufferSize = 256;
    // The default device runs at 44100 Hz and 512 samples, so 22050 and 256 are both real changes.
    // The second argument marks the set-up as chosen by the user, which is what makes the device
    // manager include it in the state it saves. The returned string is an error text, empty on
    // success.
    ASSERT_TRUE (manager->setAudioDeviceSetup (setup, true).isEmpty());

    // The listener runs after the change message; it must not prepare for a rate the device does not run.
    pumpMessages (100);
    auto* processor = app->getProcessor();
    EXPECT_EQ (processor->getSampleRate(), 22050.0);
    EXPECT_EQ (processor->getBlockSize(), 256);
    EXPECT_EQ (getSharedData()->deviceSetup.getSampleRate(), 22050.0);
    EXPECT_EQ (getSharedData()->deviceSetup.getBufferSize(), 256);

    // Another start shows one message box; nothing else changes.
    auto* window = app->getWindow();
    app->anotherInstanceStarted ({});
    // The box may come up after the call has returned, so the test pumps until it is there and
    // does not look at once.
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Another Instance Running") != nullptr; }));
    auto* alert = findAlert ("Another Instance Running");
    EXPECT_EQ (alert->getNumButtons(), 1);
    EXPECT_EQ (countAlerts(), 1);
    EXPECT_EQ (app->getWindow(), window);
    EXPECT_EQ (app->getProcessor(), processor);
    EXPECT_EQ (processor->getSampleRate(), 22050.0);
    EXPECT_TRUE (window->isVisible());

    // Closing the main window quits; once the shell is gone the settings hold the device chosen.
    window->closeButtonPressed();
    // The window is hidden here but not deleted, so the pointer still holds. Quitting merely posts
    // JUCE's stop message. The test has to call shutdown() itself, as JUCE would once its loop had
    // ended.
    EXPECT_FALSE (window->isVisible());
    EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());

    app->shutdown();
    EXPECT_EQ (app->getWindow(), nullptr);
    EXPECT_EQ (app->getProcessor(), nullptr);
    // Reading through `manager` is still valid because `data` holds the shared data that owns it.
    // This shows that shutdown() closes the device itself and does not leave that to the
    // destruction of the shared data.
    EXPECT_EQ (manager->getCurrentAudioDevice(), nullptr);
    app = nullptr;
    // With the application and the test's own pointer gone, nobody else may own the shared data. A
    // leftover owner would keep it alive, and the settings file read below might not be in its
    // final state.
    std::weak_ptr<MySharedData> weakData (data);
    data = nullptr;
    EXPECT_TRUE (weakData.expired());

    const auto settingsFile = AppFolders::getSettingsFileFolder().getChildFile ("Rivetta.settings");
    EXPECT_EQ (settingsFile, dataRoot.getAppData().getChildFile ("Quillmarsh Software/Settings/Rivetta.settings"));
    ASSERT_TRUE (settingsFile.existsAsFile());
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    const juce::PropertiesFile reread (settingsFile, options);
    const auto saved = reread.getValue ("DEVICESETUP");

    // The device state is XML text stored as a value inside an XML settings file, and it has to be
    // a single line there.
    EXPECT_FALSE (saved.containsAnyOf ("\r\n"));
    const auto state = juce::parseXML (saved);
    ASSERT_NE (state, nullptr) << settingsFile.loadFileAsString();
    EXPECT_EQ (state->getTagName(), "DEVICESETUP");
    // The name was not touched by the change above. It is saved all the same, so the next start
    // finds the device as well as its rate and buffer size.
    EXPECT_EQ (state->getStringAttribute ("audioOutputDeviceName"), "Fake Device");
    EXPECT_EQ (state->getDoubleAttribute ("audioDeviceRate"), 22050.0);
    EXPECT_EQ (state->getIntAttribute ("audioDeviceBufferSize"), 256);
}

TEST_F (StandaloneShell, RunsWithoutAnyAudioDevice)
{
    SKIP_WITHOUT_DISPLAY();
    // An empty name list gives a device type that offers nothing to open, and the start has to
    // cope with having no current device.
    useFakeDevices ({});
    start();

    EXPECT_EQ (getSharedData()->getAudioDeviceManager()->getCurrentAudioDevice(), nullptr);
    ASSERT_NE (app->getWindow(), nullptr);
    ASSERT_NE (app->getProcessor(), nullptr);
    EXPECT_EQ (app->getProcessor()->getSampleRate(), 44100.0);
    EXPECT_EQ (app->getProcessor()->getBlockSize(), 512);
    EXPECT_EQ (getSharedData()->deviceSetup.getSampleRate(), 44100.0);

    // A device change that finds no device keeps the least usable values.
    getSharedData()->getAudioDeviceManager()->sendChangeMessage();
    // sendChangeMessage() just queues the call to the listeners, so without this the checks below
    // would look at values from before the change was handled.
    pumpMessages (100);
    EXPECT_EQ (app->getProcessor()->getSampleRate(), 44100.0);
    EXPECT_TRUE (app->getWindow()->isVisible());
}

//==============================================================================
// A processor whose editor has a chosen size.
class SizedProcessor : public juce::AudioProcessor
{
public:
    SizedProcessor (int w, int h) : width (w), height (h) {}

    const juce::String getName() const override { return "Sized"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override
    {
        // The generic editor picks a size of its own when made, so the chosen size is set
        // afterwards. The caller owns the returned editor.
        auto* editor = new juce::GenericAudioProcessorEditor (*this);
        editor->setSize (width, height);
        return editor;
    }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    int width, height;
};

TEST_F (StandaloneShell, MainWindowIsAtLeast500By200AndOtherwiseFollowsItsEditor)
{
    SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        int editorWidth, editorHeight, windowWidth, windowHeight;
        bool editorKeepsItsSize;
    };

    // The frame adds 4 pixels on either side, 4 at the bottom, and 4 plus a 15 pixel title bar at
    // the top: 8 across and 23 down. A 300 x 100 editor would need 308 x 123, so both minimums
    // apply. 120 x 450 needs 128 x 473, so just the width is raised to 500. 800 x 600 gives 808 x
    // 623 and the editor keeps its size, as no minimum stretches it.
    const Case cases[] = {
        { 300, 100, 500, 200, false },
        { 120, 450, 500, 450 + 15 + 8, false },
        { 800, 600, 800 + 8, 600 + 15 + 8, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.editorWidth) + " x " + juce::String (c.editorHeight));
        SizedProcessor processor (c.editorWidth, c.editorHeight);
        {
            // Scoped more tightly than the processor, because the editor in the window refers to
            // it. The check after the block then shows that the window deleted its editor on the
            // way out.
            QM_Plugin_Standalone_Window window (processor);
            EXPECT_EQ (window.getName(), "Sized");
            EXPECT_EQ (window.getTitleBarHeight(), 15);
            EXPECT_EQ (window.getWidth(), c.windowWidth);
            EXPECT_EQ (window.getHeight(), c.windowHeight);
            EXPECT_TRUE (window.isResizable());
            EXPECT_FALSE (window.isUsingNativeTitleBar());
            ASSERT_NE (window.getEditor(), nullptr);
            EXPECT_EQ (processor.getActiveEditor(), window.getEditor());
            if (c.editorKeepsItsSize)
            {
                EXPECT_EQ (window.getEditor()->getWidth(), c.editorWidth);
                EXPECT_EQ (window.getEditor()->getHeight(), c.editorHeight);
            }
        }
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
}

//==============================================================================
class HandOver : public DataRootTest
{
};

TEST_F (HandOver, LaterStartReachesTheRunningInstance)
{
    const auto name = InstanceHandOver::nameFor ("QM Rivetta");
    EXPECT_TRUE (name.startsWith ("QM Rivetta."));

    juce::StringArray heard;
    {
        InstanceHandOver first (name);
        first.onAnotherInstance = [&heard] (const juce::String& commandLine) { heard.add (commandLine); };
        ASSERT_TRUE (first.claim());

        InstanceHandOver second (name);
        // `first` already holds the name, so the claim fails, and that is what tells a later start
        // to send its command line over instead of running.
        EXPECT_FALSE (second.claim());
        EXPECT_EQ (second.notifyRunningInstance ("--open song"), InstanceHandOver::Notified::yes);
        EXPECT_EQ (second.notifyRunningInstance ({}), InstanceHandOver::Notified::yes);
        // Both calls have to arrive, in the order sent. The empty command line counts too: a start
        // without arguments still has to be noticed, and is heard as an empty string.
        ASSERT_TRUE (pumpUntil ([&] { return heard.size() == 2; }));
        EXPECT_EQ (heard[0], "--open song");
        EXPECT_EQ (heard[1], "");

        // Another data root is another program set-up: it runs on its own.
        TempDataRoot otherRoot;
        // Same program name, but nameFor() now gives another result because the data root has
        // changed. The claim succeeds although `first` is still alive and holding its own name.
        InstanceHandOver elsewhere (InstanceHandOver::nameFor ("QM Rivetta"));
        EXPECT_TRUE (elsewhere.claim());
    }

    // Once the running instance has gone, the next start runs.
    InstanceHandOver next (name);
    // `first` was destroyed at the end of the block above, which frees the name with no explicit
    // release.
    EXPECT_TRUE (next.claim());
    InstanceHandOver nobody (name + ".none");
    EXPECT_EQ (nobody.notifyRunningInstance ("x", 200), InstanceHandOver::Notified::no);
}

TEST_F (HandOver, NeitherSideTalksToAnotherUser)
{
    const auto name = InstanceHandOver::nameFor ("QM Rivetta");
    // Any number other than the real user id will do. Overriding `sameUser` on one side makes that
    // side take its peer for a stranger, so both directions can be tested without a second
    // account.
    const auto someoneElse = (unsigned int) getuid() + 1;
    juce::StringArray heard;

    // the name is held by a process of another user: nothing is sent, and this start runs on its own
    InstanceHandOver first (name);
    first.onAnotherInstance = [&heard] (const juce::String& commandLine) { heard.add (commandLine); };
    ASSERT_TRUE (first.claim());

    InstanceHandOver second (name);
    second.sameUser = someoneElse;
    EXPECT_FALSE (second.claim());
    // Here the sender does the refusing: it sees that the holder of the name is not its expected
    // user and reports that as a result of its own, distinct from `no`.
    EXPECT_EQ (second.notifyRunningInstance ("--open secret"), InstanceHandOver::Notified::anotherUser);

    // a caller of another user is not heard
    first.sameUser = someoneElse;
    InstanceHandOver third (name);
    // `third` keeps its default user and is willing to send, so this time the refusal lies with
    // `first`. The caller just learns that it was not heard.
    EXPECT_EQ (third.notifyRunningInstance ("--open song", 300), InstanceHandOver::Notified::no);
    pumpMessages (50);
    // Covers both halves of the test, since the callback has been in place from the start. The
    // pumping before it gives a late delivery the chance to show up.
    EXPECT_TRUE (heard.isEmpty());
}
} // namespace

namespace
{
// Depth first, with the root itself included and a parent listed ahead of its children. The
// dynamic cast also matches classes derived from Type.
template <typename Type>
juce::Array<Type*> findAll (juce::Component& root)
{
    juce::Array<Type*> found;
    if (auto* match = dynamic_cast<Type*> (&root))
        found.add (match);
    for (auto* child : root.getChildren())
        found.addArray (findAll<Type> (*child));
    return found;
}

// Shown, not empty and on screen inside the editor.
testing::AssertionResult showsInside (juce::Component* c, juce::Component& editor)
{
    // A null component is reported as a failure and not dereferenced, so the result of a failed
    // cast or lookup can be passed straight in. Below, the whole rectangle has to lie inside the
    // editor: a component that is partly cut off fails.
    if (c == nullptr)
        return testing::AssertionFailure() << "missing";
    const auto screen = c->getScreenBounds();
    if (! c->isShowing() || screen.isEmpty() || ! editor.getScreenBounds().contains (screen))
        return testing::AssertionFailure() << c->getName() << " at " << screen.toString() << ", showing " << (int) c->isShowing()
                                           << ", editor at " << editor.getScreenBounds().toString();
    return testing::AssertionSuccess();
}
} // namespace

TEST_F (StandaloneShell, OpensTheLoopersMainScreen)
{
    SKIP_WITHOUT_DISPLAY();
    const auto stats = useFakeDevices();
    start();

    auto* window = app->getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Rivetta");
    EXPECT_EQ (window->getWidth(), 766);
    EXPECT_EQ (window->getHeight(), 607);
    auto* editor = dynamic_cast<AP_Editor*> (window->getContentComponent());
    ASSERT_NE (editor, nullptr);
    // The window's 766 x 607 less the frame: 766 - 8 = 758 and 607 - 23 = 584. The content starts
    // at x = 4 and y = 4 + 15 = 19.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (4, 19, 758, 584));

    auto& frame = editor->getLayout();
    EXPECT_TRUE (showsInside (&frame.getPresetCombo(), *editor));
    for (auto* widget : frame.getTopBarComponents())
        EXPECT_TRUE (showsInside (widget, *editor));
    ASSERT_EQ (frame.getTopBarComponents().size(), 5);
    EXPECT_EQ (dynamic_cast<juce::Label*> (frame.getTopBarComponents()[0])->getText(), "in");
    EXPECT_EQ (dynamic_cast<juce::Label*> (frame.getTopBarComponents()[2])->getText(), "out");

    auto* screen = dynamic_cast<Rivetta_Editor*> (editor->getContent());
    ASSERT_NE (screen, nullptr);
    EXPECT_EQ (editor->getLocalArea (screen, screen->getLocalBounds()).getPosition(), juce::Point<int> (4, 26));

    auto* processor = app->getProcessor();
    ASSERT_NE (processor, nullptr);
    EXPECT_TRUE (showsInside (&screen->getLoopDisplay(), *editor));
    EXPECT_TRUE (showsInside (&screen->getControlPanel(), *editor));
    EXPECT_EQ (findAll<SamplerPad> (*screen).size(), processor->getNumTracks());
    ASSERT_EQ (screen->getPads().size(), 1);
    EXPECT_TRUE (showsInside (screen->getPads()[0], *editor));

    // The details row: the selected track's holders, controls container and effect rows, side by side.
    auto& details = screen->getPadDetails();
    EXPECT_TRUE (showsInside (&details, *editor));
    auto* track = processor->getSelectedTrack();
    ASSERT_NE (track, nullptr);
    const auto& boxes = details.getChainRow().getRows();
    // Three fixed boxes come first: the mixing holder, the transport holder and the controls
    // container. One effect row per slot of the track's effects host follows, which is why the
    // loop below starts at 3.
    ASSERT_EQ (boxes.size(), 3 + track->getEffectsHost()->getNumSlots());
    EXPECT_NE (dynamic_cast<SimpleHolder*> (boxes[0]), nullptr);
    EXPECT_NE (dynamic_cast<SamplePlayerUI*> (dynamic_cast<SimpleHolder*> (boxes[1])->getChild()), nullptr);
    EXPECT_NE (dynamic_cast<ControlsContainer*> (boxes[2]), nullptr);
    for (int i = 3; i < boxes.size(); ++i)
        EXPECT_NE (dynamic_cast<EffectRowUI*> (boxes[i]), nullptr) << i;
    for (int i = 0; i < boxes.size(); ++i)
    {
        // the row scrolls: a box past the details row's width is shown once scrolled to
        auto& viewport = details.getViewport();
        // The box's right edge in the coordinates of the scrolled content. The view is then moved
        // so that this edge meets its own right edge: with a view 700 wide, an edge at 900 scrolls
        // to 200, while one at 300 gives -400 and is held at 0.
        const auto right = viewport.getViewedComponent()->getLocalPoint (boxes[i], juce::Point<int> (boxes[i]->getWidth(), 0)).x;
        viewport.setViewPosition (juce::jmax (0, right - viewport.getViewWidth()), 0);
        EXPECT_TRUE (showsInside (boxes[i], *editor)) << i;
        if (i > 0)
            EXPECT_GE (boxes[i]->getX(), boxes[i - 1]->getRight()) << i;
    }

    EXPECT_TRUE (pumpUntil ([&] { return stats->blocks.load() > 10; }));

    // The processor reads its settings on a thread after start and takes no command until it is done: a
    // click before then is lost, so wait for it, however long a loaded machine takes.
    ASSERT_TRUE (pumpUntil ([&] { return ! processor->isLoading(); }, 30000));

    // "Add New Loop" on the front panel gives a second track and a second pad.
    auto& add = screen->getControlPanel().addNewButton;
    {
        rivetta::test::PeerMouse mouse (add);
        mouse.clickAt (add.getLocalBounds().getCentre().toFloat());
    }
    // Waits for the track and the pad together, since the pad may appear later than the track it
    // belongs to.
    ASSERT_TRUE (pumpUntil ([&] { return processor->getNumTracks() == 2 && screen->getPads().size() == 2; }));
    auto* pad = screen->getPads()[1];
    EXPECT_TRUE (showsInside (pad, *editor));
    auto* launch = pad->getLaunchParameter();
    ASSERT_NE (launch, nullptr);
    EXPECT_EQ (pad->getPlayer(), processor->getTrack (1));

    // A new loop is empty and unarmed, and its pad would offer the "Load" menu instead: armed, it launches.
    processor->getTrack (1)->armToRecord = true;
    // The new track must also have become the selected one before its pad is clicked, or the click
    // could land in the middle of that change.
    ASSERT_TRUE (pumpUntil ([&] { return processor->getSelectedTrack() == processor->getTrack (1); }));
    pumpMessages (100);
    rivetta::test::PeerMouse padMouse (*pad);
    padMouse.move ({ 5, 5 });
    {
        // A click, however long a loaded machine takes to handle it: Launch held for two seconds clears the track.
        const Clock::ScopedInjectedTime click (Clock::getMillisecondCounter());
        padMouse.press ({ 5, 5 });
        // The launch parameter follows the mouse button at once, with no pumping in between. The
        // gesture value is true just between press and release.
        EXPECT_EQ (launch->getValue(), 1.0f);
        EXPECT_TRUE ((bool) launch->getValueObject()->getGestureValue().getValue());
        padMouse.release ({ 5, 5 });
        EXPECT_FALSE ((bool) launch->getValueObject()->getGestureValue().getValue());
    }
}

TEST_F (StandaloneShell, DetailsRowShowsTheTracksMixingAndTransportPanels)
{
    SKIP_WITHOUT_DISPLAY();
    const auto stats = useFakeDevices();
    start();

    auto* window = app->getWindow();
    ASSERT_NE (window, nullptr);
    auto* editor = dynamic_cast<AP_Editor*> (window->getContentComponent());
    ASSERT_NE (editor, nullptr);
    auto* screen = dynamic_cast<Rivetta_Editor*> (editor->getContent());
    ASSERT_NE (screen, nullptr);
    auto* processor = app->getProcessor();
    ASSERT_NE (processor, nullptr);
    auto* track = processor->getTrack (0);
    ASSERT_NE (track, nullptr);

    const auto& boxes = screen->getPadDetails().getChainRow().getRows();
    ASSERT_GE (boxes.size(), 2);
    auto* mixingHolder = dynamic_cast<SimpleHolder*> (boxes[0]);
    auto* transportHolder = dynamic_cast<SimpleHolder*> (boxes[1]);
    ASSERT_NE (mixingHolder, nullptr);
    ASSERT_NE (transportHolder, nullptr);

    auto* mixing = dynamic_cast<AudioNodeUI*> (mixingHolder->getChild());
    ASSERT_NE (mixing, nullptr);
    // Compares addresses: the panel has to work on this track's own node, not on another with
    // equal settings.
    EXPECT_EQ (&mixing->getNode(), &track->node);

    auto* transport = dynamic_cast<SamplePlayerUI*> (transportHolder->getChild());
    ASSERT_NE (transport, nullptr);
    EXPECT_EQ (&transport->getTrack(), track);

    auto& waveform = transport->getWaveform();
    for (auto* control : std::initializer_list<juce::Component*> { &waveform, &transport->getLaunchButton(), &transport->getPlayButton(),
                                                                   &transport->getStopButton(), &transport->getRecordButton(), &transport->getStackButton() })
        EXPECT_TRUE (showsInside (control, *editor));

    // Drawn before the clip is loaded, as the picture to compare with at the end.
    const auto empty = rivetta::test::render (waveform);

    const auto clip = rivetta::test::writeSine (dataRoot.getAppData().getChildFile ("two.wav"), 2.0);
    track->loadMediaFile (clip.getFullPathName());
    // Both conditions are needed: the audio has to be there and the track has to have finished its
    // work before Launch is pressed.
    ASSERT_TRUE (pumpUntil ([&] { return track->holdsAudio() && ! track->isBusy(); }));
    ASSERT_TRUE (pumpUntil ([&] { return stats->blocks.load() > 10; }));

    auto& launch = transport->getLaunchButton();
    {
        // a click, not a two-second hold, whatever the machine's load (see above)
        const Clock::ScopedInjectedTime click (Clock::getMillisecondCounter());
        rivetta::test::PeerMouse mouse (launch);
        const auto centre = launch.getLocalBounds().getCentre().toFloat();
        mouse.move (centre);
        mouse.press (centre);
        pumpMessages (50);
        mouse.release (centre);
    }

    // Counted after the release, and more than five further blocks must pass. The track therefore
    // has to go on playing once the button is up, and a start seen while it was held is not
    // enough.
    const auto blocksAfterRelease = stats->blocks.load();
    EXPECT_TRUE (pumpUntil ([&] { return stats->blocks.load() > blocksAfterRelease + 5 && track->isPlaying(); }));
    pumpMessages (100);
    EXPECT_TRUE (rivetta::test::rendersDiffer (empty, rivetta::test::render (waveform), waveform.getLocalBounds()));
}

namespace
{
// A built-in effect put into the first slot of the track's chain, as the effect menu does.
juce::AudioPluginInstance* loadIntoFirstSlot (SamplePlayer& track, const juce::String& effectName)
{
    // Finds the effect by its exact name among the built-in types and hands the chain a copy of
    // its description. Loading finishes later, so the slot is pumped until no request is pending
    // and a processor exists. An unknown name or a load that does not finish gives nullptr. The
    // chain should be empty beforehand, since the result is read from slot 0 whatever was added.
    juce::KnownPluginList builtIns;
    addBuiltInEffectTypes (builtIns);
    for (const auto& type : builtIns.getTypes())
        if (type.name == effectName)
            track.getEffectsHost()->addPlugin (std::make_unique<juce::PluginDescription> (type));

    auto* slot = track.getEffectsHost()->getSlot (0);
    if (slot == nullptr || ! pumpUntil ([slot] { return ! slot->isRequestPending() && slot->getProcessor() != nullptr; }))
        return nullptr;
    return slot->getProcessor();
}
} // namespace

TEST_F (StandaloneShell, TheMainFrameHasNoPowerOrLiveButtonAndAnEffectsFrameKeepsBoth)
{
    SKIP_WITHOUT_DISPLAY();
    useFakeDevices();
    start();

    auto* editor = dynamic_cast<AP_Editor*> (app->getWindow()->getContentComponent());
    ASSERT_NE (editor, nullptr);
    auto& frame = editor->getLayout();
    // In the main frame this button stands at x = 4, the place where an effect's frame has its
    // enable button. There the two 18 pixel buttons fill 4 to 22 and 22 to 40, and a gap of 4 puts
    // the previous-preset button at 44.
    EXPECT_EQ (frame.getPreviousPresetButton().getBounds(), juce::Rectangle<int> (4, 4, 18, 18));
    for (auto* button : { &frame.getEnableButton(), &frame.getLiveButton() })
    {
        EXPECT_FALSE (button->isShowing()) << button->getName();
        EXPECT_TRUE (button->getBounds().isEmpty()) << button->getName();
    }

    // An effect made while the program runs is no standalone processor: its frame has both.
    auto* track = app->getProcessor()->getSelectedTrack();
    ASSERT_NE (track, nullptr);
    auto* effect = loadIntoFirstSlot (*track, "Delay");
    ASSERT_NE (effect, nullptr);
    // The caller owns the editor. As a local it is deleted when the test body ends, before the
    // fixture takes down the application and with it the effect the editor refers to.
    std::unique_ptr<juce::AudioProcessorEditor> effectEditor (effect->createEditorIfNeeded());
    auto* effectFrame = dynamic_cast<AP_Editor*> (effectEditor.get());
    ASSERT_NE (effectFrame, nullptr);
    auto& layout = effectFrame->getLayout();
    EXPECT_EQ (layout.getEnableButton().getBounds(), juce::Rectangle<int> (4, 4, 18, 18));
    EXPECT_EQ (layout.getLiveButton().getBounds(), juce::Rectangle<int> (22, 4, 18, 18));
    EXPECT_TRUE (layout.getEnableButton().isVisible() && layout.getLiveButton().isVisible());
    EXPECT_EQ (layout.getPreviousPresetButton().getX(), 44);
}

namespace
{
// Collects the notices the program shows while it lives.
struct NoticeSink
{
    NoticeSink()
    {
        // The sink captures `this`, so the object must stay where it is while installed, and the
        // destructor has to put an empty sink back or a later notice would write into a dead
        // object.
        setMessageSink ([this] (const juce::String& text) { notices.add (text); });
    }
    ~NoticeSink() { setMessageSink ({}); }

    // Counts exact matches, so other notices can arrive in between without upsetting a test.
    int count (const juce::String& text) const
    {
        int n = 0;
        for (const auto& s : notices)
            n += s == text ? 1 : 0;
        return n;
    }

    juce::StringArray notices;
};
} // namespace

TEST_F (StandaloneShell, WithoutAnOutputDeviceOneNoticeSaysSoAndTheProgramStaysUsable)
{
    SKIP_WITHOUT_DISPLAY();
    // Installed before the start, because the notice about the missing device may already come up
    // while the application initialises.
    NoticeSink sink;
    useFakeDevices ({});
    start();

    const juce::String notice (QM_PluginStandaloneApp::noDeviceNotice);
    EXPECT_TRUE (notice.contains ("Audio & Midi"));
    ASSERT_TRUE (pumpUntil ([&] { return sink.count (notice) > 0; }));

    // Device changes that still find no device say nothing more.
    auto* manager = getSharedData()->getAudioDeviceManager();
    // JUCE merges change messages that are still waiting into one callback, so these two may reach
    // the listener as a single change.
    manager->sendChangeMessage();
    manager->sendChangeMessage();
    pumpMessages (100);
    EXPECT_EQ (sink.count (notice), 1) << sink.notices.joinIntoString ("\n");

    // The menus open and a clip loads.
    auto* editor = dynamic_cast<AP_Editor*> (app->getWindow()->getContentComponent());
    ASSERT_NE (editor, nullptr);
    EXPECT_GT (EditorMainMenu::createMenuFor (editor->getLayout()).getNumItems(), 0);
    EXPECT_TRUE (EditorMainMenu::openAudioSettings (*app->getProcessor()));
    // The settings screen is closed again before the clip is loaded, so it is not left open for
    // the rest of the test.
    rivetta::test::deleteOpenScreens();
    auto* track = app->getProcessor()->getSelectedTrack();
    ASSERT_NE (track, nullptr);
    track->loadMediaFile (rivetta::test::writeSine (dataRoot.getAppData().getChildFile ("clip.wav"), 1.0).getFullPathName());
    EXPECT_TRUE (pumpUntil ([&] { return track->holdsAudio() && ! track->isBusy(); }));
    EXPECT_EQ (sink.count (notice), 1);
}

TEST_F (StandaloneShell, AnOutputDeviceThatStopsGivesOneNoticeAndOneThatRunsNone)
{
    SKIP_WITHOUT_DISPLAY();
    NoticeSink sink;
    const auto stats = useFakeDevices();
    start();
    // Blocks must be arriving first, or the zero below would prove nothing: a device that had not
    // yet started could still bring up the notice.
    ASSERT_TRUE (pumpUntil ([&] { return stats->blocks.load() > 5; }));
    pumpMessages (50);
    const juce::String notice (QM_PluginStandaloneApp::noDeviceNotice);
    EXPECT_EQ (sink.count (notice), 0);

    auto* manager = getSharedData()->getAudioDeviceManager();
    auto* device = manager->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // Stops the device directly and not through the manager, which goes on listing it as current.
    // The notice therefore has to come from the device no longer running, and not from there being
    // none.
    device->stop();
    ASSERT_TRUE (pumpUntil ([&] { return sink.count (notice) > 0; }));
    manager->sendChangeMessage();
    pumpMessages (100);
    EXPECT_EQ (sink.count (notice), 1);

    // Running again, then stopping again: told again.
    auto setup = manager->getAudioDeviceSetup();
    // Going from 512 to 256 samples is a real change, so the manager sets the device up again and
    // it runs once more.
    setup.bufferSize = 256;
    ASSERT_TRUE (manager->setAudioDeviceSetup (setup, true).isEmpty());
    ASSERT_TRUE (pumpUntil ([&] { auto* d = manager->getCurrentAudioDevice(); return d != nullptr && d->isPlaying(); }));
    manager->sendChangeMessage();
    pumpMessages (100);
    // A running device adds no notice of its own, but it does end the earlier silence, as the
    // second stop below is reported again.
    EXPECT_EQ (sink.count (notice), 1);
    // Asked for afresh, because the set-up change may have replaced the device object that
    // `device` points to.
    manager->getCurrentAudioDevice()->stop();
    EXPECT_TRUE (pumpUntil ([&] { return sink.count (notice) == 2; }));
}
