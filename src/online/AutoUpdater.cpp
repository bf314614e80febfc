/*
 * Performs one update check for each thread start: it posts a query to the web site, follows
 * redirects itself, reads the JSON answer and compares the offered date with the module file's
 * modification time. A newer build is downloaded to a temporary file and renamed into place once
 * it has passed its tests. A stage that fails hands on an empty value, which ends the run quietly.
 * Both transfers carry the same TransferControl, so the destructor can break off whichever one is
 * active.
 */
#include "online/AutoUpdater.h"

#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "online/API_Adaptor.h"
#include "online/JsonToJuceReader.h"
#include "online/ServiceSettings.h"
#include "online/ServiceTransport.h"
#include "platform/CooperativeStop.h"
#include "platform/ModuleFile.h"
#include "platform/OutsideText.h"
#include "platform/PrivateFolder.h"

#include <juce_cryptography/juce_cryptography.h>

#include <filesystem>

namespace
{
bool isRedirectStatus (int status)
{
    // 300 and 304 are left out, so fetchCheckReply treats them as failed replies, being outside
    // 200 to 299.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The installer's address: the site root followed by the path, blanks as "%20". Empty unless it stays
// below the root on the root's own origin: no "." or ".." segment, nothing that leaves the host.
juce::String installerLink (const juce::String& siteRoot, juce::String path)
{
    while (path.startsWithChar ('/'))
        path = path.substring (1);

    if (path.isEmpty())
        return {};

    // decoded strictly: an escaped byte that is no character, or a control character, makes no link
    juce::String decoded;
    if (! OutsideText::decodeUrlText (path.upToFirstOccurrenceOf ("?", false, false), decoded))
        return {};

    juce::StringArray segments;
    // Splitting comes after decoding and at both kinds of slash, so "a/%2e%2e/b" yields "a", "..",
    // "b" and is refused like a plain "..".
    segments.addTokens (decoded, "/\\", {});
    if (segments.contains (".") || segments.contains (".."))
        return {};

    const auto link = siteRoot + path.replace (" ", "%20");
    // The origin is judged on the joined text, because the path could run on into the host name if
    // the root had no closing slash.
    const auto from = ServiceSettings::parseAddress (siteRoot);
    const auto to = ServiceSettings::parseAddress (link);

    return ServiceSettings::isSecureAddress (link) && from.isSameOrigin (to) ? link : juce::String();
}
} // namespace

const char* const AutoUpdater::checkHeaders =
    "User-Agent: Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_5) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/45.0.2454.101 Safari/537.36\r\n"
    "Cache-Control: no-cache, no-store, must-revalidate\r\n"
    "Pragma: no-cache\r\n";

AutoUpdater::AutoUpdater()
    : juce::Thread ("AutoUpdater Thread"), control (std::make_shared<TransferControl>())
{
    // There may be no JUCE application object, for example inside a plug-in host; the built-in
    // name is used then.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        productName = app->getApplicationName();
    if (productName.isEmpty())
        productName = applicationName;
}

AutoUpdater::~AutoUpdater()
{
    // the transfer in flight is broken off, so the check ends within moments whatever the network does
    signalThreadShouldExit();
    // The exit flag is already up when the cancel wakes the worker, so it finds the request to
    // stop as soon as its transfer returns. The wait that follows has to finish before the members
    // go, since the worker uses them.
    control->cancel();
    rivetta::stopThreadCooperatively (*this, 3000);
}

juce::URL AutoUpdater::makeCheckRequest() const
{
    const auto site = ServiceSettings::getSiteAddress();
    if (! ServiceSettings::isSecureAddress (site))
        return {};

    // one address; the query's fields are sent in the body
    return juce::URL (site + "?action=checkUpdate&product=" + juce::URL::addEscapeChars (productName, true) + "&os=winPlug");
}

// Posts the request and repeats it at each redirect target until a final status comes.
// Cancellation, a status outside 2xx, too many redirects and a foreign target all give empty text,
// which run treats as no answer.
juce::String AutoUpdater::fetchCheckReply (const juce::URL& request)
{
    const auto site = ServiceSettings::parseAddress (request.toString (false));
    const auto transport = ServiceTransport::getCurrent();
    auto url = request;

    for (int hop = 0;; ++hop)
    {
        ServiceTransport::Request r;
        r.kind = "post";
        r.url = url;
        r.timeoutMs = ServiceSettings::scaledTimeout (checkTimeoutMs);
        r.control = control;
        r.extraHeaders = checkHeaders;

        const auto reply = transport->post (r);

        if (threadShouldExit() || control->isCancelled())
            return {};

        if (! isRedirectStatus (reply.status))
            return reply.status >= 200 && reply.status < 300 ? reply.body : juce::String();

        // hop counts the redirects already followed. With maxRedirects at 5, the sixth post has
        // hop 5, and a redirect in its reply ends the check.
        if (hop == maxRedirects)
            return {};

        // only within the site's own origin, so the check never goes anywhere else
        const auto next = API_Adaptor::redirectTarget (url.toString (false), reply.headers["Location"]);
        // Each target is compared with the first address, not with the previous hop, so a chain of
        // redirects cannot drift away step by step.
        if (next.isEmpty() || ! site.isSameOrigin (ServiceSettings::parseAddress (next)))
            return {};

        // Built from the original request, because withNewDomainAndPath keeps its parameters: the
        // query fields are sent again at every hop.
        url = request.withNewDomainAndPath (next);
    }
}

void AutoUpdater::run()
{
    const auto request = makeCheckRequest();
    if (request.isEmpty())
        return;

    const auto body = fetchCheckReply (request);
    if (body.isEmpty())
        return;

    juce::ValueTree response ("response");
    // The result needs no test: after a failed parse the tree has no "update" child, and the next
    // check returns.
    JsonToJuceReader().parse (body, response);

    const auto update = response.getChildWithName ("update");
    if (! update.isValid())
        return;

    // seconds; held to a range whose milliseconds cannot overflow
    const auto date = juce::jlimit ((juce::int64) -1000000000000000, (juce::int64) 1000000000000000,
                                    (juce::int64) update.getProperty ("date", 0));

    // the installer folder exists after every answered check, whatever follows
    if (! PrivateFolder::ensure (updatesFolder()))
        return;

    const auto path = update.getProperty ("path").toString();
    const auto module = ModuleFile::get();
    const juce::int64 localTime = module.exists() ? module.getLastModificationTime().toMilliseconds() : 0;

    // The offered date is in seconds and the file time in milliseconds: 1700000000 becomes
    // 1700000000000 before comparing. At the limit, 10^15 becomes 10^18, still below the 64-bit
    // maximum of about 9.2 * 10^18. A missing module file counts as time 0, so any positive date
    // is newer; a missing date is 0 and fetches nothing.
    if (localTime >= date * 1000 || threadShouldExit())
        return;

    const auto link = installerLink (ServiceSettings::getSiteAddress(), path);
    if (link.isEmpty())
    {
        juce::Logger::writeToLog ("Update refused: the installer path leaves the web site");
        return;
    }

    fetchInstaller (juce::URL (link), update.getProperty ("sha256").toString());
}

void AutoUpdater::fetchInstaller (const juce::URL& link, const juce::String& sha256)
{
    const auto target = installerFileName();
    // The temporary file lies beside the target so that the rename stays within one folder, and
    // the random part keeps two running copies from writing to the same file.
    const auto temp = target.getSiblingFile ("." + target.getFileName() + "."
                                             + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                             + ".part");

    ServiceTransport::Request r;
    r.kind = "download";
    r.url = link;
    r.timeoutMs = ServiceSettings::scaledTimeout (downloadTimeoutMs);
    r.target = target;
    r.control = control;
    r.tempFile = temp;

    const auto result = ServiceTransport::getCurrent()->download (r);

    // The size on disk must equal the bytes reported as written, and those must equal the
    // announced length. With 5000 announced and 4200 written the file is incomplete; a negative
    // expectedLength means no length is known, and that test is dropped.
    const bool complete = result.status >= 200 && result.status < 300 && temp.existsAsFile()
                          && temp.getSize() == result.bytesWritten
                          && (result.expectedLength < 0 || result.bytesWritten == result.expectedLength);
    const bool verified = complete && (sha256.trim().isEmpty() || matchesSha256 (temp, sha256));

    bool moved = false;
    if (verified && ! threadShouldExit() && ! control->isCancelled())
    {
        // a rename puts the whole file in place in one step
        std::error_code ec;
        std::filesystem::rename (temp.getFullPathName().toStdString(), target.getFullPathName().toStdString(), ec);
        moved = ! ec;
    }

    // Every way of not finishing, a stop request included, removes the temporary file. Only a
    // whole file with the wrong digest is logged, so broken transfers stay silent.
    if (! moved)
    {
        temp.deleteFile();
        if (complete && ! verified)
            juce::Logger::writeToLog ("Update refused: the installer does not match its SHA-256");
    }
}

juce::File installerFileName()
{
    return updatesFolder().getChildFile (juce::String (applicationName).replace (" ", "_") + ".exe");
}

juce::String sha256OfFile (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    return juce::SHA256 (in).toHexString().toLowerCase();
}

bool matchesSha256 (const juce::File& file, const juce::String& digest)
{
    const auto wanted = digest.trim().toLowerCase();
    // A SHA-256 is 32 bytes, hence 64 hex digits. The form is tested first, so a malformed digest
    // costs no file read, and the empty text of an unreadable file can never equal a digest of
    // that length.
    return wanted.length() == 64 && wanted.containsOnly ("0123456789abcdef") && sha256OfFile (file) == wanted;
}
