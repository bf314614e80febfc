#include "platform/InstallerRunner.h"

#include "platform/ReplaceableInstance.h"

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
} // namespace

std::shared_ptr<InstallerRunner> InstallerRunner::getCurrent()
{
    return ReplaceableInstance<InstallerRunner, SystemInstallerRunner>::get();
}

void InstallerRunner::setCurrent (std::shared_ptr<InstallerRunner> runner)
{
    ReplaceableInstance<InstallerRunner, SystemInstallerRunner>::set (std::move (runner));
}
