#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The process's one instance of T, made on first request from any thread and destroyed when the last
// holder lets go; a later request makes a fresh one.
template <typename T>
std::shared_ptr<T> getSharedInstance()
{
    struct Holder
    {
        juce::SpinLock lock;
        std::weak_ptr<T> weak;
    };
    static Holder holder;

    const juce::SpinLock::ScopedLockType sl (holder.lock);
    if (auto existing = holder.weak.lock())
        return existing;

    auto created = std::make_shared<T>();
    holder.weak = created;
    return created;
}
