// The update window against the stand-in service, with a fake installer runner and an injected clock.
#include "framework/DataFolders.h"
#include "framework/ShowMessage.h"
#include "online/AutoUpdater.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"
#include "platform/Clock.h"
#include "platform/InstallerRunner.h"
#include "platform/ModuleFile.h"
#include "platform/PrivateFolder.h"
#include "support/RenderTestSupport.h"
#include "support/ScreenTestSupport.h"
#include "support/StandInService.h"
#include "ui/account/AutoUpdaterUI.h"
#include "ui/toolkit/Screen.h"
#include "ui/toolkit/SettingsWindow.h"
#include "ui/toolkit/StyleSheet.h"

#include <juce_cryptography/juce_cryptography.h>

#include <sys/stat.h>

using namespace rivetta::test;

namespace
{
constexpr const char* versionsPath = "updates/get_all_current_versions/";
constexpr juce::int64 dayMs = 24 * 60 * 60 * 1000;

// Records what it is handed; starts nothing.
struct FakeRunner : InstallerRunner
{
    // The argument is the answer start will give, so a test can play a runner that succeeds or one
    // that refuses.
    explicit FakeRunner (bool startsIt) : starts (startsIt) {}

    bool start (const juce::File& installer, const juce::String& signer) override
    {
        handed.add (installer);
        signers.add (signer);
        return starts;
    }

    // Each call to start adds one entry to both lists, so the same index in handed and signers
    // belongs to the same call.
    const bool starts;
    juce::Array<juce::File> handed;
    juce::StringArray signers;
};

// Gives the permission bits of the path itself, as lstat does not follow a link. The mask 07777
// drops the file type, so a folder open to its owner alone gives 0700. A path that cannot be
// examined gives -1, which no real mode equals.
int modeOf (const juce::File& f)
{
    struct stat info
    {};
    return lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

// Makes one JSON object of the version table. The texts go in unescaped, so they must not hold
// quotes or backslashes. An empty digest leaves the key out altogether instead of sending an empty
// value.
juce::String row (const juce::String& product, const juce::String& version, const juce::String& download,
                  const juce::String& sha256 = {})
{
    return "{\"product\": \"" + product + "\", \"version\": \"" + version + "\", \"download\": \"" + download + "\""
           + (sha256.isNotEmpty() ? ", \"sha256\": \"" + sha256 + "\"" : juce::String()) + "}";
}
} // namespace

class UpdateWindow : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        StyleSheet::getOrCreate();
        site = service.getAddress() + "site/";
        ServiceSettings::setSiteAddress (site);
        ServiceSettings::setMediaHosts ({});

        // The file name matters: with this module a started install brings the notice about
        // quitting, while a module of another name brings none.
        module = dataRoot.getAppData().getChildFile ("bin/QM Rivetta.so");
        module.getParentDirectory().createDirectory();
        module.replaceWithText ("the program");
        ModuleFile::setOverrideForTests (module);

        // The children are named without spaces, so "Other Tool" in the version table is matched
        // with OtherTool here. There is no child for "New", which gives the case of a product that
        // is not installed.
        userData.getOrCreateChildWithName ("Rivetta", nullptr).setProperty ("version", 8.28, nullptr);
        userData.getOrCreateChildWithName ("OtherTool", nullptr).setProperty ("version", 2.0, nullptr);

        setMessageSink ([this] (const juce::String& text) { notices.add (text); });
    }

    void TearDown() override
    {
        // The window goes before the runner, the transport and the service it uses are withdrawn.
        ui.reset();
        deleteOpenScreens();
        setMessageSink ({});
        InstallerRunner::setCurrent (nullptr);
        ServiceTransport::setCurrent (nullptr);
        ModuleFile::setOverrideForTests ({});
        StandInTest::TearDown();
    }

    // The three rows of the product table, their installers served beside them.
    void serveThreeRows (const juce::String& newRowExtra = {})
    {
        const auto dl = service.getAddress() + "dl/";
        // The rows cover three cases: Rivetta 8.28 equals the installed version, Other Tool 2.10
        // is above the installed 2.0, and New is not installed and has a version that is no
        // number. The optional argument becomes the digest of New, the row with index 2.
        service.setReply (versionsPath, 200,
                          "[" + row ("Rivetta", "8.28", dl + "Rivetta.exe") + ", "
                              + row ("Other Tool", "2.10", dl + "Other%20Tool.exe") + ", "
                              + row ("New", "abc", dl + "New.exe", newRowExtra) + "]");
        service.setFile ("dl/New.exe", newInstaller());
        // The address in the table is escaped with %20, while the service is given the plain name
        // with a space.
        service.setFile ("dl/Other Tool.exe", newInstaller());
    }

    // The same bytes on each call, so a digest worked out in a test fits both the served file and
    // one placed by hand.
    static juce::MemoryBlock newInstaller()
    {
        const juce::String text ("installer of New");
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    void open()
    {
        ui = std::make_unique<AutoUpdaterUI> (nullptr, userData);
        // Sets the flag that the tests later expect to be cleared once an installer has been
        // started.
        ui->setVisible (true);
    }

    void openWithRows (int rows = 3)
    {
        open();
        // The reply arrives asynchronously, and the drawing that follows needs the rows:
        // buttonText and click both use the buttons made there.
        ASSERT_TRUE (pumpUntil ([&] { return ui->getVersionTable().getNumChildren() == rows; }));
        render (*ui); // makes the buttons
    }

    juce::String buttonText (int i) const { return ui->getActionButton (i)->getButtonText(); }

    void click (int i)
    {
        // triggerClick only posts the click, so messages have to be pumped before its effect can
        // be checked.
        ui->getActionButton (i)->triggerClick();
        pumpMessages (30);
    }

    // The installer of row 3 as if it had been downloaded.
    juce::File placeNewInstaller()
    {
        // The folder is made by PrivateFolder and not merely as a place for the file, because an
        // installer in a group-writable folder is refused.
        PrivateFolder::ensure (updatesFolder());
        const auto file = updatesFolder().getChildFile ("New.exe");
        file.replaceWithData (newInstaller().getData(), newInstaller().getSize());
        return file;
    }

    int errorReports() const
    {
        // Counts only reports with this exact subject and message. Requests add up over a test, so
        // a test with several cases compares with the count taken before each one.
        int n = 0;
        for (const auto& r : service.getRequestsTo ("send_error_email/"))
            n += r.field ("subject") == "ERROR" && r.field ("message") == "Could not run installer" ? 1 : 0;
        return n;
    }

    juce::String site;
    juce::File module;
    juce::ValueTree userData { "userData" };
    juce::StringArray notices;
    std::unique_ptr<AutoUpdaterUI> ui;
};

TEST_F (UpdateWindow, OpensInASettingsWindowCleaningOldInstallersAndAsksOnce)
{
    const auto now = (juce::int64) 1700000000000;
    // Wall time is fixed so that the ages of the files are exact and do not depend on the real
    // clock.
    Clock::setInjectedWallTime (now);
    PrivateFolder::ensure (updatesFolder());

    struct Aged
    {
        const char* name;
        juce::int64 ageMs;
        bool kept;
    };
    // The age limit lies between two days and three days and a minute. Old installers go, also
    // from subfolders; notes.txt is the oldest of the four and still stays, as it is not an
    // installer.
    const Aged files[] = {
        { "old.exe", 3 * dayMs + 60000, false },
        { "deep/older.pkg", 3 * dayMs + 60000, false },
        { "recent.exe", 2 * dayMs, true },
        { "notes.txt", 4 * dayMs, true },
    };
    for (const auto& f : files)
    {
        const auto file = updatesFolder().getChildFile (f.name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
        // Set after the text is written, since writing gives the file the current time.
        file.setLastModificationTime (juce::Time (now - f.ageMs));
    }

    // An empty list leaves the table without rows, so the checking notice stays on show for the
    // drawing below.
    service.setReply (versionsPath, 200, "[]");
    showUpdater (nullptr, userData);

    auto* window = findSettingsWindow ("Quillmarsh Software Plugins");
    ASSERT_NE (window, nullptr);
    EXPECT_NE (dynamic_cast<Screen*> (window->getParentComponent()), nullptr);
    auto* content = dynamic_cast<AutoUpdaterUI*> (window->getContent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 500);
    EXPECT_EQ (content->getHeight(), 550);

    for (const auto& f : files)
        EXPECT_EQ (updatesFolder().getChildFile (f.name).existsAsFile(), f.kept) << f.name;

    // Waits until the client is idle as well. Only then do the next 300 ms show that an answered
    // request is not repeated at once.
    ASSERT_TRUE (pumpUntil ([&] { return service.getRequestsTo (versionsPath).size() == 1 && ! content->getClient().hasPendingRequests(); }));
    pumpMessages (300);
    ASSERT_EQ (service.getRequestsTo (versionsPath).size(), 1) << "one request, then a wait";
    EXPECT_EQ (service.getRequestsTo (versionsPath)[0].field ("OS"), "Windows");

    // an empty table: the animated notice in the middle, no headings
    const auto image = render (*content);
    // The strip from 265 to 285 is centred on 275, half of the height of 550; the strip at 10 is
    // where headings would be.
    EXPECT_TRUE (hasInk (image, { 0, 265, 500, 20 }));
    EXPECT_FALSE (hasInk (image, { 0, 10, 500, 20 }));

    // These values fit one more dot on each side for every 250 ms: 999 / 250 is 3 in whole
    // numbers, and with the first dot that makes 4.
    EXPECT_EQ (AutoUpdaterUI::getCheckingText (0), ". Checking Online .");
    EXPECT_EQ (AutoUpdaterUI::getCheckingText (250), ".. Checking Online ..");
    EXPECT_EQ (AutoUpdaterUI::getCheckingText (999), ".... Checking Online ....");
}

TEST_F (UpdateWindow, ShowsEachProductWithItsVersionsAndAction)
{
    serveThreeRows();
    PrivateFolder::ensure (updatesFolder());
    // Placed before the window opens. Rivetta is up to date, so its installer has to be gone once
    // the rows have been shown.
    const auto leftover = updatesFolder().getChildFile ("Rivetta.exe");
    leftover.replaceWithText ("old installer");

    openWithRows();
    const auto image = render (*ui);

    // The links drop the space of "Other Tool", as the child names in the user data do.
    const char* const links[] = { "products/Rivetta", "products/OtherTool", "products/New" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (ui->getLinkButton (i)->getURL().toString (false), site + links[i]);

    EXPECT_FLOAT_EQ (ui->getInstalledVersion ("Rivetta"), 8.28f);
    EXPECT_FLOAT_EQ (ui->getInstalledVersion ("Other Tool"), 2.0f);
    // The version 0 below does not by itself tell a missing product from one with that number, so
    // there is a separate question for it.
    EXPECT_FALSE (ui->hasInstalledVersion ("New"));
    EXPECT_FLOAT_EQ (ui->getInstalledVersion ("New"), 0.0f);

    EXPECT_EQ (buttonText (0), "Up To Date");
    EXPECT_FALSE (ui->getActionButton (0)->isEnabled());
    EXPECT_EQ (ui->getActionButton (0)->findColour (StyleSheet::panelColourId), juce::Colour (0xFFD3D3D3));
    EXPECT_FALSE (leftover.exists()) << "no longer needed";

    EXPECT_EQ (buttonText (1), "Get Update");
    EXPECT_EQ (ui->getActionButton (1)->findColour (juce::TextButton::buttonColourId), juce::Colour (0xFF008000));
    EXPECT_EQ (buttonText (2), "Download");

    // the cells in the list colour, a little further round the hue each row; the numbers drawn in them
    const auto w = (500 - 40) / 4;
    const auto cellColour = ui->findColour (StyleSheet::listBackgroundColourId);
    // With w = 460 / 4 = 115, x = w + 22 = 137 lies 2 pixels inside the second column. Rows are 22
    // apart, so y = 35 is in the first row and y = 57 at the same height in the second, whose hue
    // is turned by 0.02.
    EXPECT_TRUE (colourAt (image, w + 22, 35, cellColour.withAlpha ((juce::uint8) 230)));
    EXPECT_TRUE (colourAt (image, w + 22, 57, cellColour.withRotatedHue (0.02f).withAlpha ((juce::uint8) 230)));
    // The areas start at y = 34, 56 and 78 and cover the second and third columns. Ink is measured
    // against the cell colour, since the cells are not blank themselves.
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_TRUE (hasInk (image, { w + 20, 34 + 22 * r, w - 2, 20 }, cellColour.withAlpha ((juce::uint8) 230), 60)) << r;
        EXPECT_TRUE (hasInk (image, { 2 * w + 20, 34 + 22 * r, w - 2, 20 }, cellColour.withAlpha ((juce::uint8) 230), 60)) << r;
    }

    // an update that has arrived can be installed
    updatesFolder().getChildFile ("Other Tool.exe").replaceWithText ("new installer");
    // Drawing again is what picks up the new file: the button changes from "Get Update" to
    // "Install" without another request.
    render (*ui);
    EXPECT_EQ (buttonText (1), "Install");
    EXPECT_EQ (ui->getActionButton (1)->findColour (juce::TextButton::buttonColourId), juce::Colour (0xFF0000FF));
    EXPECT_EQ (ui->getActionButton (1)->findColour (StyleSheet::panelColourId), juce::Colour (0xFF008000));
}

TEST_F (UpdateWindow, GrowsOnlyForMoreRowsThanFit)
{
    // The heights fit rows of 22 pixels plus 79 for the rest: 21 rows need 541 and fit into 550,
    // while 22 rows need 563.
    for (const auto& [rows, height] : { std::pair { 21, 550 }, std::pair { 22, 563 } })
    {
        juce::StringArray entries;
        for (int i = 0; i < rows; ++i)
            entries.add (row ("P" + juce::String (i), "1.0", service.getAddress() + "dl/P" + juce::String (i) + ".exe"));
        service.setReply (versionsPath, 200, "[" + entries.joinIntoString (", ") + "]");

        openWithRows (rows);
        EXPECT_EQ (ui->getHeight(), height) << rows;
        // Closed before the next pass, which sets another reply for a window of its own.
        ui.reset();
    }
}

TEST_F (UpdateWindow, KeepsItsTableAgainstOtherReplies)
{
    serveThreeRows();
    openWithRows();
    // This copy refers to the same tree, and comparing ValueTrees compares that identity, so the
    // checks below fail even if the table is replaced by one with equal content.
    const auto table = ui->getVersionTable();

    click (2);
    const auto installer = updatesFolder().getChildFile ("New.exe");
    // The file can be there before the client has finished, so the end of the download is awaited
    // too; otherwise its reply might arrive after the comparison.
    ASSERT_TRUE (pumpUntil ([&] { return installer.existsAsFile() && ! ui->getClient().isDownloading ({}); }));
    pumpMessages (100);

    EXPECT_EQ (ui->getVersionTable(), table) << "the download's reply is not a version table";
    EXPECT_EQ (ui->getVersionTable().getNumChildren(), 3);

    // nor is a reply with rows to any other request
    ui->getClient().injectReply (API_Adaptor::makeRequestUrl ("presets/get_presets/"), "[{\"name\": \"a\"}, {\"name\": \"b\"}]");
    pumpMessages (100);
    EXPECT_EQ (ui->getVersionTable(), table);
}

TEST_F (UpdateWindow, BacksOffWhileOffline)
{
    // No reply is set for the version table until the last round, which stands for being offline.
    auto transport = std::make_shared<RecordingTransport>();
    ServiceTransport::setCurrent (transport);
    Clock::setInjectedTime (0);

    const auto requests = [&] { return transport->getRequestsTo (versionsPath).size(); };
    // Both the queue and the thread must have finished before the clock moves on, or a request
    // still under way would blur the count for the next step.
    const auto settle = [&] { return pumpUntil ([&] { return ! ui->getClient().hasPendingRequests() && ! ui->getClient().isThreadRunning(); }); };

    open();
    ASSERT_TRUE (pumpUntil ([&] { return requests() == 1; }));
    ASSERT_TRUE (settle());

    int expected = 1;
    // The waits between these times are 5, 10, 20, 40 and 60 seconds: each is twice the one
    // before, except the last, which is 60 and not 80.
    for (const juce::int64 at : { 5000, 15000, 35000, 75000, 135000 })
    {
        pumpMessages (200); // three ticks: the idle client is noticed
        // One millisecond early, nothing may be sent; at the time itself, exactly one more request
        // has to follow.
        Clock::setInjectedTime (at - 1);
        pumpMessages (250);
        EXPECT_EQ (requests(), expected) << "not before " << at;

        // The answer is set before the clock reaches the last step, because the request goes out
        // as soon as it does.
        if (at == 135000)
            transport->setReply (versionsPath, "[" + row ("New", "1.0", service.getAddress() + "dl/New.exe") + "]");

        Clock::setInjectedTime (at);
        ASSERT_TRUE (pumpUntil ([&] { return requests() == expected + 1; })) << at;
        ++expected;
        ASSERT_TRUE (settle());
    }

    ASSERT_TRUE (pumpUntil ([&] { return ui->getVersionTable().getNumChildren() == 1; }));
    // 865 seconds after the last request, far beyond the longest wait, so a retry still planned
    // would show up.
    Clock::setInjectedTime (1000000);
    pumpMessages (300);
    EXPECT_EQ (requests(), expected) << "a table with rows ends the retries";
}

TEST_F (UpdateWindow, DownloadsThenHandsTheCheckedInstallerToTheRunner)
{
    // The test keeps its own share in the runner, to read afterwards what it was handed.
    auto runner = std::make_shared<FakeRunner> (true);
    InstallerRunner::setCurrent (runner);
    ServiceSettings::setInstallerSigner ("Quillmarsh Software Ltd");
    ASSERT_TRUE (module.existsAsFile());
    // Noted before the download, as the time tells an untouched module from one written again with
    // the same text.
    const auto moduleTime = module.getLastModificationTime();

    serveThreeRows();
    openWithRows();
    // Opening and drawing must not create the folder. This also makes sure that the mode checked
    // below belongs to a folder made by the download.
    EXPECT_FALSE (updatesFolder().exists());

    click (2);
    const auto installer = updatesFolder().getChildFile ("New.exe");
    ASSERT_TRUE (pumpUntil ([&] { return installer.existsAsFile(); }));
    EXPECT_EQ (modeOf (updatesFolder()), 0700) << "a fresh \"Updates\" is the user's alone";
    ASSERT_EQ (service.getRequestsTo ("dl/New.exe").size(), 1);
    EXPECT_EQ (service.getRequestsTo ("dl/New.exe")[0].method, "GET");
    EXPECT_TRUE (runner->handed.isEmpty()) << "a download is not a start";

    render (*ui);
    EXPECT_EQ (buttonText (2), "Install");

    click (2);
    ASSERT_EQ (runner->handed.size(), 1);
    EXPECT_EQ (runner->handed[0], installer);
    EXPECT_EQ (runner->signers[0], "Quillmarsh Software Ltd");
    EXPECT_FALSE (ui->isVisible());
    EXPECT_EQ (notices, juce::StringArray { "You may need to quit the DAW to Install" });
    EXPECT_TRUE (module.existsAsFile()) << "the module file is never moved";
    EXPECT_EQ (module.loadFileAsString(), "the program");
    EXPECT_EQ (module.getLastModificationTime(), moduleTime);
    EXPECT_EQ (errorReports(), 0);
    // The fixture's TearDown does not touch the signer, so it is cleared here.
    ServiceSettings::setInstallerSigner ({});
}

TEST_F (UpdateWindow, OnlyTheProgramItselfGetsTheQuitNotice)
{
    auto runner = std::make_shared<FakeRunner> (true);
    InstallerRunner::setCurrent (runner);
    // No such file is created; the name alone is what differs from the test before.
    ModuleFile::setOverrideForTests (module.getSiblingFile ("Some Host.so"));

    serveThreeRows();
    openWithRows();
    // Put there by hand, so the row can be installed after the next drawing without a download.
    placeNewInstaller();
    render (*ui);
    click (2);

    EXPECT_EQ (runner->handed.size(), 1);
    EXPECT_FALSE (ui->isVisible());
    EXPECT_TRUE (notices.isEmpty());
}

TEST_F (UpdateWindow, TheSystemRunnerStartsNothingAndTheFailureIsReported)
{
    // an installer that would leave a mark if anything ran it
    const auto mark = dataRoot.getAppData().getChildFile ("ran");
    // No fake runner is installed in this test, so the click reaches the system's own.
    serveThreeRows();
    openWithRows();
    const auto installer = placeNewInstaller();
    installer.replaceWithText ("#!/bin/sh\ntouch '" + mark.getFullPathName() + "'\n");
    // With the permission set, a missing mark means that nobody started the script, not that the
    // system refused to run it.
    installer.setExecutePermission (true);
    render (*ui);
    ASSERT_EQ (buttonText (2), "Install");

    click (2);

    EXPECT_EQ (errorReports(), 1);
    EXPECT_FALSE (installer.exists()) << "the next click downloads it again";
    render (*ui);
    EXPECT_EQ (buttonText (2), "Download");
    EXPECT_TRUE (ui->isVisible());
    // Gives a process started in the background time to leave its mark before the absence of the
    // mark is checked.
    juce::Thread::sleep (300);
    EXPECT_FALSE (mark.exists()) << "nothing was executed";
}

TEST_F (UpdateWindow, MapsDownloadAddressesOnlyToFilesDirectlyInUpdates)
{
    EXPECT_EQ (AutoUpdaterUI::localInstallerFile (juce::URL ("https://www.example.org/dl/QM%20Rivetta.exe")),
               updatesFolder().getChildFile ("QM Rivetta.exe"));
    // A plus sign becomes a space in the file name, just as %20 does above.
    EXPECT_EQ (AutoUpdaterUI::localInstallerFile (juce::URL ("https://www.example.org/a/b/Tool+One.pkg")),
               updatesFolder().getChildFile ("Tool One.pkg"));
    // %2e%2e%2f decodes to ../ and the name is what follows the last slash of the decoded text, so
    // the result stays directly in the folder.
    EXPECT_EQ (AutoUpdaterUI::localInstallerFile (juce::URL ("https://www.example.org/x/%2e%2e%2fescape.exe")),
               updatesFolder().getChildFile ("escape.exe"));

    // An empty File is the answer when no usable name is left. In UTF-8, %af alone is a
    // continuation byte without a start, %e2%82 lacks its third byte, %c0%af is an overlong form
    // of the slash, and %0d is a carriage return.
    for (const auto* address : { "https://www.example.org/", "https://www.example.org/dl/.", "https://www.example.org/dl/..",
                                 "https://www.example.org/a:b", "https://www.example.org/dl/%2e%2e",
                                 // an escaped byte that is no character, a truncated or overlong sequence, a control character
                                 "https://www.example.org/dl/a%afb.exe", "https://www.example.org/dl/a%e2%82.exe",
                                 "https://www.example.org/dl/%c0%afa.exe", "https://www.example.org/dl/a%0d.exe" })
        EXPECT_EQ (AutoUpdaterUI::localInstallerFile (juce::URL (address)), juce::File()) << address;

    // a folder of an installer's name stays, and that row has no installer
    const auto folder = updatesFolder().getChildFile ("New.exe");
    // Creating the file also creates its parent folders, which turns New.exe into a folder that is
    // not empty.
    folder.getChildFile ("inside.txt").create();
    EXPECT_EQ (AutoUpdaterUI::localInstallerFile (juce::URL (service.getAddress() + "dl/New.exe")), juce::File());

    serveThreeRows();
    openWithRows();
    EXPECT_EQ (buttonText (2), "Download");
    // The row offers a download although something of that name exists. The click must neither
    // delete the folder nor ask the service for the file.
    click (2);
    pumpMessages (200);
    EXPECT_TRUE (folder.getChildFile ("inside.txt").existsAsFile());
    EXPECT_EQ (service.getRequestsTo ("dl/New.exe").size(), 0);
}

TEST_F (UpdateWindow, QueuesNoDownloadFromElsewhere)
{
    // Neither address is on the host set in SetUp. The row and its button still appear; it is the
    // click that must lead to no request and no file.
    for (const auto* address : { "https://elsewhere.example.org/New.exe", "http://www.example.org/New.exe" })
    {
        SCOPED_TRACE (address);
        service.setReply (versionsPath, 200, "[" + row ("New", "1.0", address) + "]");
        openWithRows (1);
        click (0);
        pumpMessages (100);
        EXPECT_FALSE (ui->getClient().hasPendingRequests());
        EXPECT_FALSE (ui->getClient().isDownloading ({}));
        EXPECT_FALSE (updatesFolder().getChildFile ("New.exe").exists());
        ui.reset();
    }
}

TEST_F (UpdateWindow, RunsNoInstallerThatFailsItsChecks)
{
    // Taken from the same bytes that placeNewInstaller writes, so the case with this digest has to
    // pass.
    const auto digest = juce::SHA256 (newInstaller()).toHexString();
    const auto outside = dataRoot.getAppData().getChildFile ("outside");

    struct Case
    {
        const char* what;
        juce::String sha256;
        // Called after the installer is in place and before the click, so it can change the file
        // or its folder.
        std::function<void()> arrange;
        bool runs;
    };

    // The first case shows that the arrangement can succeed, without which a runner that is never
    // called would satisfy the others. The last three carry no digest, so their refusal has to
    // come from the state of the file or the folder.
    const Case cases[] = {
        { "a matching digest", digest, [] {}, true },
        { "a differing digest", juce::SHA256 (juce::MemoryBlock (8, true)).toHexString(), [] {}, false },
        { "a group-writable folder", {}, [] { chmod (updatesFolder().getFullPathName().toRawUTF8(), 0770); }, false },
        { "an installer that is a link", {}, [&] {
             // The link leads to a file with the right bytes, so being a link is all that sets
             // this case apart.
             const auto target = outside.getChildFile ("New.exe");
             target.getParentDirectory().createDirectory();
             target.replaceWithData (newInstaller().getData(), newInstaller().getSize());
             updatesFolder().getChildFile ("New.exe").deleteFile();
             target.createSymbolicLink (updatesFolder().getChildFile ("New.exe"), true);
         },
          false },
        { "a folder that is a link", {}, [&] {
             // The whole folder moves away, and a link takes its old name. The target is cleared
             // first so that the move finds the name free.
             outside.deleteRecursively();
             updatesFolder().moveFileTo (outside);
             outside.createSymbolicLink (updatesFolder(), true);
         },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto runner = std::make_shared<FakeRunner> (true);
        InstallerRunner::setCurrent (runner);
        // Two calls for two kinds of leftover: the first removes a link of that name, the second a
        // real folder with its files.
        updatesFolder().deleteFile();
        updatesFolder().deleteRecursively();
        outside.deleteRecursively();
        const auto reportsBefore = errorReports();

        serveThreeRows (c.sha256.isNotEmpty() ? c.sha256 : juce::String());
        openWithRows();
        placeNewInstaller();
        c.arrange();
        render (*ui);
        // "Install" is offered in the refused cases too, so the refusal has to come at the click
        // and not from the drawing.
        ASSERT_EQ (buttonText (2), "Install");

        click (2);

        EXPECT_EQ (runner->handed.size(), c.runs ? 1 : 0);
        // A refusal sends one report, the same one as a start that failed.
        EXPECT_EQ (errorReports() - reportsBefore, c.runs ? 0 : 1);
        ui.reset();
        deleteOpenScreens();
        // Takes back the group-writable mode that one of the cases sets, before the folder is used
        // or removed again.
        chmod (updatesFolder().getFullPathName().toRawUTF8(), 0700);
    }
}
