#include "platform/LinkLauncher.h"

#include "platform/ReplaceableInstance.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;
#endif

namespace
{
class SystemLinkLauncher : public LinkLauncher
{
public:
    bool open (const juce::String& link) override
    {
#if JUCE_LINUX || JUCE_BSD
        // JUCE's own opener runs the link through "/bin/sh -c"; the desktop opener with an argument
        // array keeps the text a single argument.
        const std::string program ("xdg-open"), argument (link.toStdString());
        std::vector<char*> argv { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };

        pid_t pid = 0;
        if (posix_spawnp (&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            return false;

        // reaped in the background so no finished opener lingers as a zombie
        std::thread ([pid] {
            int status = 0;
            while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
            {
            }
        }).detach();
        return true;
#else
        return juce::URL (link).launchInDefaultBrowser();
#endif
    }
};
} // namespace

bool LinkLauncher::isOpenable (const juce::URL& link)
{
    const auto text = link.toString (true);
    const auto scheme = text.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    if (! text.contains ("://") || (scheme != "http" && scheme != "https"))
        return false;

    // control characters have no place in a link and could split it for a desktop opener
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    const auto host = text.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false);
    return host.isNotEmpty() && ! host.startsWithChar (':');
}

std::shared_ptr<LinkLauncher> LinkLauncher::getCurrent()
{
    return ReplaceableInstance<LinkLauncher, SystemLinkLauncher>::get();
}

void LinkLauncher::setCurrent (std::shared_ptr<LinkLauncher> launcher)
{
    ReplaceableInstance<LinkLauncher, SystemLinkLauncher>::set (std::move (launcher));
}

bool openLinkInBrowser (const juce::URL& link)
{
    if (! LinkLauncher::isOpenable (link))
        return false;

    return LinkLauncher::getCurrent()->open (link.toString (true));
}
