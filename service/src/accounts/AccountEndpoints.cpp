/*
 * Answers the account requests: sign-up, sign-in, sign-out, and reading and changing a profile.
 * addAccountRoutes ties each path to a handler and to the access it demands, and the handlers for
 * signed-in callers rely on that when they use the session. A handler refuses by writing the reply
 * and returning at once. Database work runs in short transactions whose first argument is true
 * where something is written. Sign-up and sign-in end in the same reply, the caller's own account
 * with a new session token.
 */
#include "accounts/AccountEndpoints.h"
#include "Text.h"
#include "accounts/AccountStore.h"
#include "accounts/Secrets.h"
#include "limits/RateLimits.h"

namespace rivetta::service
{
namespace
{
// The minimum is counted in characters, the maximum in bytes, as it bounds what goes into the
// hashing.
constexpr std::size_t minPasswordLength = 8, maxPasswordBytes = 1024;
constexpr std::size_t maxNameLength = 64, maxHeadlineLength = 200, maxUrlBytes = 500;
constexpr std::size_t maxPictureBytes = 1024 * 1024;

// Serves both an unknown name and a wrong password, so the reply does not tell which it was.
const char* const wrongSignIn = "Wrong e-mail, user name or password";

enum class View
{
    own,
    publicOnly
};

nlohmann::json accountJson (const AccountRecord& a, View view, const ServiceContext& service)
{
    nlohmann::json j {
        { "id", a.id },
        { "userId", a.id },
        { "name", a.name },
        { "user_name", a.userName },
        { "headline", a.headline },
        { "url", a.url },
        { "profile_image", service.mediaUrl (a.profileImage) },
    };
    // Anything only the owner may see belongs in this branch, since the fields above also go out
    // to other accounts.
    if (view == View::own)
    {
        j["email"] = a.email;
        j["balance"] = a.balance;
        j["privileged"] = a.curator;
    }
    return j;
}

// Refuses a request that names another account than its session's; true when it was refused.
bool refusedForAnotherAccount (Call& call, const AccountRecord& own, const nlohmann::json& extra = nlohmann::json::object())
{
    // An absent field passes; only one that is present and differs is refused.
    const auto email = call.field ("user_email");
    if (email && Text::lowerAscii (Text::trim (*email)) != Text::lowerAscii (own.email))
    {
        call.refuse (403, "You can only change your own account", extra);
        return true;
    }
    for (const auto* key : { "user_id", "userId" })
    {
        const auto id = call.field (key);
        // Compared as text, so "007" does not match account 7.
        if (id && Text::trim (*id) != std::to_string (own.id))
        {
            call.refuse (403, "You can only change your own account", extra);
            return true;
        }
    }
    return false;
}

// Loads the account of the call's session. It throws when there is none, so callers can use the
// result without a test.
AccountRecord signedInAccount (Call& call)
{
    auto account = call.service.db.transaction (false, [&] (Connection& c) { return AccountStore::findById (c, call.accountId()); });
    if (! account)
        throw DatabaseError (DatabaseError::Kind::transient, "The session's account is gone");
    return *account;
}

// Expects the id of an account that was just created or just looked up.
void replySignedIn (Call& call, std::int64_t accountId, const std::string& token)
{
    const auto account = call.service.db.transaction (false, [&] (Connection& c) { return AccountStore::findById (c, accountId); });
    auto body = accountJson (*account, View::own, call.service);
    body["session_token"] = token;
    call.reply (body);
}

void registerCustomer (Call& call)
{
    const auto email = Text::trim (call.fieldOr ("email"));
    const auto userName = Text::trim (call.fieldOr ("user_name"));
    const auto password = call.fieldOr ("password");

    if (! Text::isValidEmail (email))
        return call.refuse (400, "Invalid Email");
    // A valid user name has no "@" and a valid e-mail has one, so the two cannot be confused at
    // sign-in, where one field takes either.
    if (! Text::isValidUserName (userName))
        return call.refuse (400, "User Name Invalid");
    if (Text::length (password) < minPasswordLength)
        return call.refuse (400, "The password must have at least 8 characters");
    if (password.size() > maxPasswordBytes)
        return call.refuse (400, "The password is too long");

    // This early look gives a precise message and comes before the rate limit, so a clash does not
    // reach the limit at all.
    auto& db = call.service.db;
    const auto clash = db.transaction (false, [&] (Connection& c) -> std::string {
        if (AccountStore::findByEmail (c, email))
            return "An account with this e-mail exists already; sign in instead";
        if (AccountStore::findBySignInName (c, userName))
            return "This user name is taken";
        return {};
    });
    if (! clash.empty())
        return call.refuse (409, clash);

    // Comes before the hashing, so an address over its limit does not cause that work.
    const auto allowed = db.transaction (true, [&] (Connection& c) { return RateLimits::take (c, RateLimits::signUp, "address:" + call.address); });
    if (! allowed)
        return call.refuse (429, "Too many new accounts from this address; try again later");

    // the slow part, outside any transaction
    const auto hash = Secrets::hashPassword (password);

    std::int64_t id = 0;
    std::string token;
    try
    {
        // The account and its first session are written in one transaction, so a failure leaves
        // neither behind.
        db.transaction (true, [&] (Connection& c) {
            id = AccountStore::create (c, email, userName, hash);
            token = Sessions::open (c, id);
        });
    }
    catch (const DatabaseError& e)
    {
        // Another sign-up can take the e-mail or name between the first look and this insert,
        // since the hashing runs in between. The database's uniqueness rule then decides; other
        // errors are passed on.
        if (e.kind != DatabaseError::Kind::uniqueViolation)
            throw;
        return call.refuse (409, "This e-mail or user name was registered just now");
    }
    replySignedIn (call, id, token);
}

void login (Call& call)
{
    // Despite its name, the field holds an e-mail or a user name. The password is not trimmed, so
    // blanks in it count.
    const auto name = Text::trim (call.fieldOr ("email"));
    const auto password = call.fieldOr ("password");
    if (name.empty() || password.empty())
        return call.refuse (400, "Enter your e-mail or user name and your password");

    auto& db = call.service.db;
    const auto account = db.transaction (false, [&] (Connection& c) { return AccountStore::findBySignInName (c, name); });
    // Keyed by id where an account is found, so failures under its e-mail and under its user name
    // add up on one key, such as "account:7".
    const auto accountKey = account ? "account:" + std::to_string (account->id) : "name:" + Text::lowerAscii (name);
    const auto addressKey = "address:" + call.address;

    // Either key is enough to refuse: one covers many addresses trying one account, the other one
    // address trying many names.
    const auto limited = db.transaction (false, [&] (Connection& c) {
        return RateLimits::isExhausted (c, RateLimits::failedSignIn, accountKey) || RateLimits::isExhausted (c, RateLimits::failedSignIn, addressKey);
    });
    if (limited)
    {
        call.response.set_header ("Retry-After", "60");
        return call.refuse (429, "Too many failed sign-ins; try again in a minute");
    }

    // The order matters: the account is tested before its hash is read, and the length before any
    // hashing.
    const bool good = account && password.size() <= maxPasswordBytes && Secrets::verifyPassword (account->passwordHash, password);
    // Without an account there is no hash to verify, so this call takes the place of that check;
    // its result is not used.
    if (! account)
        Secrets::verifyAgainstNothing (password);

    if (! good)
    {
        db.transaction (true, [&] (Connection& c) {
            RateLimits::record (c, RateLimits::failedSignIn, accountKey);
            RateLimits::record (c, RateLimits::failedSignIn, addressKey);
        });
        return call.refuse (401, wrongSignIn);
    }

    const auto token = db.transaction (true, [&] (Connection& c) { return Sessions::open (c, account->id); });
    replySignedIn (call, account->id, token);
}

void logout (Call& call)
{
    // Revokes the session of this request only. The session is used without a test because the
    // route demands a signed-in caller.
    call.service.db.transaction (true, [&] (Connection& c) { Sessions::revoke (c, call.session->id); });
    call.reply ({ { "status", 1 } });
}

void getUserInfo (Call& call)
{
    const auto own = signedInAccount (call);

    // An e-mail only ever finds the caller's own account, so this request does not reveal whether
    // another address is registered.
    if (const auto email = call.field ("user_email"))
    {
        if (Text::lowerAscii (Text::trim (*email)) != Text::lowerAscii (own.email))
            return call.refuse (403, "Profiles are looked up by their id");
        return call.reply (accountJson (own, View::own, call.service));
    }

    // Without the field the caller's own id is used, so an empty request returns the own profile.
    const auto idText = Text::trim (call.fieldOr ("user_id", std::to_string (own.id)));
    std::int64_t id = 0;
    try
    {
        std::size_t used = 0;
        // stoll stops at the first character that is no digit: "12abc" gives 12 with 2 of 5
        // characters used, which is turned into 0. Empty or overflowing text throws and ends as 0
        // too, so one test below refuses them all.
        id = std::stoll (idText, &used);
        if (used != idText.size())
            id = 0;
    }
    catch (const std::exception&)
    {
        id = 0;
    }
    if (id <= 0)
        return call.refuse (400, "No such account");
    if (id == own.id)
        return call.reply (accountJson (own, View::own, call.service));

    const auto other = call.service.db.transaction (false, [&] (Connection& c) { return AccountStore::findById (c, id); });
    if (! other)
        return call.refuse (404, "No such account");
    call.reply (accountJson (*other, View::publicOnly, call.service));
}

// A profile text as it is stored; false (with the refusal written) when it cannot be.
bool readProfileText (Call& call, const char* field, std::size_t maxLength, const char* label, std::optional<std::string>& value)
{
    // An absent field leaves the value unset and counts as success.
    value = call.field (field);
    if (value && (Text::hasControlCharacters (*value) || Text::length (*value) > maxLength))
    {
        call.refuse (400, std::string (label) + " must be at most " + std::to_string (maxLength) + " characters on one line");
        return false;
    }
    return true;
}

void setUserInfo (Call& call)
{
    const auto own = signedInAccount (call);
    if (refusedForAnotherAccount (call, own))
        return;

    std::optional<std::string> name, headline;
    // readProfileText writes the refusal itself, and the || stops at the first failure, so only
    // one reply is written.
    if (! readProfileText (call, "name", maxNameLength, "A name", name) || ! readProfileText (call, "headline", maxHeadlineLength, "A headline", headline))
        return;
    // Trimming serves this test only; the name is passed on as it came.
    if (name && Text::trim (*name).empty())
        return call.refuse (400, "A name cannot be empty");
    const auto url = call.field ("url");
    // An empty address is let through, unlike an empty name.
    if (url && ! url->empty() && (url->size() > maxUrlBytes || ! Text::isWebAddress (*url)))
        return call.refuse (400, "A web address starts with https:// and has no blanks");

    call.service.db.transaction (true, [&] (Connection& c) { AccountStore::updateProfile (c, own.id, name, headline, url); });
    call.reply ({ { "status", 1 } });
}

// The picture's kind by its first bytes; empty when it is neither JPEG nor PNG.
std::string pictureExtension (const std::string& bytes)
{
    // The kind is taken from the content itself, not from the file name or type sent with the
    // upload.
    if (bytes.size() > 3 && (unsigned char) bytes[0] == 0xff && (unsigned char) bytes[1] == 0xd8 && (unsigned char) bytes[2] == 0xff)
        return "jpg";
    if (bytes.size() > 8 && bytes.compare (0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return "png";
    return {};
}

void uploadProfileImage (Call& call)
{
    // this reply is read under "errorMessage"; both spellings go along
    const auto refuse = [&] (int status, const std::string& message) { call.refuse (status, message, { { "errorMessage", message } }); };

    const auto own = signedInAccount (call);
    // The extra field is passed along because this check calls call.refuse directly and not the
    // lambda above.
    if (refusedForAnotherAccount (call, own, { { "errorMessage", "You can only change your own account" } }))
        return;

    const auto* picture = call.file ("profile_image");
    if (picture == nullptr || picture->content.empty())
        return refuse (400, "No picture came with the request");
    if (picture->content.size() > maxPictureBytes)
        return refuse (413, "The picture is larger than 1 MB");
    const auto extension = pictureExtension (picture->content);
    if (extension.empty())
        return refuse (400, "The picture must be a JPEG or PNG image");

    // The file is stored first, so the account is not pointed at a picture before put has returned
    // its name.
    const auto stored = call.service.files.put (picture->content, extension);
    call.service.db.transaction (true, [&] (Connection& c) { AccountStore::setProfileImage (c, own.id, stored); });
    call.reply ({ { "status", 1 }, { "profile_image", call.service.mediaUrl (stored) } });
}
} // namespace

void addAccountRoutes (HttpService& http)
{
    // The handlers below login use the session or its account id without testing for them, so
    // their routes must keep Access::signedIn.
    http.post ("customer/register/", Access::anyone, registerCustomer);
    http.post ("customer/login/", Access::anyone, login);
    http.post ("customer/logout/", Access::signedIn, logout);
    http.post ("registration/get_user_info/", Access::signedIn, getUserInfo);
    http.post ("registration/set_user_info/", Access::signedIn, setUserInfo);
    http.post ("registration/upload_profile_image/", Access::signedIn, uploadProfileImage);
}
} // namespace rivetta::service
