// Sign-in, sign-up, the profile and the profile picture against the stand-in service.
#include "framework/ShowMessage.h"
#include "online/API_Adaptor.h"
#include "support/ChangeCounter.h"
#include "support/StandInService.h"

using namespace rivetta::test;

namespace
{
// Looks through the property values of a tree and then, by calling itself, through its children. A
// partial match counts, property names are not searched, and a tree without properties or children
// gives false.
bool holdsText (const juce::ValueTree& tree, const juce::String& text)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (tree.getProperty (tree.getPropertyName (i)).toString().contains (text))
            return true;
    for (const auto& child : tree)
        if (holdsText (child, text))
            return true;
    return false;
}
} // namespace

// Signs the process out and catches shown messages in notices, so the tests can check what the
// user would see and control which account is sent. The base fixture brings the service, its
// request log and the data folder.
class AccountOperations : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // signed out, whatever an earlier test in this process left
        API_Adaptor::setAccountTree ({});
        // The sink holds a pointer to this fixture, so TearDown must remove it before the object
        // goes.
        setMessageSink ([this] (const juce::String& text) { notices.add (text); });
    }

    void TearDown() override
    {
        setMessageSink ({});
        StandInTest::TearDown();
    }

    // Idle needs all three: nothing queued, no worker running and no timer left running. Tests
    // wait on this before they count requests.
    static bool isIdle (API_Adaptor& client)
    {
        return ! client.hasPendingRequests() && ! client.isThreadRunning() && ! client.isTimerRunning();
    }

    juce::StringArray notices;
};

TEST_F (AccountOperations, SignInAndSignUpSendTheirFieldsInOrderAndNeverFollowARedirect)
{
    API_Adaptor client;

    // login answers with the service's reply itself, so the test needs no wait before it reads the
    // tree or the request log.
    auto tree = client.login ("a@b.c", "pw1");
    EXPECT_EQ (tree.getType().toString(), "response");
    EXPECT_EQ (tree.getProperty ("id").toString(), "42");

    tree = client.registerCustomer ("a@b.c", "Al", "pw2");
    EXPECT_EQ (tree.getType().toString(), "response");

    const auto logins = service.getRequestsTo ("customer/login/");
    ASSERT_EQ (logins.size(), 1);
    EXPECT_EQ (logins[0].method, "POST");
    EXPECT_EQ (logins[0].fieldNames.joinIntoString (","), "email,password");
    EXPECT_EQ (logins[0].fieldValues.joinIntoString (","), "a@b.c,pw1");

    // the user name comes first in the call, last in the form
    const auto registers = service.getRequestsTo ("customer/register/");
    ASSERT_EQ (registers.size(), 1);
    EXPECT_EQ (registers[0].fieldNames.joinIntoString (","), "email,password,user_name");
    EXPECT_EQ (registers[0].fieldValues.joinIntoString (","), "a@b.c,pw2,Al");

    // a redirect would carry the password on: it is not followed, and nothing counts as an answer
    service.setFault ("customer/login/", StandInService::Fault::redirect, service.getAddress() + "customer/register/");
    tree = client.login ("a@b.c", "pw1");
    EXPECT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getNumProperties() + tree.getNumChildren(), 0);
    // The one entry is the sign-up sent above; a followed redirect would have made it two.
    EXPECT_EQ (service.getRequestsTo ("customer/register/").size(), 1);

    // an error page is no account: only the refusal stays
    service.setReply ("customer/login/", 500, R"({"id": 3, "email": "a@b.c", "error_message": "Wrong password"})");
    tree = client.login ("a@b.c", "pw1");
    EXPECT_FALSE (tree.hasProperty ("id"));
    EXPECT_FALSE (tree.hasProperty ("email"));
    EXPECT_EQ (tree.getProperty ("error_message").toString(), "Wrong password");

    // no service: an empty but valid tree
    service.stop();
    tree = client.registerCustomer ("a@b.c", "Al", "pw2");
    EXPECT_EQ (tree.getType().toString(), "response");
    EXPECT_EQ (tree.getNumProperties() + tree.getNumChildren(), 0);
    // Sign-in and sign-up hand their answers to the caller; the reply list must stay empty.
    EXPECT_EQ (client.getNumReplies(), 0);
}

TEST_F (AccountOperations, ThePasswordAndTheAddressStayOutOfLogsFilesAndReplies)
{
    // The service echoes a password on purpose: the client has to drop it and keep the id, and
    // "pw" must not turn up in a value anywhere in the tree.
    const auto answer = R"({"email": "a@b.c", "password": "pw", "id": 3})";
    service.setReply ("customer/login/", 200, answer);
    service.setReply ("customer/register/", 200, answer);

    API_Adaptor client;
    ChangeCounter changes (client);

    for (const auto& tree : { client.login (secretEmail, secretPassword),
                              client.registerCustomer (secretEmail, "Player", secretPassword) })
    {
        EXPECT_EQ (tree.getProperty ("id").toString(), "3");
        EXPECT_FALSE (tree.hasProperty ("password"));
        EXPECT_FALSE (holdsText (tree, "pw"));
    }

    // a failure is logged, its fields masked (the fixture checks every logged line)
    service.setReply ("customer/login/", 500, "");
    client.login (secretEmail, secretPassword);

    // The pump gives late change messages time to arrive, so that the zero count below means none
    // were sent.
    pumpMessages (100);
    EXPECT_EQ (client.getNumReplies(), 0);
    EXPECT_EQ (changes.count, 0);

    for (const auto& file : dataRoot.getAppData().findChildFiles (juce::File::findFiles, true))
    {
        const auto text = file.loadFileAsString();
        EXPECT_FALSE (text.contains (secretPassword)) << file.getFullPathName();
        EXPECT_FALSE (text.contains (secretEmail)) << file.getFullPathName();
    }
}

TEST_F (AccountOperations, TheProfileIsFetchedByAddressQueuedOrAtOnceAndByIdOnlyForARealId)
{
    API_Adaptor client;
    ChangeCounter changes (client);

    // at once: the whole reply, nothing stored or announced
    const auto profile = client.getUserInfoByEmail ("a@b.c", true);
    EXPECT_EQ (profile.getType().toString(), "userData");
    EXPECT_EQ (profile.getProperty ("userId").toString(), "42");
    EXPECT_EQ (profile.getProperty ("user_name").toString(), "curator");
    pumpMessages (50);
    EXPECT_EQ (client.getNumReplies(), 0);
    EXPECT_EQ (changes.count, 0);

    // queued: the reply arrives in the list
    EXPECT_FALSE (client.getUserInfoByEmail ("a@b.c", false).isValid());
    // A reply in the list is not enough: the client must be idle too, so that no work is still
    // under way when the requests are counted.
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client) && client.getNumReplies() == 1; }));
    auto sent = service.getRequestsTo ("registration/get_user_info/");
    ASSERT_EQ (sent.size(), 2);
    EXPECT_EQ (sent[1].fieldNames.joinIntoString (","), "user_email");
    EXPECT_EQ (sent[1].field ("user_email"), "a@b.c");
    EXPECT_TRUE (changes.count > 0);

    for (const int id : { 0, -1 })
    {
        EXPECT_FALSE (client.requestUserInfo (id).isValid());
        EXPECT_FALSE (client.hasPendingRequests()) << id;
    }

    // while an earlier request holds the worker, the same id waits once
    service.setFault ("presets/get_pack/", StandInService::Fault::stall);
    client.postRequest (request ("presets/get_pack/"), false);
    // Waiting until the service reports the stalled request makes sure the worker is occupied;
    // otherwise it could take the first call for 42 off the queue and the second would no longer
    // be a duplicate of a waiting one.
    ASSERT_TRUE (pumpUntil ([&] { return service.getNumStalled() == 1; }));
    EXPECT_FALSE (client.requestUserInfo (42).isValid());
    EXPECT_FALSE (client.requestUserInfo (42).isValid());
    service.release();
    ASSERT_TRUE (pumpUntil ([&] { return isIdle (client); }, 10000));

    sent = service.getRequestsTo ("registration/get_user_info/");
    // Two earlier requests plus one: both calls for 42 end in a single request.
    ASSERT_EQ (sent.size(), 3);
    EXPECT_EQ (sent[2].fieldNames.joinIntoString (","), "user_id");
    EXPECT_EQ (sent[2].field ("user_id"), "42");
}

TEST_F (AccountOperations, SavingTheProfileSendsTheFilledFieldsForTheSignedInAccountOnly)
{
    // Of these fields just name and age should go out. The empty bio, the child and the address,
    // id and password fields are left out, whatever the case of their names.
    juce::ValueTree fields ("fields");
    fields.setProperty ("name", "Al", nullptr);
    fields.setProperty ("bio", "", nullptr);
    fields.setProperty ("Email", "other@example.org", nullptr);
    fields.setProperty ("user_email", "other@example.org", nullptr);
    fields.setProperty ("age", 27, nullptr);
    fields.setProperty ("USER_ID", 9, nullptr);
    fields.setProperty ("Password", "x", nullptr);
    fields.appendChild (juce::ValueTree ("child"), nullptr);

    API_Adaptor client;
    signIn();
    client.setUserInfo (fields);

    // Signing out between the calls shows where the address comes from: the account gives it, not
    // the passed fields, and without an account user_email is sent empty.
    API_Adaptor::setAccountTree ({});
    client.setUserInfo (fields);

    // The log is read without a wait, so setUserInfo must have sent its request by the time it
    // returns.
    const auto sent = service.getRequestsTo ("registration/set_user_info/");
    ASSERT_EQ (sent.size(), 2);
    for (const auto& r : sent)
    {
        EXPECT_EQ (r.fieldNames.joinIntoString (","), "user_email,name,age");
        EXPECT_EQ (r.field ("name"), "Al");
        EXPECT_EQ (r.field ("age"), "27");
    }
    EXPECT_EQ (sent[0].field ("user_email"), secretEmail);
    EXPECT_EQ (sent[1].field ("user_email"), "");
    EXPECT_EQ (client.getNumReplies(), 0);
}

TEST_F (AccountOperations, ThePictureGoesAsAJpegPartUnderItsOwnName)
{
    const auto picture = dataRoot.getAppData().getChildFile ("face.png");
    juce::MemoryBlock bytes;
    // 3000 rounds of four bytes make 12000 bytes that are no JPEG; they must arrive unchanged, yet
    // the part is still declared as image/jpeg.
    for (int i = 0; i < 3000; ++i)
        bytes.append ("\x89PNG", 4);
    ASSERT_TRUE (picture.replaceWithData (bytes.getData(), bytes.getSize()));

    API_Adaptor client;
    client.uploadProfileImage (picture.getFullPathName());

    const auto sent = service.getRequestsTo ("registration/upload_profile_image/");
    ASSERT_EQ (sent.size(), 1);
    ASSERT_EQ (sent[0].parts.size(), 2);
    EXPECT_EQ (sent[0].parts[0].name, "user_email");
    // SetUp left the process signed out, and the upload then names "none" where saving the profile
    // sends an empty address.
    EXPECT_EQ (sent[0].parts[0].value, "none");
    EXPECT_EQ (sent[0].parts[1].name, "profile_image");
    EXPECT_EQ (sent[0].parts[1].fileName, "face.png");
    EXPECT_EQ (sent[0].parts[1].contentType, "image/jpeg");
    EXPECT_EQ (sent[0].parts[1].data, bytes);
    EXPECT_EQ (client.getNumReplies(), 0);
}

TEST_F (AccountOperations, ThePictureOutcomeIsShownAndAFailureReported)
{
    const auto picture = dataRoot.getAppData().getChildFile ("face.jpg");
    ASSERT_TRUE (picture.replaceWithText ("jpeg"));

    struct Case
    {
        const char* what;
        int status;
        const char* body;
        const char* contentType;
        const char* notice;
        const char* report; // nullptr: none
    };
    const char* const failed = "connection error trying to upload profile image";
    // Text under errorMessage decides first, with status 200 or 500: it is shown, and reported
    // after "connection error ". Without it, an empty or JSON 200 counts as updated, even with
    // error_message set, while an HTML page or a bare 500 gives the plain notice and the fixed
    // report.
    const Case cases[] = {
        { "refused", 200, R"({"errorMessage": "X"})", "application/json", "X", "connection error X" },
        { "other key", 200, R"({"error_message": "X"})", "application/json", "Profile Updated", nullptr },
        { "empty", 200, "", "application/json", "Profile Updated", nullptr },
        { "html page", 200, "<html><body>Oops</body></html>", "text/html", "connection error", failed },
        { "server error", 500, "", "application/json", "connection error", failed },
        { "refused with an error", 500, R"({"errorMessage": "Too big"})", "application/json", "Too big", "connection error Too big" },
    };

    API_Adaptor client;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StandInService::Route route;
        route.status = c.status;
        route.body.append (c.body, strlen (c.body));
        route.contentType = c.contentType;
        service.setRoute ("registration/upload_profile_image/", route);

        // Reports from earlier rows stay in the log, so each row compares with the count it
        // started from.
        const auto reportsBefore = service.getRequestsTo ("send_error_email/").size();
        notices.clear();
        client.uploadProfileImage (picture.getFullPathName());
        ASSERT_TRUE (pumpUntil ([&] { return notices.size() == 1; }));
        EXPECT_EQ (notices[0], c.notice);

        // The reports are counted as soon as the notice arrives, so the client must have sent its
        // report by then.
        const auto reports = service.getRequestsTo ("send_error_email/");
        if (c.report == nullptr)
        {
            EXPECT_EQ (reports.size(), reportsBefore);
            continue;
        }

        ASSERT_EQ (reports.size(), reportsBefore + 1);
        EXPECT_EQ (reports.getLast().field ("subject"), "ERROR");
        EXPECT_EQ (reports.getLast().field ("message"), c.report);
    }

    service.stop();
    notices.clear();
    client.uploadProfileImage (picture.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return notices.size() == 1; }));
    EXPECT_EQ (notices[0], "connection error");
    EXPECT_EQ (client.getNumReplies(), 0);
}
