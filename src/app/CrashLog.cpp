/*
 * Writes and tidies the crash log in two stages. installHandler copies the path into a fixed
 * buffer, and handleCrash later dumps raw frames there without building a string. At the next
 * start convertPending trims that dump and gives it CR LF ends, while write produces the same form
 * directly.
 */
#include "app/CrashLog.h"
#include "app/AppConstants.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>

namespace
{
char crashLogPath[4096] = {};

juce::String toCrLf (const juce::String& text)
{
    // Going to LF first keeps an existing CR LF from becoming CR CR LF.
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}
} // namespace

namespace CrashLog
{
juce::File getFile() { return userDataRoot().getChildFile ("crashLog"); }

bool write (const juce::String& trace)
{
    const auto text = trace.trim();
    if (text.isEmpty())
        return false;

    const auto file = getFile();
    if (! file.getParentDirectory().createDirectory())
        return false;
    file.deleteFile();
    return file.replaceWithText (toCrLf (text), false, false, nullptr);
}

void handleCrash (void*)
{
    if (crashLogPath[0] == 0)
        return;

    const int fd = ::open (crashLogPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;

    void* frames[128];
    const int count = ::backtrace (frames, 128);
    ::backtrace_symbols_fd (frames, count, fd);
    ::close (fd);
}

void installHandler()
{
    const auto file = getFile();
    // The handler's open creates the file but no folder, so the folder must exist beforehand.
    file.getParentDirectory().createDirectory();

    const auto path = file.getFullPathName().toStdString();
    // The strict comparison leaves room for the closing null: at most 4095 bytes fit. A longer
    // path leaves the buffer empty, which makes handleCrash return at once.
    if (path.size() < sizeof (crashLogPath))
        std::memcpy (crashLogPath, path.c_str(), path.size() + 1);
    else
        crashLogPath[0] = 0;

    // The first backtrace() call loads its unwinder; do that now rather than inside the handler.
    void* frames[4];
    ::backtrace (frames, 4);

    juce::SystemStats::setApplicationCrashHandler (handleCrash);
}

void convertPending()
{
    const auto file = getFile();
    if (! file.existsAsFile())
        return;

    const auto text = file.loadFileAsString();
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
    {
        file.deleteFile();
        return;
    }

    const auto converted = toCrLf (trimmed);
    // A log already in final form converts to itself and is not rewritten.
    if (converted != text)
        file.replaceWithText (converted, false, false, nullptr);
}
} // namespace CrashLog
