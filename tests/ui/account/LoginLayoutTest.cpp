// The sign-in and sign-up form against the stand-in service.
#include "ui/account/LoginLayout.h"

#include "ui/account/AccountUI.h"
#include "ui/account/UserProfileLayout.h"

#include "AccountScreenFixture.h"
#include "support/MouseTestSupport.h"

using namespace rivetta::test;

// Drives the form through its own fields and buttons and reads the outcome from three places: the
// notices, the requests the service recorded, and the account cache in shared->userData. A reply
// that a test depends on is set before the submit that asks for it, and the message loop is then
// pumped until the awaited notice or screen change arrives. The cache also steers the form, since
// an email in it makes a new form open in login mode. The last test puts the form inside the
// AccountUI window and follows a login and a logout there.
class LoginLayoutTest : public AccountScreenTest
{
protected:
    // The synchronous notification means whatever reacts to an edit has run before the next line.
    // A text equal to the current one notifies nobody, because the label sees no change.
    static void type (juce::Label& field, const juce::String& text) { field.setText (text, juce::sendNotificationSync); }

    // An empty argument still counts as an edit: it replaces the prompt with nothing, and the
    // field then puts a prompt back.
    static void fill (LoginLayout& form, const juce::String& email, const juce::String& name, const juce::String& pw,
                      const juce::String& confirm)
    {
        type (form.getEmailField(), email);
        type (form.getUserNameField(), name);
        type (form.getPasswordField(), pw);
        type (form.getConfirmField(), confirm);
    }
};

TEST_F (LoginLayoutTest, OpensInSignUpOrLoginModeAndLaysOutItsRows)
{
    {
        // This form lives in its own scope, so it is gone before the cache gets an email below.
        LoginLayout form;
        form.setSize (200, 300);
        EXPECT_TRUE (form.isSignUpMode());
        EXPECT_TRUE (form.getEmailField().isVisible());
        EXPECT_TRUE (form.getConfirmField().isVisible());
        EXPECT_EQ (form.getEmailField().getText(), "email");
        EXPECT_EQ (form.getUserNameField().getText(), "username");
        EXPECT_EQ (form.getSubmitButton().getButtonText(), "Register");

        EXPECT_EQ (form.getSignUpButton().getBounds(), juce::Rectangle<int> (0, 0, 100, 20));
        EXPECT_EQ (form.getLoginButton().getBounds(), juce::Rectangle<int> (100, 0, 100, 20));
        // The rows step by 30, so the fields start at 30, 60, 90 and 120, and y ends at 150, where
        // the submit button sits.
        int y = 30;
        for (auto* field : { &form.getEmailField(), &form.getUserNameField(), &form.getPasswordField(), &form.getConfirmField() })
        {
            EXPECT_EQ (field->getBounds(), juce::Rectangle<int> (0, y, 200, 20)) << field->getName();
            y += 30;
        }
        EXPECT_EQ (form.getSubmitButton().getBounds(), juce::Rectangle<int> (0, 150, 200, 20));

        // a mode switch and back loses the typed user name
        type (form.getUserNameField(), "Typed");
        // Calling the handler directly switches the mode at once, with no mouse event or pumping.
        form.buttonClicked (&form.getLoginButton());
        EXPECT_FALSE (form.isSignUpMode());
        // Both modes use the same label with different prompts, so the switch overwrites what was
        // typed.
        EXPECT_EQ (form.getUserNameField().getText(), "username or email");
        form.buttonClicked (&form.getSignUpButton());
        EXPECT_TRUE (form.isSignUpMode());
        EXPECT_EQ (form.getUserNameField().getText(), "username");
    }

    // someone who signed in before starts in login mode, the address already typed
    shared->userData.setProperty ("email", "u@x.y", nullptr);
    // The email must be in the cache before this line, as the form is expected in login mode
    // without a click.
    LoginLayout form;
    form.setSize (200, 300);
    EXPECT_FALSE (form.isSignUpMode());
    EXPECT_TRUE (form.getLoginButton().getToggleState());
    EXPECT_FALSE (form.getEmailField().isVisible());
    EXPECT_FALSE (form.getConfirmField().isVisible());
    EXPECT_EQ (form.getUserNameField().getText(), "u@x.y");
    // Upright type marks real text and italics mark a prompt, so the remembered address and the
    // empty password field differ in style.
    EXPECT_FALSE (form.getUserNameField().getFont().isItalic());
    EXPECT_FLOAT_EQ (form.getUserNameField().getFont().getHeight(), 12.0f);
    EXPECT_TRUE (form.getPasswordField().getFont().isItalic());
    EXPECT_EQ (form.getSubmitButton().getButtonText(), "Login");
}

TEST_F (LoginLayoutTest, SignUpChecksItsFieldsBeforeSendingAnything)
{
    struct Case
    {
        // The notice is the complete text expected, not a part of it.
        const char *email, *name, *pw, *confirm, *notice;
    };
    // Each row breaks one check and keeps the other fields valid. "a@b" has no dot and is refused,
    // while "b.c@d" passes with its dot before the @. The prompt that returns for a cleared user
    // name contains spaces, so it fails as "Jo Jo" does.
    const Case cases[] = {
        { "a@b", "Jo_1", "pw", "pw", "Invalid Email" },
        { "a b@c.d", "Jo_1", "pw", "pw", "Invalid Email" },
        { "", "Jo_1", "pw", "pw", "Invalid Email" },
        { "b.c@d", "bad-name", "pw", "pw", "User Name Invalid" },
        { "b.c@d", "Jo Jo", "pw", "pw", "User Name Invalid" },
        { "b.c@d", "\xc3\xa9", "pw", "pw", "User Name Invalid" },
        { "b.c@d", "", "pw", "pw", "User Name Invalid" },     // cleared: "username or email" comes back
        { "b.c@d", "Jo_1", "", "", "Passwords Don't Match" }, // untouched: the two prompts differ
        { "b.c@d", "Jo_1", "pw", "pW", "Passwords Don't Match" },
    };

    for (const auto& c : cases)
    {
        // A new form for each row keeps one row's notice from being counted in the next.
        LoginLayout form;
        form.setSize (200, 300);
        // The name goes through CharPointer_UTF8 because one row holds a two-byte character, which
        // a plain char string would not carry correctly.
        fill (form, c.email, juce::CharPointer_UTF8 (c.name), c.pw, c.confirm);
        form.submit();
        // Joining with "|" makes a second notice show up as a mismatch, so exactly one may appear.
        EXPECT_EQ (noticesIn (form).joinIntoString ("|"), c.notice) << c.email << " " << c.name;
        // Notices are child windows of the form and must lie wholly inside its 200 by 300 area.
        for (auto* child : form.getChildren())
            if (dynamic_cast<DisplayWindow*> (child) != nullptr)
                EXPECT_TRUE (form.getLocalBounds().contains (child->getBounds())) << child->getBounds().toString();
    }
    // Checked after the loop, so it covers all nine rows at once.
    EXPECT_EQ (service.getNumRequests(), 0);

    // valid fields go in the service's order; an untouched user name is sent as it reads
    service.setReply ("registration/get_user_info/", 200, R"({"userId": 43, "name": "New"})");
    LoginLayout form;
    form.setSize (200, 300);
    type (form.getEmailField(), "b.c@d");
    type (form.getPasswordField(), "pw2");
    type (form.getConfirmField(), "pw2");
    form.submit();
    EXPECT_TRUE (noticesIn (form).isEmpty());

    const auto sent = service.getRequestsTo ("customer/register/");
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0].fieldNames.joinIntoString (","), "email,password,user_name");
    // Names and values are parallel lists, so "username" here belongs to user_name. It is the
    // prompt itself, which passes the name check.
    EXPECT_EQ (sent[0].fieldValues.joinIntoString (","), "b.c@d,pw2,username");
    EXPECT_TRUE (noticeArrives ("Success!!"));
    // The number 43 stands only in the details reply set above, so a registration must go on to
    // fetch the details.
    EXPECT_EQ (shared->getUserId(), 43);
}

TEST_F (LoginLayoutTest, ASignInTakesOnlyTheAccountFieldsAndNamesANamelessAccount)
{
    // Three fields belong in the cache and three do not. The nested "prefs" would show up as a
    // child tree if the reply were merged whole.
    service.setReply ("customer/login/", 200,
                      R"({"id": 12, "email": "u@x.y", "name": "U", "token": "t", "password": "pw1", "prefs": {"x": 1}})");
    // The empty name is what makes the form send the typed one to set_user_info.
    service.setReply ("registration/get_user_info/", 200, R"({"userId": 12, "name": ""})");

    LoginLayout form;
    form.setSize (200, 300);
    ChangeCount changes (form);
    form.buttonClicked (&form.getLoginButton());
    type (form.getUserNameField(), "Ulla");
    type (form.getPasswordField(), "pw1");

    // the cache is watched as the reply is merged, before the user's details come
    juce::StringArray keysAtMerge;
    // Looking at the cache only at the end would miss a foreign field that was stored and then
    // removed, so this listener takes a snapshot during the merge.
    struct Watch : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier&) override
        {
            // The snapshot waits until id, email and name are all present, and seen keeps later
            // changes from adding the keys again.
            if (t.hasProperty ("id") && t.hasProperty ("email") && t.hasProperty ("name") && ! seen)
            {
                seen = true;
                for (int i = 0; i < t.getNumProperties(); ++i)
                    keys->add (t.getPropertyName (i).toString());
                children = t.getNumChildren();
            }
        }
        juce::StringArray* keys = nullptr;
        bool seen = false;
        // Starts at -1, so the later check for 0 also fails if the listener never took its
        // snapshot.
        int children = -1;
    } watch;
    watch.keys = &keysAtMerge;
    shared->userData.addListener (&watch);
    form.buttonClicked (&form.getSubmitButton());
    // The listener is a local object and has to be detached before it goes away. Detaching here
    // also means the login reply must be merged within the click itself.
    shared->userData.removeListener (&watch);

    const auto logins = service.getRequestsTo ("customer/login/");
    ASSERT_EQ (logins.size(), 1);
    // Whatever was typed as the user name travels in the field called "email", even when it is no
    // address.
    EXPECT_EQ (logins[0].field ("email"), "Ulla");
    EXPECT_EQ (logins[0].field ("password"), "pw1");

    EXPECT_TRUE (noticeArrives ("Success!!"));
    EXPECT_EQ (shared->getUserId(), 12);
    EXPECT_TRUE (keysAtMerge.contains ("id") && keysAtMerge.contains ("email") && keysAtMerge.contains ("name"));
    for (const auto* stranger : { "token", "password", "prefs" })
    {
        EXPECT_FALSE (keysAtMerge.contains (stranger)) << stranger;
        EXPECT_FALSE (shared->userData.hasProperty (stranger)) << stranger;
    }
    EXPECT_EQ (watch.children, 0);
    EXPECT_EQ (shared->userData.getNumChildren(), 0);

    const auto details = service.getRequestsTo ("registration/get_user_info/");
    ASSERT_EQ (details.size(), 1);
    // The lookup uses the address from the login reply, not the typed "Ulla".
    EXPECT_EQ (details[0].field ("user_email"), "u@x.y");

    const auto named = service.getRequestsTo ("registration/set_user_info/");
    ASSERT_EQ (named.size(), 1);
    EXPECT_EQ (named[0].field ("user_email"), "u@x.y");
    EXPECT_EQ (named[0].field ("name"), "Ulla");
    EXPECT_EQ (named[0].field ("userId"), "12");

    // The extra pumping lets any late change message arrive, so the count proves one and no more.
    pumpMessages (100);
    EXPECT_EQ (changes.count, 1);

    // the password is in no file, no log line, no cache and no field
    {
        Clock::ScopedInjectedTime later (10000);
        // The save has to succeed, or the search below would look through files that were written
        // without this account.
        ASSERT_TRUE (shared->saveUserData());
    }
    EXPECT_TRUE (filesHolding ("pw1").isEmpty()) << filesHolding ("pw1").joinIntoString (", ");
    EXPECT_FALSE (log.getText().contains ("pw1"));
    EXPECT_FALSE (shared->userData.toXmlString().contains ("pw1"));
    EXPECT_EQ (form.getPasswordField().getText(), "password");
}

TEST_F (LoginLayoutTest, AFailedSignInLeavesNobodySignedInAndSavesThat)
{
    Clock::ScopedInjectedTime clock (10000);

    struct Case
    {
        int status;
        const char *body, *notice;
    };
    // Every row answers with status 200, so the body alone decides. An error_message is shown as
    // it reads, while text that is not JSON, an empty body and a reply without an id all give
    // "Network Error".
    const Case cases[] = {
        { 200, R"({"error_message": "Bad password"})", "Bad password" },
        { 200, "<html>oops</html>", "Network Error" },
        { 200, "", "Network Error" },
        { 200, R"({"email": "u@x.y"})", "Network Error" },
    };

    for (const auto& c : cases)
    {
        // The list of notices carries over between rounds, so an earlier "Network Error" would
        // satisfy a later row.
        notices.clear();
        // The old account shows that a failure clears what was there. Its email also opens the
        // form in login mode with the address filled in, so only the password is typed.
        shared->userData.setProperty ("email", "u@x.y", nullptr).setProperty ("name", "Old", nullptr);
        // With the old file gone, a valid savedCache() below can only come from a save in this
        // round.
        settingsFolder().getChildFile ("user").deleteFile();

        service.setReply ("customer/login/", c.status, c.body);
        LoginLayout form;
        form.setSize (200, 300);
        ChangeCount changes (form);
        type (form.getPasswordField(), "pw1");
        form.submit();

        EXPECT_TRUE (noticeArrives (c.notice)) << c.body;
        EXPECT_FALSE (notices.contains ("Success!!")) << c.body;
        for (const auto* key : { "email", "name", "id" })
            EXPECT_FALSE (shared->userData.hasProperty (key)) << key << " " << c.body;
        // An id of -1 means nobody is signed in.
        EXPECT_EQ (shared->getUserId(), -1);

        const auto saved = savedCache();
        ASSERT_TRUE (saved.isValid()) << c.body;
        EXPECT_FALSE (saved.hasProperty ("email")) << c.body;
        EXPECT_FALSE (saved.hasProperty ("name")) << c.body;
        pumpMessages (20);
        EXPECT_EQ (changes.count, 0);
    }
    // Counts over all four rounds: a failed login never goes on to ask for details.
    EXPECT_EQ (service.getRequestsTo ("registration/get_user_info/").size(), 0);

    // a sign-in whose details cannot be had stays signed in, with the notice
    notices.clear();
    service.setReply ("customer/login/", 200, R"({"id": 12, "email": "u@x.y"})");
    // This reply lacks userId, so the details count as failed, yet the id 12 from the login reply
    // stays.
    service.setReply ("registration/get_user_info/", 200, R"({"name": "No id"})");
    LoginLayout form;
    // The failures above removed the email from the cache, so a new form opens in sign-up mode and
    // has to be switched.
    form.buttonClicked (&form.getLoginButton());
    form.submit();
    EXPECT_TRUE (noticeArrives ("Network Error"));
    EXPECT_TRUE (notices.contains ("Success!!"));
    EXPECT_EQ (shared->getUserId(), 12);
    EXPECT_EQ (service.getRequestsTo ("registration/set_user_info/").size(), 0);
}

TEST_F (LoginLayoutTest, PasswordFieldsShowStarsUnlessTheyShowTheirPrompt)
{
    LoginLayout form;
    form.setSize (200, 300);

    // Builds a plain label with the field's own font, outline and size, so that only the way the
    // text is shown can make the two pictures differ.
    auto like = [] (QM_Label& field, const juce::String& text) {
        juce::Label plain ("plain", text);
        plain.setFont (field.getFont());
        plain.setColour (juce::Label::outlineColourId, field.findColour (juce::Label::outlineColourId));
        plain.setSize (field.getWidth(), field.getHeight());
        return render (plain);
    };

    auto& pw = form.getPasswordField();
    auto& confirm = form.getConfirmField();

    // the prompts read as they are
    EXPECT_TRUE (rendersEqual (render (pw), like (pw, "password"), 0));
    EXPECT_TRUE (rendersEqual (render (confirm), like (confirm, "password (confirm)"), 0));

    // a typed text never does, even one holding the word
    type (pw, "mypassword1");
    const auto typed = render (pw);
    // Leaving out a 3 pixel border keeps the outline from counting as ink.
    EXPECT_TRUE (hasInk (typed, typed.getBounds().reduced (3)));
    // "mypassword1" has 11 characters, so the field must look like a label holding 11 stars.
    EXPECT_TRUE (rendersEqual (typed, like (pw, juce::String::repeatedString ("*", 11)), 0));
    // "password" is the other field's prompt. Here the prompt is "password (confirm)", so the same
    // word counts as typed and is hidden.
    type (confirm, "password");
    EXPECT_TRUE (rendersDiffer (render (confirm), like (confirm, "password"), confirm.getLocalBounds()));

    // cleared, the prompt comes back readable
    type (pw, "");
    EXPECT_EQ (pw.getText(), "password");
    EXPECT_TRUE (rendersEqual (render (pw), like (pw, "password"), 0));

    // The stars in the label are drawn separately from the editor, which needs its own password
    // character while someone types.
    pw.showEditor();
    ASSERT_NE (pw.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (pw.getCurrentTextEditor()->getPasswordCharacter(), (juce::juce_wchar) '*');
    // Passing true discards the editor's contents, so the label keeps its text.
    pw.hideEditor (true);
}

TEST_F (LoginLayoutTest, TheAccountWindowTurnsToTheProfileOnceSignedIn)
{
    service.setReply ("customer/login/", 200, R"({"id": 12, "email": "u@x.y", "name": "U"})");
    // The name is not empty, so no set_user_info request is needed in this run.
    service.setReply ("registration/get_user_info/", 200, R"({"userId": 12, "name": "U"})");

    AccountUI window (nullptr);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 640, 422));
    EXPECT_TRUE (window.getLoginForm().isVisible());
    EXPECT_EQ (window.getLoginForm().getBounds(), juce::Rectangle<int> (20, 140, 200, 322));
    // The profile page exists from the start and is only hidden, so it can be asked for before
    // anyone signs in.
    ASSERT_NE (window.getProfilePage(), nullptr);
    EXPECT_FALSE (window.getProfilePage()->isVisible());

    auto& form = window.getLoginForm();
    form.buttonClicked (&form.getLoginButton());
    type (form.getUserNameField(), "u@x.y");
    type (form.getPasswordField(), "pw1");
    form.submit();

    EXPECT_TRUE (pumpUntil ([&] { return ! window.getLoginForm().isVisible(); }));
    // the news come first; the profile is the second section
    EXPECT_EQ (window.getViewport().getViewedComponent(), window.getPage (AccountUI::newsSection));
    // The click at y 150 lands on the selector's second entry; signing in alone leaves the news on
    // show.
    window.getSelector().mouseDown (mouseEvent (window.getSelector(), { 100.0f, 150.0f }));
    EXPECT_TRUE (pumpUntil ([&] { return window.getViewport().getViewedComponent() == window.getProfilePage(); }));
    EXPECT_TRUE (window.getProfilePage()->isVisible());
    EXPECT_EQ (window.getProfilePage()->getLoginButton().getButtonText(), "Logout");

    // a logout shows the form again
    window.getProfilePage()->buttonClicked (&window.getProfilePage()->getLoginButton());
    EXPECT_TRUE (pumpUntil ([&] { return window.getLoginForm().isVisible(); }));
}
