#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace rivetta::test
{
// Tests often run as root, where read-only folders do not stop writes. This takes the capabilities that
// bypass file permissions out of the calling thread's effective set for its lifetime, so a read-only
// folder stops the thread's writes as it would for a user.
class ScopedNoFileOverride
{
public:
    ScopedNoFileOverride()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
        const auto mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        reduced[0].effective &= ~mask;
        active = syscall (SYS_capset, &header, reduced) == 0;
    }

    ~ScopedNoFileOverride()
    {
        if (active)
            syscall (SYS_capset, &header, saved);
    }

    ScopedNoFileOverride (const ScopedNoFileOverride&) = delete;
    ScopedNoFileOverride& operator= (const ScopedNoFileOverride&) = delete;

private:
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
    bool active = false;
};
} // namespace rivetta::test
