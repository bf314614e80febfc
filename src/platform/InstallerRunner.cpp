#include "platform/InstallerRunner.h"

namespace
{
class SystemInstallerRunner : public InstallerRunner
{
public:
    bool start (const juce::File&, const juce::String&) override
    {
        // Starting a file unverified would run whatever a download left there, so without the
        // platform's signature check nothing runs.
        return false;
    }
};

struct Holder
{
    juce::SpinLock lock;
    std::shared_ptr<InstallerRunner> runner;
};

Holder& holder()
{
    static Holder h;
    return h;
}
} // namespace

std::shared_ptr<InstallerRunner> InstallerRunner::getCurrent()
{
    auto& h = holder();
    const juce::SpinLock::ScopedLockType sl (h.lock);
    if (h.runner == nullptr)
        h.runner = std::make_shared<SystemInstallerRunner>();
    return h.runner;
}

void InstallerRunner::setCurrent (std::shared_ptr<InstallerRunner> runner)
{
    auto& h = holder();
    const juce::SpinLock::ScopedLockType sl (h.lock);
    h.runner = std::move (runner);
}
