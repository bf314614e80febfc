#include "effects/tone/autofilter/FilterExchange.h"

#include <algorithm>

FilterExchange::FilterExchange (std::unique_ptr<Dsp::Filter> initial)
{
    jassert (initial != nullptr);
    published = initial.get();
    owned.push_back (std::move (initial));
}

FilterExchange::~FilterExchange()
{
    cancelPendingUpdate();
}

void FilterExchange::install (std::unique_ptr<Dsp::Filter> design)
{
    if (design == nullptr)
        return;

    const juce::ScopedLock sl (installLock);
    published = design.get();
    owned.push_back (std::move (design));

    if (juce::MessageManager::existsAndIsCurrentThread())
        deleteUnused();
    else
        triggerAsyncUpdate();
}

Dsp::Filter& FilterExchange::acquire (bool& isNew) noexcept
{
    // Announce the design before using it, then make sure it is still the newest: a design published in
    // between is taken instead, so the deleting side always sees what this block uses.
    auto* design = published.load();

    for (;;)
    {
        inUse.store (design);
        auto* newest = published.load();

        if (newest == design)
            break;

        design = newest;
    }

    isNew = design != lastAcquired;
    lastAcquired = design;
    return *design;
}

void FilterExchange::deleteUnused()
{
    const juce::ScopedLock sl (installLock);
    auto* newest = published.load();
    auto* used = inUse.load();

    owned.erase (std::remove_if (owned.begin(), owned.end(),
                                 [newest, used] (const std::unique_ptr<Dsp::Filter>& d) {
                                     return d.get() != newest && d.get() != used;
                                 }),
                 owned.end());
}

int FilterExchange::getNumDesignsAlive() const
{
    const juce::ScopedLock sl (installLock);
    return (int) owned.size();
}
