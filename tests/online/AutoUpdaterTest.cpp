// The update check against the stand-in web site.
#include "framework/DataFolders.h"
#include "online/AutoUpdater.h"
#include "online/ServiceSettings.h"
#include "platform/ModuleFile.h"
#include "support/StandInService.h"

#include <juce_cryptography/juce_cryptography.h>

using namespace rivetta::test;

namespace
{
constexpr juce::int64 moduleTimeMs = 1600000000000; // the module file's last-write time M
constexpr juce::int64 newerDate = 1600000001;       // seconds: N x 1000 > M
constexpr juce::int64 sameDate = 1600000000;        // N x 1000 = M

// The fixed seed gives the same 40000 bytes on every call, so the stored installer can be compared
// with what was served. The bytes cover arbitrary values, which would expose any handling of the
// file as text.
juce::MemoryBlock installerBytes()
{
    juce::MemoryBlock block (40000);
    juce::Random random (7);
    for (size_t i = 0; i < block.getSize(); ++i)
        static_cast<char*> (block.getData())[i] = (char) random.nextInt (256);
    return block;
}

// Puts the JSON together by hand without escaping, so path must not contain quotes or backslashes.
// An empty sha256 leaves the member out altogether instead of sending an empty one.
juce::String updateReply (juce::int64 date, const juce::String& path, const juce::String& sha256 = {})
{
    return "{\"update\": {\"date\": " + juce::String (date) + ", \"path\": \"" + path + "\""
           + (sha256.isNotEmpty() ? ", \"sha256\": \"" + sha256 + "\"" : juce::String()) + "}}";
}

// Goes through subfolders and lists folders as well as files, so a leftover of either kind shows
// up. A folder that does not exist gives an empty list.
juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    return names;
}
} // namespace

// Runs the updater against the local service, with a module file whose last-write time is fixed.
// That time is what the date in an update reply is measured against.
class UpdateCheck : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // The check therefore arrives at the service under "site", and an installer path such as
        // "dl/a.exe" under "site/dl/a.exe".
        ServiceSettings::setSiteAddress (service.getAddress() + "site/");
        module = dataRoot.getAppData().getChildFile ("bin/QM Rivetta.so");
        module.getParentDirectory().createDirectory();
        module.replaceWithText ("module");
        module.setLastModificationTime (juce::Time (moduleTimeMs));
        // Read back because the comparisons depend on the exact time: if the file system rounded
        // it, the "same time" case would no longer be one.
        ASSERT_EQ (module.getLastModificationTime().toMilliseconds(), moduleTimeMs);
        ModuleFile::setOverrideForTests (module);
    }

    void TearDown() override
    {
        // Undone before the base class tears down, in the reverse of the order in SetUp.
        ModuleFile::setOverrideForTests ({});
        StandInTest::TearDown();
    }

    // One check, start to end.
    void runCheck()
    {
        // Nothing asks the thread to stop; it has to finish on its own within 20 seconds. The
        // ASSERT leaves this helper only, so the calling test goes on after a failure.
        AutoUpdater updater;
        updater.startThread();
        ASSERT_TRUE (updater.waitForThreadToExit (20000));
    }

    int numRequestsTo (const juce::String& path) const { return service.getRequestsTo (path).size(); }

    juce::File module;
};

TEST_F (UpdateCheck, PostsTheQueryInTheBodyWithTheThreeHeaderLines)
{
    // An answer without an update member ends the run after the check, so a single request is all
    // there is to look at.
    service.setReply ("site", 200, "{}");
    runCheck();

    const auto checks = service.getRequestsTo ("site");
    ASSERT_EQ (checks.size(), 1);
    const auto& check = checks.getReference (0);
    EXPECT_EQ (check.method, "POST");
    EXPECT_EQ (check.target, "/site/") << "the fields travel in the body, not the address";
    // The space in the product name has to travel as %20, not as a plus sign.
    EXPECT_EQ (check.body, "action=checkUpdate&product=QM%20Rivetta&os=winPlug");
    EXPECT_EQ (check.headers["User-Agent"], "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_5) AppleWebKit/537.36 "
                                            "(KHTML, like Gecko) Chrome/45.0.2454.101 Safari/537.36");
    EXPECT_EQ (check.headers["Cache-Control"], "no-cache, no-store, must-revalidate");
    EXPECT_EQ (check.headers["Pragma"], "no-cache");
}

TEST_F (UpdateCheck, FetchesOnlyABuildNewerThanTheModuleFile)
{
    const auto bytes = installerBytes();
    service.setFile ("site/dl/QM Rivetta.exe", bytes);

    struct Case
    {
        const char* what;
        juce::String reply;
        int status;
        bool moduleReadable;
        // These are separate because the folder appears for a reply that has an update member,
        // even when its build is not newer and nothing is fetched.
        bool fetches, makesFolder;
    };

    // The date is in seconds and the file time in milliseconds. 1600000001 x 1000 is beyond
    // 1600000000000 and fetches, while 1600000000 x 1000 equals it and does not. For the missing
    // file, 1 x 1000 is more than 0, so even date 1 fetches.
    const Case cases[] = {
        { "newer build", updateReply (newerDate, "dl/QM Rivetta.exe"), 200, true, true, true },
        { "same time", updateReply (sameDate, "dl/QM Rivetta.exe"), 200, true, false, true },
        { "date 0", updateReply (0, "dl/QM Rivetta.exe"), 200, true, false, true },
        { "no date", "{\"update\": {\"path\": \"dl/QM Rivetta.exe\"}}", 200, true, false, true },
        { "unreadable module file counts as time 0", updateReply (1, "dl/QM Rivetta.exe"), 200, false, true, true },
        { "no answer", updateReply (newerDate, "dl/QM Rivetta.exe"), 500, true, false, false },
        { "not JSON", "<html>newer build</html>", 200, true, false, false },
        { "no update member", "{\"status\": 1}", 200, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared for each case, as makesFolder would otherwise be judged by what an earlier one
        // left behind.
        updatesFolder().deleteRecursively();
        service.setReply ("site", c.status, c.reply);
        ModuleFile::setOverrideForTests (c.moduleReadable ? module : module.getSiblingFile ("missing.so"));

        // The service keeps its requests from case to case, so the number of fetches is the
        // difference between two lists.
        const auto before = service.getRequestsTo ("site/dl/QM Rivetta.exe");
        runCheck();
        const auto fetches = service.getRequestsTo ("site/dl/QM Rivetta.exe");

        EXPECT_EQ (fetches.size() - before.size(), c.fetches ? 1 : 0);
        EXPECT_EQ (updatesFolder().isDirectory(), c.makesFolder);

        if (c.fetches)
        {
            EXPECT_EQ (fetches.getLast().method, "GET");
            EXPECT_EQ (fetches.getLast().target, "/site/dl/QM%20Rivetta.exe");
            juce::MemoryBlock stored;
            ASSERT_TRUE (installerFileName().loadFileAsData (stored));
            EXPECT_TRUE (stored == bytes) << "exactly the served bytes";
            // The space of the served name becomes an underscore in the stored one.
            EXPECT_EQ (installerFileName().getFileName(), "QM_Rivetta.exe");
        }
        else
        {
            EXPECT_FALSE (installerFileName().exists());
        }
    }
}

TEST_F (UpdateCheck, KeepsTheInstallerOnlyWhenWholeAndMatchingItsDigest)
{
    const auto bytes = installerBytes();
    const auto digest = juce::SHA256 (bytes).toHexString();
    // A well-formed digest of other data, so the case fails on the comparison and not on the
    // format.
    const auto otherDigest = juce::SHA256 (juce::MemoryBlock (16, true)).toHexString();

    struct Case
    {
        const char* what;
        juce::String path, sha256;
        // Run at the start of the case, since the cases share one path and each has to set up what
        // the service does with it.
        std::function<void (StandInService&)> serve;
        bool kept;
    };

    const Case cases[] = {
        { "whole, no digest", "dl/a.exe", {}, [&] (StandInService& s) { s.setFile ("site/dl/a.exe", bytes); }, true },
        { "matching digest", "dl/a.exe", digest, [&] (StandInService& s) { s.setFile ("site/dl/a.exe", bytes); }, true },
        { "matching digest in capitals", "dl/a.exe", digest.toUpperCase(), [&] (StandInService& s) { s.setFile ("site/dl/a.exe", bytes); }, true },
        { "differing digest", "dl/a.exe", otherDigest, [&] (StandInService& s) { s.setFile ("site/dl/a.exe", bytes); }, false },
        { "truncated transfer", "dl/a.exe", {}, [&] (StandInService& s) {
             s.setFile ("site/dl/a.exe", bytes);
             // Set on top of the file, so the transfer starts normally and then breaks off. No
             // digest is given here, so the short length alone has to give it away.
             s.setFault ("site/dl/a.exe", StandInService::Fault::truncated);
         },
          false },
        { "server error", "dl/a.exe", {}, [&] (StandInService& s) { s.setReply ("site/dl/a.exe", 500, "<html>oops</html>"); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        updatesFolder().deleteRecursively();
        c.serve (service);
        service.setReply ("site", 200, updateReply (newerDate, c.path, c.sha256));

        runCheck();

        EXPECT_EQ (service.getRequestsTo ("site/dl/a.exe").size() > 0, true);
        EXPECT_EQ (installerFileName().existsAsFile(), c.kept);
        // nothing half-written stays behind: the folder holds the installer or nothing
        EXPECT_EQ (filesIn (updatesFolder()), c.kept ? juce::StringArray { "QM_Rivetta.exe" } : juce::StringArray())
            << filesIn (updatesFolder()).joinIntoString (", ");
        if (c.kept)
        {
            juce::MemoryBlock stored;
            installerFileName().loadFileAsData (stored);
            EXPECT_TRUE (stored == bytes);
        }
    }
}

TEST_F (UpdateCheck, NeverLeavesTheSiteForTheCheckOrTheInstaller)
{
    service.setFile ("x.exe", installerBytes());
    service.setFile ("site/dl/b.exe", installerBytes());
    // The same service under another host name. If the client did follow a redirect there, the
    // request would still arrive here and be counted.
    const auto elsewhere = "http://localhost:" + juce::String (service.getPort()) + "/moved/";

    // a path that climbs out of the site root fetches nothing
    service.setReply ("site", 200, updateReply (newerDate, "../x.exe"));
    runCheck();
    EXPECT_EQ (service.getRequestsTo ("x.exe").size(), 0);
    // The total counts the check itself and nothing more. It is a running total for the whole
    // test, growing by one with each refused step below.
    EXPECT_EQ (service.getNumRequests(), 1);

    // %2e is an escaped dot, so this reads "dl/../../x.exe" and would lead from the site folder to
    // x.exe in the service's root.
    service.setReply ("site", 200, updateReply (newerDate, "dl/%2e%2e/%2e%2e/x.exe"));
    runCheck();
    EXPECT_EQ (service.getNumRequests(), 2) << "escaped dot segments climb as well";

    // an escaped byte that is no character on its own names no installer
    service.setReply ("site", 200, updateReply (newerDate, "dl/a%afb.exe"));
    runCheck();
    EXPECT_EQ (service.getNumRequests(), 3);

    // a redirect to another host is not followed
    service.setReply ("moved", 200, updateReply (newerDate, "dl/b.exe"));
    service.setFault ("site", StandInService::Fault::redirect, elsewhere);
    runCheck();
    // The fourth request is the redirected check. The reply waiting at "moved" offers a real
    // installer, so following the redirect would also have left a file behind.
    EXPECT_EQ (service.getNumRequests(), 4);
    EXPECT_FALSE (installerFileName().exists());

    // one on the site's own origin is
    service.setFault ("site", StandInService::Fault::redirect, "/moved/");
    runCheck();
    EXPECT_EQ (service.getRequestsTo ("moved").size(), 1);
    // The installer path is resolved against the site address and not against the place the check
    // was redirected to, which would have given moved/dl/b.exe.
    EXPECT_EQ (service.getRequestsTo ("site/dl/b.exe").size(), 1);
    EXPECT_TRUE (installerFileName().existsAsFile());
}

TEST_F (UpdateCheck, ChecksNothingWithoutASecureSite)
{
    ServiceSettings::setSiteAddress ("http://www.example.org/");
    AutoUpdater updater;
    // The updater is made once and asked twice: the address is read when the request is made, so
    // the change below takes effect without a new updater.
    EXPECT_TRUE (updater.makeCheckRequest().isEmpty());
    ServiceSettings::setSiteAddress (service.getAddress() + "site/");
    EXPECT_EQ (updater.makeCheckRequest().toString (false), service.getAddress() + "site/");
}

TEST_F (UpdateCheck, DestroyingTheWorkerBreaksOffAStalledCheck)
{
    // long time-outs, so only breaking the transfer off can end the check in time
    ServiceSettings::setTimeoutScaleForTests (30.0);
    service.setFault ("site", StandInService::Fault::stall);

    auto updater = std::make_unique<AutoUpdater>();
    updater->startThread();
    // Waits up to 5 seconds until the check is actually held by the service. Destroying the
    // updater earlier might end a thread that has no transfer to break off.
    for (int i = 0; i < 500 && service.getNumStalled() == 0; ++i)
        juce::Thread::sleep (10);
    ASSERT_EQ (service.getNumStalled(), 1);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The destructor has to interrupt the transfer and join the thread; waiting for the answer or
    // the lengthened time-out would overrun the 3 seconds allowed.
    updater.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3000.0);
    EXPECT_FALSE (updatesFolder().exists());
    // Lets the service finish the request it is still holding.
    service.release();
}
