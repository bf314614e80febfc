/*
 * Builds, serves and shuts down the program's shared state around the engine context. The
 * constructor opens the settings first, because later steps read values from them, then loads the
 * plug-in list and the account data. Change messages drive the rest: a settings change starts a
 * delayed save, a plug-in list change rewrites plugins.xml, and a device change updates the shared
 * set-up and an existing preview player. Services such as the device manager and the library
 * manager are made when first asked for, and the destructor stores the device state before the
 * final settings save.
 */
#include "app/MySharedData.h"
#include "app/AppConstants.h"
#include "app/CrashLog.h"
#include "library/ZipPackInstaller.h"
#include "framework/SharedInstance.h"
#include "library/AudioPlayer.h"
#include "library/LibraryManager.h"
#include "online/API_Adaptor.h"
#include "online/Account.h"
#include "online/AutoUpdater.h"
#include "online/ServiceSettings.h"
#include "platform/AppFolders.h"
#include "platform/LinkLauncher.h"
#include "platform/OutsideText.h"
#include "platform/SafePaths.h"
#include "ui/toolkit/StyleSheet.h"

//==============================================================================
// Saves the settings file a while after its last change, and reports a failed save.
struct MySharedData::SettingsSaver : public juce::ChangeListener, private juce::Timer
{
    explicit SettingsSaver (MySharedData& o) : owner (o) {}
    ~SettingsSaver() override { stopTimer(); }

    // Restarting the timer puts the save off again: changes at 0 s and 2 s give one save at about
    // 5 s.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { startTimer (delayMs); }
    void timerCallback() override
    {
        // A JUCE timer repeats until stopped, so this makes it fire once for each burst of
        // changes.
        stopTimer();
        owner.saveSettingsIfNeeded();
    }

    static constexpr int delayMs = 3000;
    MySharedData& owner;
};

namespace
{
// The program writes these files itself; they are never larger than this.
constexpr juce::int64 maxSettingsBytes = 16 * 1024 * 1024, maxPluginListBytes = 64 * 1024 * 1024;

// The file's XML. A file that is not empty and does not pass the outside-XML guard is moved aside, so
// it is never parsed again and what it holds is not lost when the program writes the file anew.
std::unique_ptr<juce::XmlElement> readXmlOrKeepAside (const juce::File& file, const juce::String& what, juce::int64 maxBytes)
{
    // A missing or empty file is a normal first start, not damage, so it gives null without being
    // moved or logged.
    if (! file.existsAsFile() || file.getSize() == 0)
        return {};

    juce::String why;
    if (auto xml = OutsideText::parseXmlFile (file, maxBytes, &why))
        return xml;

    const auto kept = SafePaths::keepAside (file, " (unreadable)");
    juce::Logger::writeToLog (what + " " + file.getFullPathName() + " could not be read (" + why + ")"
                              + (kept != juce::File() ? "; kept as " + kept.getFileName() : juce::String()));
    return {};
}
} // namespace

//==============================================================================
std::shared_ptr<MySharedData> getSharedData() { return getSharedInstance<MySharedData>(); }

// Does nothing when no message manager exists. From another thread the style sheet is made later,
// so it may not exist yet when this returns.
void ensureStyleSheet()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return;

    if (mm->isThisTheMessageThread())
        StyleSheet::getOrCreate();
    else
        juce::MessageManager::callAsync ([] { StyleSheet::getOrCreate(); });
}

//==============================================================================
const juce::String MySharedData::loggedOutEmail = Account::signedOutEmail;

MySharedData::MySharedData()
{
    // Exactly one style sheet: made the default here unless one already is. Only the message thread may
    // swap the look-and-feel; a first request from elsewhere posts it.
    ensureStyleSheet();

    const auto desktop = AppFolders::getDesktopFolder();
    directory = desktop == juce::File() ? juce::String() : desktop.getFullPathName();

    // Starting values, so that the shared set-up has a usable rate before a device reports its
    // own.
    deviceSetup.set (44100.0, 512);

    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    commandManager->registerAllCommandsForTarget (this);
    commandManager->setFirstCommandTarget (this);

    midiMonitorRing.reset();
    // The hook captures this object, while the engine context is shared and may live longer; the
    // destructor therefore clears it. The player is made when the hook first asks for it.
    engine->getPreviewSource = [this]() -> juce::AudioSource* { return getAudioPlayer(); };

    // The move has to come before openSettings, which reads the file at its new place.
    moveLegacySettingsFile();
    openSettings();

    autoUpdater = std::make_unique<AutoUpdater>();

    // Listening before the load means that changes made while loading are also written back to
    // plugins.xml.
    knownPluginList.addChangeListener (this);
    loadKnownPluginList();

    // A log left by the last run is converted before the handler is armed, since a new crash
    // truncates the same file.
    CrashLog::convertPending();
    CrashLog::installHandler();

    loadUserData();
    API_Adaptor::setAccountTree (userData);

    // Must follow openSettings, which sets the unpacking limit the installer works under.
    installDownloadedZips();
}

MySharedData::~MySharedData()
{
    engine->getPreviewSource = nullptr;
    autoUpdater = nullptr;
    knownPluginList.removeChangeListener (this);
    saveUserData();

    if (deviceManager != nullptr)
    {
        deviceManager->removeChangeListener (this);
        if (settings != nullptr)
        {
            // The device state goes into the settings before the save below, or it would be lost.
            // A null state is stored as empty text, which initAudioDevice does not log as refused.
            const auto state = deviceManager->createStateXml();
            settings->setValue ("DEVICESETUP",
                                state != nullptr ? state->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                 : juce::String());
        }
    }

    if (settings != nullptr)
    {
        // With the saver detached, the final save is made directly here instead of by a timer that
        // would no longer run.
        settings->removeChangeListener (settingsSaver.get());
        // Holding the lock keeps another thread from changing a value between the unsaved-changes
        // test and the save.
        const juce::ScopedLock sl (settings->getLock());
        saveSettingsIfNeeded();
    }
    settingsSaver = nullptr;

    libraryManager = nullptr;
    commandManager = nullptr;
    deviceManager = nullptr;
    audioPlayer = nullptr;
}

//==============================================================================
void MySharedData::moveLegacySettingsFile()
{
    const auto legacy = userDataRoot().getChildFile (getShortProductName() + ".");
    const auto target = settingsFolder().getChildFile (getShortProductName() + ".settings");
    // Comparing the two paths matters because the target is deleted below; were they the same
    // file, the settings themselves would go.
    if (! legacy.existsAsFile() || legacy == target)
        return;

    // The old file wins over one already at the new place. After a successful move it is gone, so
    // later starts return above.
    if (target.exists())
        target.deleteFile();
    target.getParentDirectory().createDirectory();
    if (! legacy.moveFileTo (target))
        juce::Logger::writeToLog ("Could not move the old settings file " + legacy.getFullPathName());
}

void MySharedData::openSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getShortProductName();
    options.filenameSuffix = ".settings";
    options.folderName = juce::String (AppFolders::companyFolderName) + "/Settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // saved by our own timer, so that a failure is noticed
    options.processLock = nullptr;

    // JUCE's properties file parses whatever it finds: a file that fails the outside-XML guard is kept
    // aside first, and the settings start fresh.
    const auto file = settingsPropertiesFile();
    // The parsed result is dropped, because PropertiesFile reads the file itself; the call is made
    // for its moving aside of a refused file.
    readXmlOrKeepAside (file, "The settings file", maxSettingsBytes);

    settings = std::make_unique<juce::PropertiesFile> (file, options);
    settingsSaver = std::make_unique<SettingsSaver> (*this);
    settings->addChangeListener (settingsSaver.get());

    // the most one downloaded pack may unpack to, in MiB; the default unless it is a whole number of
    // at most nine digits
    const auto packLimit = settings->getValue ("maxPackUnpackedMB").trim();
    // "500" gives 500 MiB, or 524288000 bytes after the shift. "1.5", "-3" and an empty text give
    // 0. Nine digits at most keep the shifted value near 10^15, well inside 64 bits.
    const auto packLimitMiB = packLimit.length() <= 9 && packLimit.containsOnly ("0123456789") ? packLimit.getLargeIntValue() : 0;
    ZipPackInstaller::setMaxUnpackedBytes (packLimitMiB << 20);
}

// True also means that there was nothing to save. Both the delayed timer and the destructor come
// through here.
bool MySharedData::saveSettingsIfNeeded()
{
    if (settings == nullptr || ! settings->needsToBeSaved())
        return true;
    if (settings->save())
        return true;
    juce::Logger::writeToLog ("Could not save the settings file " + settings->getFile().getFullPathName());
    return false;
}

//==============================================================================
void MySharedData::loadKnownPluginList()
{
    const auto file = userDataRoot().getChildFile ("plugins.xml");
    if (! file.existsAsFile())
    {
        file.getParentDirectory().createDirectory();
        file.create();
    }

    auto xml = readXmlOrKeepAside (file, "The plug-in list", maxPluginListBytes);
    // A refused file has just been moved aside, so an empty one takes its place.
    if (! file.existsAsFile())
        file.create();

    if (xml != nullptr)
    {
        knownPluginList.recreateFromXml (*xml);

        // Reading puts each entry first, reversing the file's order; add them again to restore it.
        const auto types = knownPluginList.getTypes();
        // The copy in types survives the clear. For a file holding A, B, C the list reads C, B, A;
        // adding C, then B, then A, each at the front, gives A, B, C again.
        knownPluginList.clear();
        for (const auto& type : types)
            knownPluginList.addType (type);
    }

    // Runs after the clear above, and also when there was no XML, so the built-in effects are
    // offered even with an empty or refused file.
    addBuiltInEffectTypes (knownPluginList);
}

// Reached through the list's change message, so code that alters the list need not save it. A
// failed write is logged and not reported to the caller.
void MySharedData::writeKnownPluginList()
{
    const auto file = userDataRoot().getChildFile ("plugins.xml");
    if (! file.existsAsFile())
    {
        file.getParentDirectory().createDirectory();
        file.create();
    }

    const auto xml = knownPluginList.createXml();
    if (xml == nullptr || ! xml->writeTo (file))
        juce::Logger::writeToLog ("Could not write " + file.getFullPathName());
}

juce::Array<juce::PluginDescription> MySharedData::getEffectPluginTypes() { return engine->getEffectPluginTypes(); }

// The leading colons pick the free function; without them the method would call itself endlessly.
void MySharedData::installDownloadedZips() { ::installDownloadedZips(); }

void installDownloadedZips() { ZipPackInstaller::installAll (userDataRoot()); }

bool writeCrashLog (const juce::String& trace) { return CrashLog::write (trace); }

//==============================================================================
int MySharedData::getSamplesPerBar() { return engine->getSamplesPerBar(); }

// The object keeps ownership, so the pointer is valid until the shared data is destroyed.
AudioPlayer* MySharedData::getAudioPlayer()
{
    if (audioPlayer == nullptr)
        audioPlayer = std::make_unique<AudioPlayer>();
    return audioPlayer.get();
}

// Registering as listener at creation is what brings later device changes to
// changeListenerCallback. No device is opened here; initAudioDevice does that.
juce::AudioDeviceManager* MySharedData::getAudioDeviceManager()
{
    if (deviceManager == nullptr)
    {
        deviceManager = std::make_unique<juce::AudioDeviceManager>();
        deviceManager->addChangeListener (this);
    }
    return deviceManager.get();
}

AutoUpdater* MySharedData::getAutoUpdater()
{
    if (autoUpdater == nullptr)
        autoUpdater = std::make_unique<AutoUpdater>();
    return autoUpdater.get();
}

LibraryManager* MySharedData::getLibraryManager()
{
    // The lock is held while the manager is constructed, so two threads asking at once cannot make
    // two. The waiting one then finds the finished manager.
    while (! libraryLock.tryEnter())
        juce::Thread::sleep (100);

    // The excluded folder is read when the manager is made; a later change of the setting does not
    // pass through here again.
    if (libraryManager == nullptr)
        libraryManager = std::make_unique<LibraryManager> (settings != nullptr ? settings->getValue ("excludedScanFolder")
                                                                               : juce::String());

    auto* result = libraryManager.get();
    libraryLock.exit();
    return result;
}

void MySharedData::initAudioDevice()
{
    auto* manager = getAudioDeviceManager();

    std::unique_ptr<juce::XmlElement> saved;
    if (settings != nullptr)
    {
        juce::String why;
        const auto text = settings->getValue ("DEVICESETUP");
        saved = OutsideText::parseXml (text, &why);
        if (saved == nullptr && text.isNotEmpty())
            juce::Logger::writeToLog ("The saved audio device set-up was refused (" + why + ")");
    }

    if (saved != nullptr)
        manager->initialise (2, 2, saved.get(), true, {}, nullptr);

    // Covers both no usable saved state and a saved state that opened no device.
    if (manager->getCurrentAudioDevice() == nullptr)
        manager->initialise (2, 2, nullptr, true, {}, nullptr);

    // Without any device the set-up has no rate; the shared rate keeps its last usable value then.
    juce::AudioDeviceManager::AudioDeviceSetup current;
    manager->getAudioDeviceSetup (current);
    // The set-up is taken directly because the manager's own change message arrives later, through
    // the message loop.
    if (current.sampleRate > 0.0)
        deviceSetup.set (current);
}

//==============================================================================
void MySharedData::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (deviceManager != nullptr && source == deviceManager.get())
    {
        juce::AudioDeviceManager::AudioDeviceSetup current;
        deviceManager->getAudioDeviceSetup (current);
        // A rate of zero means no open device; returning keeps the last usable set-up and spares
        // the player a zero rate.
        if (current.sampleRate == 0.0)
            return;

        deviceSetup.set (current);
        // An absent player is not created just to be told the rate.
        if (audioPlayer != nullptr)
            audioPlayer->prepareToPlay (current.bufferSize, current.sampleRate);
    }
    else if (source == &knownPluginList)
    {
        writeKnownPluginList();
    }
}

// Registration in the constructor asks for these ids and then calls getCommandInfo for each, so a
// new command needs an entry in both, and a branch in perform.
void MySharedData::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.add (managePluginsCommand);
    commands.add (downloadPluginsCommand);
}

void MySharedData::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (commandID == managePluginsCommand)
        result.setInfo ("Manage Plugins", "Manage the plugin list", "General", 0);
    else if (commandID == downloadPluginsCommand)
        result.setInfo ("Download Plugins", {}, "General", 0);
}

// True tells the command manager that the command was handled, even when no hook is set or no site
// is configured. Other ids give false, and no next target follows.
bool MySharedData::perform (const InvocationInfo& info)
{
    if (info.commandID == managePluginsCommand)
    {
        if (openPluginListWindow)
            openPluginListWindow();
        return true;
    }

    if (info.commandID == downloadPluginsCommand)
    {
        const auto site = ServiceSettings::getSiteAddress();
        if (site.isEmpty())
            return true; // no site configured: nothing to open

        // The path is joined straight on, so the site address has to end with a slash.
        const juce::URL page (site + "products/");
        if (launchUrl)
            launchUrl (page);
        else
            openLinkInBrowser (page);
        return true;
    }

    return false;
}
