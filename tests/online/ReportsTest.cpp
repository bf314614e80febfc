// The crash log, error and session reports against the stand-in service.
#include "app/CrashLog.h"
#include "framework/DataFolders.h"
#include "online/API_Adaptor.h"
#include "online/Account.h"
#include "support/ChangeCounter.h"
#include "support/StandInService.h"

using namespace rivetta::test;

namespace
{
// Joins the part names in the order they arrived, so one comparison checks that no part is missing
// or extra and that the order is right.
juce::String names (const StandInService::Received& r)
{
    juce::StringArray all;
    for (const auto& part : r.parts)
        all.add (part.name);
    return all.joinIntoString (",");
}

juce::String homePath() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName(); }
} // namespace

// Starts each test signed out and with the report flags cleared. Those flags last for the whole
// process, so without the reset a report sent in one test would keep the next test from sending
// its own.
class Reports : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // signed out, whatever an earlier test in this process left
        API_Adaptor::setAccountTree ({});
        API_Adaptor::resetReportFlagsForTests();
        userDataRoot().createDirectory();
    }

    void TearDown() override
    {
        juce::DeletedAtShutdown::deleteAll();
        API_Adaptor::resetReportFlagsForTests();
        StandInTest::TearDown();
    }

    // A running timer counts as busy too, so a client with nothing queued and no live thread is
    // still not idle while its timer runs.
    static bool isIdle (API_Adaptor& client)
    {
        return ! client.hasPendingRequests() && ! client.isThreadRunning() && ! client.isTimerRunning();
    }

    juce::File crashLog() const { return userDataRoot().getChildFile ("crashLog"); }

    int crashUploads() const { return service.getRequestsTo ("crashlogs/report_crash/").size(); }
};

// Two clients are created with one crash log present. Only one of them may send it, and the file
// has to be gone once the service has accepted it.
TEST_F (Reports, TheCrashLogGoesOnceWithoutTheHomePathAndIsDeletedOnceTaken)
{
    // the file the crash handler writes is the one the client sends
    ASSERT_TRUE (CrashLog::write ("x " + homePath() + "/a/b"));
    ASSERT_EQ (CrashLog::getFile(), crashLog());

    API_Adaptor first, second;
    ChangeCounter firstChanges (first), secondChanges (second);

    ASSERT_TRUE (pumpUntil ([&] { return crashUploads() == 1 && ! crashLog().exists(); }));
    EXPECT_TRUE (pumpUntil ([&] { return isIdle (first) && isIdle (second); }));
    // Both clients are idle by now; the extra time would let a late second upload show before the
    // exact count.
    pumpMessages (300);
    ASSERT_EQ (crashUploads(), 1);

    const auto sent = service.getRequestsTo ("crashlogs/report_crash/")[0];
    EXPECT_EQ (sent.method, "POST");
    // The checks below pick the parts by position, so this order has to hold for them to look at
    // the right values.
    EXPECT_EQ (names (sent), "product_name,version,OS,user_email,crash_file");
    EXPECT_EQ (sent.parts[0].value, "Rivetta");
    EXPECT_EQ (sent.parts[1].value, "8.28");
    EXPECT_EQ (sent.parts[2].value, juce::SystemStats::getOperatingSystemName() + " (64)");
    EXPECT_EQ (sent.parts[3].value, Account::signedOutEmail);

    const auto& file = sent.parts[4];
    EXPECT_EQ (file.fileName, "crashLog");
    EXPECT_EQ (file.contentType, "text/plain");
    // The home folder is replaced by "~" in what is sent: a log of "x /home/me/a/b" with the home
    // "/home/me" arrives as "x ~/a/b".
    EXPECT_EQ (file.data.toString(), "x ~/a/b");

    // nothing of it is kept or announced
    EXPECT_EQ (first.getNumReplies() + second.getNumReplies(), 0);
    EXPECT_EQ (firstChanges.count + secondChanges.count, 0);
}

TEST_F (Reports, ACrashLogTheServiceDidNotTakeStaysAndIsNotSentAgainInTheProcess)
{
    // Runs one failed upload and then a second client in the same process. The flag is reset only
    // at the start, so the first client tries to send, while the later one finds the attempt
    // already made and stays idle although the file is still there.
    const auto tryWith = [&] (const char* what, int expectedUploads) {
        SCOPED_TRACE (what);
        API_Adaptor::resetReportFlagsForTests();
        ASSERT_TRUE (crashLog().replaceWithText ("trace"));
        {
            API_Adaptor client;
            ASSERT_TRUE (pumpUntil ([&] { return isIdle (client); }));
            EXPECT_EQ (crashUploads(), expectedUploads);
        }
        EXPECT_TRUE (crashLog().existsAsFile());

        API_Adaptor later;
        pumpMessages (300);
        EXPECT_TRUE (isIdle (later));
        EXPECT_EQ (crashUploads(), expectedUploads);
        EXPECT_TRUE (crashLog().existsAsFile());
    };

    service.setFault ("crashlogs/report_crash/", StandInService::Fault::htmlError);
    tryWith ("500", 1);

    service.stop();
    // The expected count stays at 1: the stopped service records no request, so the only upload
    // counted is the earlier one that was answered with an error.
    tryWith ("no service", 1);
}

TEST_F (Reports, ALongCrashLogSendsItsLastMillionBytes)
{
    // the cut falls inside a two-byte character, whose second byte then goes
    juce::String text = juce::String::repeatedString ("a", 200000) + juce::String::fromUTF8 ("\xc3\xa9");
    text << juce::String::repeatedString ("b", 999996) << "END";
    ASSERT_TRUE (crashLog().replaceWithText (text));
    // The text has 200000 + 2 + 999996 + 3 = 1200001 bytes, so the last million starts at offset
    // 200001. That is the second byte of the two-byte character, which sits at offsets 200000 and
    // 200001.
    ASSERT_EQ (crashLog().getSize(), 1000000 + 200001);

    API_Adaptor client;
    ASSERT_TRUE (pumpUntil ([&] { return crashUploads() == 1 && ! crashLog().exists(); }));

    const auto data = service.getRequestsTo ("crashlogs/report_crash/")[0].parts.getLast().data.toString();
    // The million bytes sent begin with that stray half character. It is dropped, which leaves the
    // 999996 letters and "END", 999999 characters in all.
    EXPECT_EQ (data.length(), 999996 + 3);
    EXPECT_TRUE (data.startsWith ("bbb"));
    EXPECT_TRUE (data.endsWith ("bEND"));
}

// A crash log that is a symbolic link is neither read nor deleted: no request of any kind goes
// out, and both the link and the file it points to remain.
TEST_F (Reports, ALinkedCrashLogIsNotSent)
{
    const auto elsewhere = dataRoot.getAppData().getChildFile ("private.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("not a crash log"));
    // The call creates the link at the crash log's place, pointing to the text file, and replaces
    // whatever was there.
    ASSERT_TRUE (elsewhere.createSymbolicLink (crashLog(), true));

    API_Adaptor client;
    pumpMessages (300);
    EXPECT_TRUE (pumpUntil ([&] { return isIdle (client); }));
    EXPECT_EQ (service.getNumRequests(), 0);
    EXPECT_TRUE (crashLog().isSymbolicLink());
    EXPECT_TRUE (elsewhere.existsAsFile());
}

TEST_F (Reports, ConstructionNeverWaitsAndAClientGoneBeforeItsUploadLeavesTheFile)
{
    ASSERT_TRUE (crashLog().replaceWithText ("trace"));

    // gone before the message loop ran: nothing sent, and the flag holds for the process
    std::make_unique<API_Adaptor>().reset();
    {
        API_Adaptor later;
        pumpMessages (300);
    }
    EXPECT_EQ (crashUploads(), 0);
    EXPECT_TRUE (crashLog().existsAsFile());

    // The first half has used up the flag for this process, so it must be cleared before another
    // client will try to send.
    API_Adaptor::resetReportFlagsForTests();
    service.setFault ("crashlogs/report_crash/", StandInService::Fault::stall);

    const auto before = juce::Time::getMillisecondCounterHiRes();
    auto client = std::make_unique<API_Adaptor>();
    // The service is set to hold the upload, so a constructor that waited for the reply would go
    // over this limit.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, returnsAtOnceMs);

    // Waits until the service really holds the upload; destroying the client any earlier would
    // only repeat the first half of the test.
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));

    // destroyed while the service holds the upload: the transfer is broken off, the file stays
    client.reset();
    EXPECT_TRUE (crashLog().existsAsFile());
    // Lets go of the held request so that the service is not left with it when the fixture is torn
    // down.
    service.release();
}

TEST_F (Reports, AnErrorReportSendsItsSubjectThenItsMessage)
{
    sendErrorReport ("ERROR", "m");

    // The requests are read straight after the call without pumping messages, so the report must
    // have been sent by the time the call returns.
    const auto sent = service.getRequestsTo ("send_error_email/");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0].method, "POST");
    EXPECT_EQ (sent[0].fieldNames.joinIntoString (","), "subject,message");
    EXPECT_EQ (sent[0].field ("subject"), "ERROR");
    EXPECT_EQ (sent[0].field ("message"), "m");

    // without the service it fails quietly
    service.stop();
    // Nothing is checked after this call: the point is that it returns normally when no service
    // answers.
    sendErrorReport ("ERROR", "m");
}

TEST_F (Reports, TheSessionReportGoesOnceFromAClientThatThenDeletesItself)
{
    signIn();

    // The test holds only a weak reference, since this client deletes itself after its report. The
    // reference turning null is how the test sees that the client is done.
    juce::WeakReference<API_Adaptor> first (new API_Adaptor_Deleting());
    first->startSession();
    ASSERT_TRUE (pumpUntil ([&] { return first == nullptr; }));

    // a second one queues nothing and waits for the shutdown
    juce::WeakReference<API_Adaptor> second (new API_Adaptor_Deleting());
    second->startSession();
    pumpMessages (300);
    // The second client sends nothing, so it has no finished report after which to delete itself.
    // It stays alive until the fixture's TearDown destroys it.
    EXPECT_TRUE (second != nullptr);

    const auto sent = service.getRequestsTo ("usage/start_session/");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0].fieldNames.joinIntoString (","), "user_email,product_name,version,OS,host,region");
    EXPECT_EQ (sent[0].field ("user_email"), secretEmail);
    EXPECT_EQ (sent[0].field ("product_name"), "Rivetta");
    EXPECT_EQ (sent[0].field ("version"), "8.28");
    EXPECT_EQ (sent[0].field ("OS"), juce::SystemStats::getOperatingSystemName() + " (64)");

    const auto host = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName();
    EXPECT_EQ (sent[0].field ("host"), host);
    // Only the file name of the host application is sent, never the folder it lies in.
    EXPECT_FALSE (host.containsAnyOf ("/\\"));
    EXPECT_TRUE (host.isNotEmpty());

    const auto region = juce::SystemStats::getUserRegion();
    // Region and display language are joined with a space, and an empty region is sent as "US".
    // With no region and the language "en", the field reads "US en".
    EXPECT_EQ (sent[0].field ("region"), (region.isEmpty() ? juce::String ("US") : region) + " " + juce::SystemStats::getDisplayLanguage());
}
