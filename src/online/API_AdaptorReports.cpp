// The reports that go to the service without the user asking: the previous run's crash log, error
// reports and the session start.
#include "online/API_Adaptor.h"
#include "online/Account.h"
#include "online/ServiceTransport.h"
#include "framework/DataFolders.h"
#include "framework/ProductInfo.h"
#include "platform/PathHelper.h"

#include <filesystem>

namespace
{
// Each goes at most once per process, whichever client gets there first.
std::atomic<bool> sessionStarted { false }, crashLogTaken { false };

constexpr int crashLogTimeoutMs = 4000;
constexpr int errorReportTimeoutMs = 5000;
constexpr int workerTimerMs = 100;
constexpr juce::int64 maxCrashLogBytes = 1000000;

juce::File crashLogFile() { return userDataRoot().getChildFile ("crashLog"); }

juce::String systemText() { return juce::SystemStats::getOperatingSystemName() + " (64)"; }

juce::String signedInEmail()
{
    const auto account = API_Adaptor::getAccountTree();
    return Account::isLoggedIn (account) ? Account::getEmail (account) : juce::String();
}

// A regular file only: a link could make the upload carry any file the user can read.
bool isRegularFile (const juce::File& file)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status (file.getFullPathName().toStdString(), ec);
    return ! ec && status.type() == std::filesystem::file_type::regular;
}

// The crash log as it is sent: at most its last million bytes, the home folder written as "~". False when
// there is no regular file to read.
bool readCrashLog (const juce::File& file, juce::MemoryBlock& prepared)
{
    if (! isRegularFile (file))
        return false;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    const auto size = in.getTotalLength();
    const auto start = juce::jmax ((juce::int64) 0, size - maxCrashLogBytes);
    if (! in.setPosition (start))
        return false;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) (size - start));

    // a cut may fall inside a character: its remaining bytes go
    const auto* data = static_cast<const char*> (bytes.getData());
    size_t skip = 0;
    if (start > 0)
        while (skip < bytes.getSize() && (static_cast<unsigned char> (data[skip]) & 0xc0) == 0x80)
            ++skip;

    const auto text = PathHelper::withHomeFolderAsTilde (juce::String::fromUTF8 (data + skip, (int) (bytes.getSize() - skip)));
    prepared.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return true;
}
} // namespace

//==============================================================================
void API_Adaptor::sendCrashLog()
{
    if (crashLogTaken.exchange (true))
        return;

    auto url = makeRequestUrl ("crashlogs/report_crash/");
    if (url.isEmpty())
        return;

    const auto email = signedInEmail();
    url = url.withParameter ("product_name", getShortProductName())
              .withParameter ("version", getProductVersionText())
              .withParameter ("OS", systemText())
              .withParameter ("user_email", email.isNotEmpty() ? email : juce::String (Account::signedOutEmail));

    {
        const juce::ScopedLock sl (queueLock);
        const PendingRequest entry { url, crashLogKind, {}, {} };
        pendingRequests.add (entry);
    }

    // Called from the constructor: the timer starts the worker once the client is whole, and the file is
    // read there, so no constructor waits on the disk or the service.
    startTimer (workerTimerMs);
}

void API_Adaptor::uploadCrashLog (const juce::URL& request)
{
    const auto file = crashLogFile();
    juce::MemoryBlock text;
    if (! readCrashLog (file, text))
        return;

    SendOptions options;
    options.timeoutMs = crashLogTimeoutMs;

    auto control = std::make_shared<TransferControl>();
    {
        const juce::ScopedLock sl (transferLock);
        workerTransfer = control;
    }

    Answer answer;
    if (! threadShouldExit())
        answer = sendTracked (request.withDataToUpload ("crash_file", file.getFileName(), text, "text/plain"), options, control);

    {
        const juce::ScopedLock sl (transferLock);
        workerTransfer = nullptr;
    }

    // Kept for the next run unless the service took it; this process does not try again.
    if (answer.isSuccess() && ! answer.cancelled)
        file.deleteFile();
}

void API_Adaptor::startSession()
{
    if (sessionStarted.exchange (true))
        return;

    auto url = makeRequestUrl ("usage/start_session/");
    if (url.isEmpty())
        return;

    auto region = juce::SystemStats::getUserRegion();
    if (region.isEmpty())
        region = "US";

    // the host's file name alone: its folder could name the user
    url = url.withParameter ("user_email", signedInEmail())
              .withParameter ("product_name", getShortProductName())
              .withParameter ("version", getProductVersionText())
              .withParameter ("OS", systemText())
              .withParameter ("host", juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName())
              .withParameter ("region", region + " " + juce::SystemStats::getDisplayLanguage());

    enqueueRequest (url, 1, {});
}

bool API_Adaptor::hasSessionStarted() { return sessionStarted.load(); }

void API_Adaptor::resetReportFlagsForTests()
{
    sessionStarted = false;
    crashLogTaken = false;
}

void sendErrorReport (const juce::String& subject, const juce::String& message)
{
    const auto url = API_Adaptor::makeRequestUrl ("send_error_email/");
    if (url.isEmpty())
        return;

    API_Adaptor::SendOptions options;
    options.timeoutMs = errorReportTimeoutMs;
    API_Adaptor::sendUntracked (url.withParameter ("subject", subject).withParameter ("message", message), options,
                                std::make_shared<TransferControl>());
}
