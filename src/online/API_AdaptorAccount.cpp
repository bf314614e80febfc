// The account's requests: sign-in, sign-up, the profile and its picture.
#include "online/API_Adaptor.h"
#include "online/Account.h"
#include "online/JsonToJuceReader.h"
#include "online/JsonToTree.h"

namespace
{
// A failed sign-in or lookup may carry its refusal under either spelling, so sendAccountRequest
// looks for both; uploadProfileImage reads only "errorMessage".
const juce::Identifier responseType ("response"), userDataType ("userData"), errorMessageId ("error_message"),
    errorMessageAltId ("errorMessage");

constexpr int loginTimeoutMs = 8000;
constexpr int registerTimeoutMs = 6000;
constexpr int userInfoTimeoutMs = 6000;
constexpr int setUserInfoTimeoutMs = 3000;
constexpr int profileImageTimeoutMs = 10000;

// Empty when nobody is signed in. setUserInfo passes that empty text on, while uploadProfileImage
// replaces it with "none".
juce::String signedInEmail()
{
    const auto account = API_Adaptor::getAccountTree();
    return Account::isLoggedIn (account) ? Account::getEmail (account) : juce::String();
}

// The account a profile change applies to is the signed-in one, never one a field names.
bool isIdentityField (const juce::Identifier& name)
{
    // The comparison ignores case, so a field called "Email" or "USER_ID" is held back as well.
    for (const auto* identity : { "email", "user_email", "user_id", "password" })
        if (name.toString().equalsIgnoreCase (identity))
            return true;
    return false;
}

// For the two requests that carry a password. With redirects off, a 3xx answer is not followed to
// the address it names, and as it is no success it yields at most its refusal texts.
API_Adaptor::SendOptions withoutRedirects (int timeoutMs)
{
    API_Adaptor::SendOptions options;
    options.timeoutMs = timeoutMs;
    options.followRedirects = false;
    return options;
}
} // namespace

//==============================================================================
// The reply as a tree of the type, without passwords: a 2xx reply whole, an error status only its
// refusal texts, so that an error page never reads as an account.
juce::ValueTree API_Adaptor::sendAccountRequest (const juce::URL& request, const SendOptions& options,
                                                 const juce::Identifier& type)
{
    // This bare tree is what callers get for an empty request, a cancelled transfer or an
    // unreadable body, so they receive a valid tree of the asked type even on failure.
    juce::ValueTree tree (type);
    if (request.isEmpty())
        return tree;

    const auto answer = send (request, options);
    juce::ValueTree parsed (type);
    if (answer.cancelled || ! JsonToJuceReader().parse (answer.body, parsed))
        return tree;

    // Done before the status is looked at, because a 2xx reply is handed back whole just below.
    JsonToTree::removePasswords (parsed);
    if (answer.isSuccess())
        return parsed;

    // Only these two keys cross over: a 403 holding "error_message" and "balance" returns a tree
    // with "error_message" alone.
    for (const auto& key : { errorMessageId, errorMessageAltId })
        if (parsed.hasProperty (key))
            tree.setProperty (key, parsed.getProperty (key), nullptr);
    return tree;
}

juce::ValueTree API_Adaptor::login (const juce::String& email, const juce::String& password)
{
    auto url = makeRequestUrl ("customer/login/");
    if (! url.isEmpty())
        url = url.withParameter ("email", email).withParameter ("password", password);
    return sendAccountRequest (url, withoutRedirects (loginTimeoutMs), responseType);
}

juce::ValueTree API_Adaptor::registerCustomer (const juce::String& email, const juce::String& userName,
                                               const juce::String& password)
{
    auto url = makeRequestUrl ("customer/register/");
    if (! url.isEmpty())
        url = url.withParameter ("email", email).withParameter ("password", password).withParameter ("user_name", userName);
    return sendAccountRequest (url, withoutRedirects (registerTimeoutMs), responseType);
}

// The synchronous form returns the "userData" tree. The other form queues the request and returns
// an invalid tree, so its caller must not read an account from the result.
juce::ValueTree API_Adaptor::getUserInfoByEmail (const juce::String& email, bool synchronous)
{
    auto url = makeRequestUrl ("registration/get_user_info/");
    // Without an email the url is emptied, and the synchronous lookup then returns a bare
    // "userData" tree without sending anything.
    if (! url.isEmpty() && email.isNotEmpty())
        url = url.withParameter ("user_email", email);
    else
        url = {};

    if (! synchronous)
    {
        enqueueRequest (url, 1, {});
        return {};
    }

    SendOptions options;
    options.timeoutMs = userInfoTimeoutMs;
    return sendAccountRequest (url, options, userDataType);
}

// The returned tree is invalid in every case, since the request only goes into the queue. Zero and
// negative ids, such as the -1 that stands for no user, queue nothing.
juce::ValueTree API_Adaptor::requestUserInfo (int userId)
{
    const auto url = makeRequestUrl ("registration/get_user_info/");
    if (userId > 0 && ! url.isEmpty())
        enqueueRequest (url.withParameter ("user_id", juce::String (userId)), 1, {});
    return {};
}

void API_Adaptor::setUserInfo (juce::ValueTree fields)
{
    auto url = makeRequestUrl ("registration/set_user_info/");
    if (url.isEmpty())
        return;

    // Set from the account before the loop, which skips identity fields and so cannot add a second
    // email.
    url = url.withParameter ("user_email", signedInEmail());

    for (int i = 0; i < fields.getNumProperties(); ++i)
    {
        const auto name = fields.getPropertyName (i);
        const auto text = fields.getProperty (name).toString();
        // Empty values are left out, so this call cannot blank a stored field: with city "Rome",
        // an empty phone and an Email, only city joins "user_email".
        if (text.isNotEmpty() && ! isIdentityField (name))
            url = url.withParameter (name.toString(), text);
    }

    SendOptions options;
    options.timeoutMs = setUserInfoTimeoutMs;
    send (url, options);
}

void API_Adaptor::uploadProfileImage (const juce::String& imagePath)
{
    auto url = makeRequestUrl ("registration/upload_profile_image/");
    if (! url.isEmpty())
    {
        const auto email = signedInEmail();
        // the service stores the picture as a JPEG whatever it is
        const auto image = juce::File::isAbsolutePath (imagePath) ? juce::File (imagePath) : juce::File();
        url = url.withParameter ("user_email", email.isNotEmpty() ? email : juce::String ("none"))
                  .withFileToUpload ("profile_image", image, "image/jpeg");
    }

    SendOptions options;
    options.timeoutMs = profileImageTimeoutMs;
    const auto answer = send (url, options);

    // a transfer broken off by the owner going away is no outcome to tell anyone about
    if (answer.cancelled)
        return;

    juce::ValueTree reply (responseType);
    // Status 0 means no reply arrived. A body that cannot be parsed also counts as unanswered and
    // ends in the connection error below.
    const bool answered = answer.httpStatus != 0 && JsonToJuceReader().parse (answer.body, reply);

    // Tested before the status, so a 200 reply that carries "errorMessage" is still shown as a
    // refusal.
    if (answered && reply.hasProperty (errorMessageAltId))
    {
        const auto text = reply.getProperty (errorMessageAltId).toString();
        showMessage (text);
        sendErrorReport ("ERROR", "connection error " + text);
        return;
    }

    // an empty 2xx body is the service's plain yes
    if (answered && answer.isSuccess())
    {
        showMessage ("Profile Updated");
        return;
    }

    // Reached without a readable reply, or with an error status that gives no "errorMessage", such
    // as a 500 with an empty object.
    showMessage ("connection error");
    sendErrorReport ("ERROR", "connection error trying to upload profile image");
}
