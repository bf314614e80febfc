/*
 * Takes three kinds of report over HTTP and stores each as one row of the reports table. Each
 * handler lets common() fill the shared fields, adds its own and ends in keep(), which checks the
 * limits, inserts the row and writes the reply. The routes need no session, so the account comes
 * from a session when there is one, while the e-mail address in the form is kept only as a claim.
 * Overlong names, messages and logs are shortened rather than refused.
 */
#include "reports/ReportEndpoints.h"
#include "Clock.h"
#include "Text.h"
#include "limits/RateLimits.h"

namespace rivetta::service
{
namespace
{
constexpr std::size_t maxShortText = 200;

// A short text as it is kept: cut to 200 characters, on one line.
std::string shortText (const std::string& text)
{
    std::string out;
    std::size_t characters = 0;
    for (const auto c : text)
    {
        // UTF-8 continuation bytes have the form 10xxxxxx, so the mask gives 0x80 for them alone.
        // A two-byte "é" counts once, and stopping at the 201st starting byte leaves the last kept
        // character whole.
        const bool startsCharacter = ((unsigned char) c & 0xc0) != 0x80;
        if (startsCharacter && ++characters > maxShortText)
            break;
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // turn into spaces.
        out += (unsigned char) c < 0x20 ? ' ' : c;
    }
    return out;
}

// The first bytes of a text, never ending inside a character.
std::string cutText (const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    auto end = maxBytes;
    // text[end] is the first byte left out. While it is a continuation byte, the cut would split a
    // character, so the end moves back to that character's start. For "abc€" and 4 bytes, end goes
    // from 4 to 3 and "abc" remains.
    while (end > 0 && ((unsigned char) text[end] & 0xc0) == 0x80)
        --end;
    return text.substr (0, end);
}

struct Report
{
    std::string kind, product, version, os, host, region, subject, message, claimedEmail;
    std::optional<std::string> attachment;
    std::size_t attachmentSize = 0;
    bool truncated = false;
};

// Takes one report, unless its address or account has sent too many; false when refused.
bool keep (Call& call, const Report& r)
{
    // A second bucket beside the address: the account, or else the claimed e-mail in lower case,
    // so that its spellings share one count. With neither it is empty and only the address is
    // counted.
    const auto who = call.isSignedIn() ? "account:" + std::to_string (call.accountId())
                                       : (r.claimedEmail.empty() ? std::string() : "email:" + Text::lowerAscii (r.claimedEmail));

    // The check, the counted events and the row share one transaction, so a failed insert counts
    // nothing and a retry does not count twice. The result is the new row's id, with 0 standing
    // for a refusal.
    const auto kept = call.service.db.transaction (true, [&] (Connection& c) -> std::int64_t {
        if (RateLimits::isExhausted (c, RateLimits::report, "address:" + call.address) || (! who.empty() && RateLimits::isExhausted (c, RateLimits::report, who)))
            return 0;
        RateLimits::record (c, RateLimits::report, "address:" + call.address);
        if (! who.empty())
            RateLimits::record (c, RateLimits::report, who);

        const Value account = call.isSignedIn() ? Value (call.accountId()) : Value (nullptr);
        const Value attachment = r.attachment ? Value (Blob { *r.attachment }) : Value (nullptr);
        return c.execute ("INSERT INTO reports (kind, account_id, claimed_email, address, product, version, os, host, region, subject, message, "
                          "attachment, attachment_size, truncated, received_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
                          { r.kind, account, r.claimedEmail, call.address, r.product, r.version, r.os, r.host, r.region, r.subject, r.message,
                            attachment, (std::int64_t) r.attachmentSize, (std::int64_t) (r.truncated ? 1 : 0), Clock::seconds() })
            .front()
            .integer (0);
    });

    if (kept == 0)
    {
        // In seconds, equal to the report rule's one-hour window: by then the events counted now
        // have left it.
        call.response.set_header ("Retry-After", "3600");
        call.refuse (429, "Too many reports; thank you, the service has enough for now");
        return false;
    }
    call.reply ({ { "status", 1 }, { "session", kept } });
    return true;
}

Report common (Call& call, const char* kind)
{
    Report r;
    r.kind = kind;
    r.product = shortText (call.fieldOr ("product_name"));
    r.version = shortText (call.fieldOr ("version"));
    r.os = shortText (call.fieldOr ("OS"));
    const auto email = Text::trim (call.fieldOr ("user_email"));
    // An invalid address does not refuse the report; it becomes empty and so forms no bucket in
    // keep().
    r.claimedEmail = Text::isValidEmail (email) ? email : std::string();
    return r;
}

void startSession (Call& call)
{
    auto r = common (call, "session");
    r.host = shortText (call.fieldOr ("host"));
    r.region = shortText (call.fieldOr ("region"));
    keep (call, r);
}

void reportCrash (Call& call)
{
    auto r = common (call, "crash");
    if (const auto* log = call.file ("crash_file"))
    {
        // The size before the cut, so the row still tells how long the whole log was.
        r.attachmentSize = log->content.size();
        r.truncated = log->content.size() > Reports::maxCrashLogBytes;
        r.attachment = log->content.substr (0, Reports::maxCrashLogBytes);
    }
    keep (call, r);
}

void sendErrorEmail (Call& call)
{
    auto r = common (call, "error");
    r.subject = shortText (call.fieldOr ("subject"));
    const auto message = call.fieldOr ("message");
    r.message = cutText (message, maxFieldBytes);
    r.truncated = r.message.size() != message.size();
    keep (call, r);
}
} // namespace

void addReportRoutes (HttpService& http)
{
    http.post ("usage/start_session/", Access::anyone, startSession);
    http.post ("crashlogs/report_crash/", Access::anyone, reportCrash);
    http.post ("send_error_email/", Access::anyone, sendErrorEmail);
}
} // namespace rivetta::service
