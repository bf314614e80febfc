#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The process's one Base, which tests may replace: a Default is made on first use, and setting null
// brings a fresh Default back at the next use. Any thread.
template <typename Base, typename Default>
class ReplaceableInstance
{
public:
    static std::shared_ptr<Base> get()
    {
        auto& h = holder();
        const juce::SpinLock::ScopedLockType sl (h.lock);
        if (h.current == nullptr)
            h.current = std::make_shared<Default>();
        return h.current;
    }

    static void set (std::shared_ptr<Base> replacement)
    {
        auto& h = holder();
        const juce::SpinLock::ScopedLockType sl (h.lock);
        h.current = std::move (replacement);
    }

private:
    struct Holder
    {
        juce::SpinLock lock;
        std::shared_ptr<Base> current;
    };

    static Holder& holder()
    {
        static Holder h;
        return h;
    }
};
