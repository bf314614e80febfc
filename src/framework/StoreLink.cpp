/*
 * Keeps one factory for the whole process behind a spin lock and makes links with it, falling back
 * to the offline base when none is set or the factory returns null.
 */
#include "framework/StoreLink.h"

namespace
{
struct FactoryHolder
{
    juce::SpinLock lock;
    StoreLink::Factory factory;
};

FactoryHolder& factoryHolder()
{
    static FactoryHolder holder;
    return holder;
}
} // namespace

void StoreLink::setFactory (Factory factory)
{
    auto& h = factoryHolder();
    const juce::SpinLock::ScopedLockType sl (h.lock);
    h.factory = std::move (factory);
}

StoreLink::Factory StoreLink::getFactory()
{
    auto& h = factoryHolder();
    const juce::SpinLock::ScopedLockType sl (h.lock);
    return h.factory;
}

std::unique_ptr<StoreLink> StoreLink::createFor (InternalPlugin& owner)
{
    // Copied under the lock but called after its release, so a factory that itself calls
    // setFactory cannot deadlock.
    Factory factory;
    {
        auto& h = factoryHolder();
        const juce::SpinLock::ScopedLockType sl (h.lock);
        factory = h.factory;
    }

    if (factory)
        if (auto link = factory (owner))
            return link;

    return std::make_unique<StoreLink> (owner);
}
